#pragma once

#include <QPointer>
#include <QWidget>

class PlainButton;

// The title area of a window whose content runs up to its top edge (the sign-in screen): while
// the bar is in a window, that window has no frame of the window manager's, shows no title,
// is moved by dragging its background or this strip, resized by grips along its edges, and
// closed, minimised and maximised with the bar's own buttons. When the bar is released (its
// screen gives way to other content) the window gets its ordinary frame back, unless it had
// none before the bar styled it.
//
// Place it as a child of the surface that should move the window (it follows that surface's
// width along its top edge and takes the presses that land on the surface itself, not on its
// controls). Main thread only.
class TransparentTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 34;
    // How close to a window edge a press resizes instead of moving.
    static constexpr int gripWidth = 6;

    explicit TransparentTitleBar(QWidget* surface);
    ~TransparentTitleBar() override;

    // Gives the window its ordinary frame back (nothing when the bar styled no window); the bar
    // styles no window after it.
    void release();
    // The window the bar styles now; nullptr before it is placed in one and after release().
    QWidget* styledWindow() const { return m_tracked; }

    // The window edges a press at pos (in the window's coordinates) would resize; none in the
    // middle, and none for a maximised or full-screen window.
    static Qt::Edges gripEdges(const QWidget* window, const QPoint& pos);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void styleWindow();
    void followSurface();
    void updateMaximizeButton();
    void toggleMaximized();
    // Moves or resizes the window from a press at pos (window coordinates); whether it did.
    bool startMoveOrResize(const QPoint& pos);

    QPointer<QWidget> m_tracked;
    bool m_hadFrameless = false;
    bool m_released = false;
    PlainButton* m_minimize = nullptr;
    PlainButton* m_maximize = nullptr;
    PlainButton* m_close = nullptr;
};
