#pragma once

#include <QPushButton>

// A button of the standard look inside the wizard that never becomes the dialog's default by
// itself: in a dialog every QPushButton becomes the default while it has the focus unless told
// not to, and only the footer's primary button is the default. Return and Space press it
// while it has the focus, as on any Linux desktop.
class WizardButton : public QPushButton {
    Q_OBJECT
public:
    explicit WizardButton(const QString& text = {}, QWidget* parent = nullptr);

    // The small control size of rows ("Edit").
    void setSmall();

    // Text from outside (a role's title, a file name) as a button shows it as written: "&"
    // would otherwise vanish and make a shortcut of the next letter.
    static QString literal(const QString& text);

    // At least the style's size, with room on both sides of the label: Fusion leaves 4 px,
    // which puts an icon or a long label against the bezel.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
