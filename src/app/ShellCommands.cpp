/*
 * Creates the command actions once and shares them between the menu bar and the windows' own
 * action lists, so a shortcut or a state is set in one place. An event filter on the application
 * adds Quit and the panel command to dialogs and sheets as they show. Choosing Quit ends nothing
 * here: it only emits quitRequested.
 */
#include "app/ShellCommands.h"

#include "app/CheckForUpdatesButton.h"
#include "panel/PanelWindows.h"
#include "platform/AppVersion.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
QAction* command(const QString& text, const QString& name, QObject* parent) {
    auto* action = new QAction(text, parent);
    action->setObjectName(name);
    // Holding the shortcut down triggers the command once, not again at every key repeat.
    action->setAutoRepeat(false);
    return action;
}
} // namespace

ShellCommands::ShellCommands(AppUpdater& updater, QObject* parent)
    : QObject(parent)
    , m_about(command(QStringLiteral("About Kestrova"), QStringLiteral("about"), this))
    , m_checkForUpdates(new CheckForUpdatesButton(updater, this))
    , m_quit(command(QStringLiteral("Quit"), QStringLiteral("quit"), this))
    , m_movePanel(
          command(QStringLiteral("Move Panel Under Camera"), QStringLiteral("movePanelUnderCamera"), this)) {
    // The roles tell Qt where these two belong on a platform with an application menu of its own,
    // such as macOS.
    m_about->setMenuRole(QAction::AboutRole);
    m_quit->setMenuRole(QAction::QuitRole);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Even with this context the shortcut works only through a widget that carries the action and
    // is not blocked by a modal window, hence attach().
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    // The active window is looked up when About is chosen, not now, so the box opens over the
    // window then in use, or without a parent if there is none.
    connect(m_about, &QAction::triggered, this, [this] { showAbout(QApplication::activeWindow()); });
    connect(m_quit, &QAction::triggered, this, &ShellCommands::quitRequested);
    m_movePanel->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U));
    m_movePanel->setShortcutContext(Qt::ApplicationShortcut);
    // With no panel open it does nothing.
    connect(m_movePanel, &QAction::triggered, this, [] { ::movePanelUnderCamera(); });
    qApp->installEventFilter(this);
}

void ShellCommands::fillMenuBar(QMenuBar* bar, QWidget* window) {
    QMenu* app = bar->addMenu(QStringLiteral("&Kestrova"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    app->addAction(m_about);
    app->addAction(m_checkForUpdates);
    app->addSeparator();
    app->addAction(m_quit);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("&Window"));
    windowMenu->setObjectName(QStringLiteral("windowMenu"));
    // Made by the menu rather than by command(), so its name and auto-repeat are set here. It
    // keeps the default window context, unlike Quit.
    QAction* minimize = windowMenu->addAction(QStringLiteral("Minimize"), window, &QWidget::showMinimized);
    minimize->setObjectName(QStringLiteral("minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    minimize->setAutoRepeat(false);
    windowMenu->addSeparator();
    windowMenu->addAction(m_movePanel);
}

void ShellCommands::attach(QWidget* window) {
    window->addAction(m_quit);
    window->addAction(m_movePanel);
}

bool ShellCommands::eventFilter(QObject* watched, QEvent* event) {
    // The widget test must come before the static_cast, as the filter sees events of objects that
    // are no widgets too.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Dialogs and sheets, not the pop-ups and tool tips that close at the next key anyway.
        const Qt::WindowType type = widget->windowType();
        // A dialog can show more than once; finding m_quit is enough, since attach() adds both
        // actions together.
        if (widget->isWindow() && (type == Qt::Dialog || type == Qt::Sheet) &&
            !widget->actions().contains(m_quit))
            attach(widget);
    }
    return QObject::eventFilter(watched, event);
}

void ShellCommands::showAbout(QWidget* parent) {
    // Open, not exec: a nested loop here could run a pending delete of something still in use.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Kestrova"),
                                QStringLiteral("Kestrova %1").arg(appVersion()), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setTextFormat(Qt::PlainText);
    // open() returns at once and nothing here keeps the pointer, so the box deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
