#pragma once

#include "app/ShellWindows.h"

#include <QObject>
#include <functional>
#include <memory>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "engine/SessionPlatform.h"
#endif

class AppUpdater;
class DeferredQuit;
class QSessionManager;
class QuitSignals;
class SessionModel;
class ShellCommands;

// The application: what must exist before the first window opens, made in this order: the data
// of earlier product names taken over, the updater, the one session engine of the process. It
// declares the two windows, home ("home", opened at launch) and the panel ("live", opened when
// a session starts), and the menu commands, and it routes every quit request through one
// deferred quit, so that no session is lost to a quit.
//
// The program ends only through that quit: closing windows never ends it by itself, since the
// home window closes whenever the panel takes over.
class KestrovaApp : public QObject {
    Q_OBJECT

public:
    // The panel is placed this long after it opens, once the window manager has mapped it.
    static constexpr qint64 panelPlacementDelayMs = 200;

    // platform: the machine sessions run on; the real one when null. end: what ends the
    // program once a quit may go ahead; QCoreApplication::exit(0) unless given.
    explicit KestrovaApp(std::unique_ptr<SessionPlatform> platform = nullptr, std::function<void()> end = {},
                         QObject* parent = nullptr);
    ~KestrovaApp() override;

    // Opens the home window, as at launch.
    void show();
    // Brings the program's window forward, as a later start asks: the panel while a session
    // runs, else home.
    void bringForward();

    SessionModel& session() const { return *m_session; }
    Windows& windows() const { return *m_windows; }
    ShellCommands& commands() const { return *m_commands; }
    DeferredQuit& quit() const { return *m_quit; }

protected:
    // Every QCoreApplication::quit() (the desktop's own requests among them) joins the
    // deferred quit.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHome();
    QWidget* makePanel();
    // Floats the panel as the model says and moves it under the camera, shortly after each
    // opening.
    void placePanelSoon();
    // The desktop session ends: the session manager waits for its answer until the running
    // session is saved.
    void commitData(QSessionManager& manager);

    AppUpdater& m_updater;
    std::unique_ptr<SessionModel> m_session;
    std::unique_ptr<ShellWindows> m_windows;
    ShellCommands* m_commands;
    DeferredQuit* m_quit;
    QuitSignals* m_signals;
};
