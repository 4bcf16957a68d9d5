#pragma once

#include <QObject>

class AppUpdater;
class QAction;
class QMenuBar;
class QWidget;

// The application's menu commands. The home window shows them in its menu bar; Quit and "Move
// Panel Under Camera" also work from every window the shell attaches them to, so their
// shortcuts (Ctrl+Q, Ctrl+Alt+U) reach the panel while it is the only window open. Every
// dialog and sheet carries them too once it shows: a modal one blocks the shortcuts of the
// window under it, and Ctrl+Q must quit from the wizard as from anywhere else.
class ShellCommands : public QObject {
    Q_OBJECT

public:
    explicit ShellCommands(AppUpdater& updater, QObject* parent = nullptr);

    // "Kestrova": About, Check for Updates…, Quit; "Window": Minimize, Move Panel Under
    // Camera. window is what Minimize acts on.
    void fillMenuBar(QMenuBar* bar, QWidget* window);
    // Makes the application-wide shortcuts work while window is open.
    void attach(QWidget* window);

    QAction* about() const { return m_about; }
    QAction* checkForUpdates() const { return m_checkForUpdates; }
    QAction* quit() const { return m_quit; }
    QAction* movePanelUnderCamera() const { return m_movePanel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Quit was chosen; the shell decides when the program may end.
    void quitRequested();

private:
    void showAbout(QWidget* parent);

    QAction* m_about;
    QAction* m_checkForUpdates;
    QAction* m_quit;
    QAction* m_movePanel;
};
