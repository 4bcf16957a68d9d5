#pragma once

#include <QPushButton>

// A button of the standard look inside the wizard that never becomes the dialog's default by
// itself: in a dialog every QPushButton becomes the default while it has the focus unless told
// not to, and only the footer's primary button is the default. Return and Space press it
// while it has the focus, as on any Linux desktop.
//
// A symbol before the label keeps the kit's space from it (Fusion leaves 4 px, which the
// symbol's own margins make look like none).
class WizardButton : public QPushButton {
    Q_OBJECT
public:
    explicit WizardButton(const QString& text = {}, QWidget* parent = nullptr);

    // The small control size of rows ("Edit").
    void setSmall();
    // The width never drops below that of each of these texts: a label that changes while the
    // user looks at it ("Start session", "Starting…") does not move its neighbours.
    void setWidthTexts(const QStringList& texts);

    // Text from outside (a role's title, a file name) as a button shows it as written: "&"
    // would otherwise vanish and make a shortcut of the next letter.
    static QString literal(const QString& text);

    // Space between a symbol and the label.
    static constexpr int symbolSpacing = 6;

    // At least the style's size, with room on both sides of the label: Fusion leaves 4 px,
    // which puts an icon or a long label against the bezel.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int labelWidth(const QString& text) const;

    QStringList m_widthTexts;
};
