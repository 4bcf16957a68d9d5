#include "ui/Sheet.h"

#include "ui/Palette.h"
#include "ui/SheetFrame.h"

#include <QHideEvent>
#include <QKeyEvent>

Sheet::Sheet(QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr)
    , m_window(parent ? parent->window() : nullptr) {
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Palette::background());
    setPalette(p);
    SheetFrame::apply(this);
    if (m_window)
        m_window->installEventFilter(this);
}

void Sheet::present() {
    if (isVisible())
        return;
    open();
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    // The window really closing or hiding takes the sheet with it. Minimising (a spontaneous
    // hide) leaves it to the window manager, and a close the window refuses changes nothing.
    if (watched == m_window && isVisible() && !event->spontaneous() && event->type() == QEvent::Hide)
        close();
    return QDialog::eventFilter(watched, event);
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Q_EMIT escapePressed();
        if (m_closesOnEscape)
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Sheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        Q_EMIT dismissed();
}
