#pragma once

class QAbstractButton;
class QKeyEvent;

// On Linux Return (and keypad Enter), like Space, presses the button that has the keyboard
// focus. Qt's buttons take only Space unless they are a dialog's default, so a focused Back or
// "Try again" would let Return through to whatever handles it further up (a dialog's Next).
namespace ButtonReturn {
// Call first in a button's keyPressEvent: presses the button on Return or Enter without
// other modifiers and returns true (the event is taken, a held key presses it once); false for
// any other key.
bool press(QAbstractButton& button, QKeyEvent& event);
} // namespace ButtonReturn
