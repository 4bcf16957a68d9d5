#pragma once

#include <QWidget>

class Account;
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
// Where it goes and whether it floats is the application's to apply after each opening
// (applyKeepOnTop, movePanelUnderCamera). Only a real close counts as leaving the interview:
// minimising, restoring and "show desktop" change nothing.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 300;
    static constexpr int maximumWidth = 560;
    static constexpr int minimumHeight = 420;
    static constexpr QSize defaultSize{340, 600};

    PanelWindow(SessionModel& session, Windows& windows, LibraryStore& library, Account& account,
                QWidget* parent = nullptr);

    LivePanelView& view() const { return *m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCloseButton();
    // The window edges under a point, for resizing a frameless window.
    Qt::Edges edgesAt(const QPoint& point) const;

    LivePanelView* m_view;
    PlainButton* m_close;
};
