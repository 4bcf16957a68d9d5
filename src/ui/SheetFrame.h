#pragma once

#include <QObject>
#include <QPointer>
#include <array>

class QDialog;
class QWidget;

// What makes a dialog a sheet of the window it belongs to rather than a window of its own: no
// frame of the window manager's (no title bar, so no minimise and maximise buttons, which some
// window managers put on every dialog whatever its flags ask), a 1 px outline of its own in
// Palette::border drawn over its edges (it keeps its size), and its place centred over that
// window, which it follows when the window moves or changes size.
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

    // Where the dialog goes over its window now: centred on the window's content, in global
    // coordinates; the dialog's own position without a window.
    QPoint place() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SheetFrame(QDialog* dialog);
    void layOutOutline();

    QDialog* m_dialog;
    QPointer<QWidget> m_window;
    std::array<QWidget*, 4> m_outline{};
};
