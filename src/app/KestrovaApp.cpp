#include "app/KestrovaApp.h"

#include "app/AppUpdater.h"
#include "app/DeferredQuit.h"
#include "app/EarlierNames.h"
#include "app/HomeView.h"
#include "app/HomeWindow.h"
#include "app/ShellCommands.h"
#include "app/ShellWindows.h"
#include "engine/SessionModel.h"
#include "engine/SessionPlatform.h"
#include "panel/PanelWindow.h"
#include "panel/PanelWindows.h"
#include "platform/Clock.h"
#include "platform/QuitSignals.h"
#include "service/Account.h"
#include "service/LibraryStore.h"

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QSessionManager>
#include <algorithm>

namespace {
// Runs before anything that reads the sessions folder, the settings or the keyring.
AppUpdater& migrateThenStartUpdater() {
    migrateEarlierNames();
    return AppUpdater::shared();
}

// A window of the program's own with no place yet opens in the middle of its screen. Left to
// the window manager, a frameless one (the sign-in screen) is put somewhere Qt never learns
// of, and what Qt then takes for its place is the screen's corner.
void placeInTheMiddle(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.topLeft() + QPoint(std::max(0, (area.width() - window->width()) / 2),
                                         std::max(0, (area.height() - window->height()) / 2)));
}
} // namespace

KestrovaApp::KestrovaApp(std::unique_ptr<SessionPlatform> platform, std::function<void()> end,
                         QObject* parent)
    : QObject(parent)
    , m_updater(migrateThenStartUpdater())
    , m_session(std::make_unique<SessionModel>(std::move(platform)))
    , m_windows(std::make_unique<ShellWindows>())
    , m_commands(new ShellCommands(m_updater, this))
    , m_quit(new DeferredQuit(m_session.get(), std::move(end), this))
    , m_signals(new QuitSignals(this)) {
    QApplication::setQuitOnLastWindowClosed(false);
    m_updater.answerUpdateRequests(Account::shared());
    m_updater.followSessions(*m_session);
    followKeepOnTop(*m_session);

    m_windows->registerScene(QStringLiteral("home"), [this] { return makeHome(); });
    m_windows->registerScene(QStringLiteral("live"), [this] { return makePanel(); });
    // The panel shows where it belongs from its first frame on; the placement after it opens
    // still follows a window manager that put it elsewhere.
    connect(m_windows.get(), &Windows::aboutToOpen, this, [](const QString& id, QWidget* window) {
        if (id == QLatin1String("live"))
            placeUnderCamera(window);
        else if (!window->testAttribute(Qt::WA_Moved))
            placeInTheMiddle(window);
    });
    connect(m_windows.get(), &Windows::opened, this, [this](const QString& id) {
        if (id == QLatin1String("live"))
            placePanelSoon();
    });

    connect(m_commands, &ShellCommands::quitRequested, m_quit, &DeferredQuit::request);
    connect(m_signals, &QuitSignals::quitRequested, m_quit, &DeferredQuit::request);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &KestrovaApp::commitData, Qt::DirectConnection);
    qApp->installEventFilter(this);
}

KestrovaApp::~KestrovaApp() {
    // The windows go before the engine they show.
    m_windows.reset();
}

void KestrovaApp::show() {
    m_windows->open(QStringLiteral("home"));
}

QWidget* KestrovaApp::makeHome() {
    auto* window = new HomeWindow(new HomeView(*m_session, *m_windows), *m_commands);
    // Closed by the user, it asks to quit; dismissed for the panel, it does not.
    connect(window, &HomeWindow::closed, this, [this] {
        if (!m_windows->isDismissing(QStringLiteral("home")))
            m_quit->request();
    });
    return window;
}

QWidget* KestrovaApp::makePanel() {
    auto* panel = new PanelWindow(*m_session, *m_windows, LibraryStore::shared(), Account::shared());
    m_commands->attach(panel);
    return panel;
}

void KestrovaApp::bringForward() {
    const bool sessionOn = m_session->isRunning() || m_windows->isOpen(QStringLiteral("live"));
    m_windows->open(sessionOn ? QStringLiteral("live") : QStringLiteral("home"));
}

void KestrovaApp::placePanelSoon() {
    QWidget* panel = m_windows->window(QStringLiteral("live"));
    Clock::instance().schedule(panelPlacementDelayMs, panel, [this] {
        applyKeepOnTop(*m_session);
        movePanelUnderCamera();
    });
}

void KestrovaApp::commitData(QSessionManager&) {
    m_quit->request();
    if (!m_quit->isPending())
        return;
    // The session manager takes our return as "done": hold it until the session is saved.
    QEventLoop wait;
    connect(m_quit, &DeferredQuit::ending, &wait, &QEventLoop::quit);
    wait.exec();
}

bool KestrovaApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        m_quit->request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
