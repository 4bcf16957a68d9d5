#pragma once

#include <QDialog>
#include <QPointer>

// A sheet over a window: a window-modal child dialog (Linux desktops have no attached sheets)
// on Palette::background, without a title bar of its own, outlined and centred over the window
// it belongs to, which it follows, kept on the screen, moved by dragging its background, and
// giving the keyboard focus back to its window when it goes (SheetFrame). Show it with present(),
// which returns at once; never with exec(), whose nested event loop runs pending deletions
// under the caller.
//
// It goes away by close(), by Escape (unless setClosesOnEscape(false)), and when its window
// closes or is hidden (not when it is minimised), so it is never left on screen without it. Each way reports
// dismissed(); none of them means Cancel: a view that has a Cancel connects its own button. QDialog's
// accepted/rejected signals carry no meaning here.
//
// Inside a dialog every QPushButton presses on Return unless setAutoDefault(false): make only
// the footer's primary button the default.
class Sheet : public QDialog {
    Q_OBJECT
public:
    // parent: any widget of the window the sheet belongs to.
    explicit Sheet(QWidget* parent);

    // Shows the sheet without blocking; does nothing while it is shown.
    void present();
    void setClosesOnEscape(bool closes) { m_closesOnEscape = closes; }

Q_SIGNALS:
    // The sheet went away, however it was closed.
    void dismissed();
    // Escape was pressed (before the sheet closes, if it closes on Escape).
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_closesOnEscape = true;
};
