#pragma once

#include "platform/Clock.h"

#include <QWidget>

class Account;
class Coach;
class LibraryStore;
class LivePanelView;
class PlainButton;
class SessionModel;
class Windows;

// The panel window of a running interview (the scene "live"): a frameless ordinary window
// titled exactly panelWindowTitle, 300 to 560 wide and at least 420 high (340 by 600 at
// first), holding LivePanelView. It is dragged by the strip above the header, resized from
// its edges, and closed with a button of its own.
//
// Each time it opens (not when it is restored from minimised) it takes the keep-on-top level
// of the session and, 0.2 s later, moves under the camera; it follows the keep-on-top switch
// while open. Only a real close counts as leaving the interview: minimising, restoring and
// "show desktop" change nothing.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 300;
    static constexpr int maximumWidth = 560;
    static constexpr int minimumHeight = 420;
    static constexpr QSize defaultSize{340, 600};
    // The wait after opening before the window is placed, so the window manager has mapped it.
    static constexpr qint64 placementDelayMs = 200;

    PanelWindow(SessionModel& session, Windows& windows, LibraryStore& library, Account& account,
                QWidget* parent = nullptr);
    ~PanelWindow() override;

    LivePanelView& view() const { return *m_view; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCloseButton();
    // The window edges under a point, for resizing a frameless window.
    Qt::Edges edgesAt(const QPoint& point) const;

    SessionModel& m_session;
    LivePanelView* m_view;
    PlainButton* m_close;
    // Opened and not closed since: a show now is a restore, which must not move the window.
    bool m_open = false;
    Clock::TimerId m_placement = 0;
    bool m_placementPending = false;
};
