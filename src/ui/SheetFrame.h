#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <array>
#include <optional>

class QDialog;
class TextLabel;
class QWidget;

// What makes a dialog a sheet of the window it belongs to rather than a window of its own: no
// frame of the window manager's (no title bar, so no minimise and maximise buttons, which some
// window managers put on every dialog whatever its flags ask), a 1 px outline of its own in
// Palette::border drawn over its edges (it keeps its size), and its place centred over that
// window, which it follows when the window moves or changes size. It never leaves the screen
// the window is on.
//
// The user moves it by dragging its background (a press that no control inside takes); it then
// keeps that offset from the window's centre until it closes. A dialog that says nowhere
// else what it is for shows its window title in a strip along its top (setTitleShown).
//
// When it goes away, the keyboard focus goes back into its window: to the widget that had it
// when the dialog opened, or to the window's first field when that one is gone; and the window
// becomes the active one again if the dialog was (a window manager leaves no window active
// after a frameless one, and the next keys would be lost).
//
// Apply it before the dialog is first shown:
//   auto* notice = new QMessageBox(this);
//   SheetFrame::apply(notice);
// Sheet does it for every sheet. Main thread only.
class SheetFrame : public QObject {
    Q_OBJECT
public:
    // The frame lives as long as the dialog. The window is the dialog's parent's window.
    static SheetFrame* apply(QDialog* dialog);
    // The dialog's frame, or nullptr when it has none.
    static SheetFrame* of(const QDialog* dialog);

    // Where the dialog goes over its window now: centred on the window's content, moved by
    // the user's offset, inside the window's screen; in global coordinates. The dialog's own
    // position without a window.
    QPoint place() const;
    // The rule behind it: a sheet of size sheet, centred over content (global coordinates),
    // moved by offset and kept inside screen (its top-left corner inside when it is larger).
    static QPoint placed(const QRect& content, const QSize& sheet, const QPoint& offset, const QRect& screen);

    // Shows the dialog's window title in a strip along its top, above what its layout holds.
    void setTitleShown(bool shown);
    static constexpr int titleHeight = 32;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SheetFrame(QDialog* dialog);
    void layOutOutline();
    void fitLayoutToTitle();
    // The centred place, without the user's offset or the screen's edges.
    QPoint centred() const;
    void moveToPlace();
    void giveFocusBack();

    // A drag of the user's under way: where the press was and where the dialog was then.
    struct Drag {
        QPoint pressed;
        QPoint from;
    };

    QDialog* m_dialog;
    QPointer<QWidget> m_window;
    std::array<QWidget*, 4> m_outline{};
    TextLabel* m_title = nullptr;
    // Where the user dragged the dialog, from its centred place.
    QPoint m_offset;
    std::optional<Drag> m_drag;
    bool m_active = false;
    QPointer<QWidget> m_focusBack;
    int m_layoutTop = -1;
};
