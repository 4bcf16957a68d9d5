#pragma once

#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <optional>

// openbox on the test display, for the tests of what a window manager does to windows (frames
// and title bars, placement, the buttons a frame offers): bare Xvfb has none, and a geometry
// check there passes with or without the fault. A test on the test display
// (KESTROVA_TEST_MAIN_WITH_DISPLAY, which takes its turn with the display) starts it before its
// first window, and it ends with the object, or with the test's process.
class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts openbox on the test display and waits until it frames a window of its own;
    // false (with errorString) otherwise.
    bool start();
    QString errorString() const { return m_error; }

    // What the window manager offers the user on a window, from its _NET_WM_ALLOWED_ACTIONS:
    // the names without their "_NET_WM_ACTION_" ("MINIMIZE", "MAXIMIZE_HORZ", "CLOSE", …).
    // Empty until the window manager has taken the window on.
    static QStringList allowedActions(WId window);
    // The frame the window manager draws around the window (its title bar on top), from its
    // _NET_FRAME_EXTENTS; none until the window manager has taken the window on.
    static std::optional<QMargins> frameExtents(WId window);

    // Where the window's content is on the screen, as the X server has it (Qt can keep an old
    // position for a window made anew); none when it cannot be read.
    static std::optional<QPoint> position(WId window);

private:
    // The window by which the running window manager names itself; empty without one.
    static QString checkWindow();
    // A property of the root window or of a window, as xprop prints it; empty when unreadable.
    static QString property(const QStringList& target, const QString& name);

    QProcess m_process;
    QString m_error;
};
