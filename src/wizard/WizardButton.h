#pragma once

#include <QPushButton>

// A button of the standard look inside the wizard that never presses on Return by itself:
// in a dialog every QPushButton becomes the default while it has the focus unless told not
// to, and only the footer's primary button may act on Return.
class WizardButton : public QPushButton {
    Q_OBJECT
public:
    explicit WizardButton(const QString& text = {}, QWidget* parent = nullptr);

    // The small control size of rows ("Edit").
    void setSmall();

    // Text from outside (a role's title, a file name) as a button shows it as written: "&"
    // would otherwise vanish and make a shortcut of the next letter.
    static QString literal(const QString& text);
};
