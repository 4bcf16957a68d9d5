/*
 * Turns Return or keypad Enter into a single click, taking repeats and presses on a disabled
 * button without clicking.
 */
#include "ui/ButtonReturn.h"

#include <QAbstractButton>
#include <QKeyEvent>

bool ButtonReturn::press(QAbstractButton& button, QKeyEvent& event) {
    const int key = event.key();
    // Keypad Enter carries KeypadModifier, so that one is masked out.
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || (event.modifiers() & ~Qt::KeypadModifier))
        return false;
    event.accept();
    if (!event.isAutoRepeat() && button.isEnabled())
        button.click();
    return true;
}
