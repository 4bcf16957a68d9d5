#include "app/AppUpdater.h"

#include "app/UpdateDialog.h"
#include "engine/SessionModel.h"
#include "platform/AppVersion.h"
#include "platform/Clock.h"
#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/Publish.h"
#include "service/Account.h"

#include <QCoreApplication>
#include <utility>

AppUpdater& AppUpdater::shared() {
    static AppUpdater* updater = new AppUpdater;
    return *updater;
}

AppUpdater::AppUpdater()
    : m_presenter(&showUpdateResult) {
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
    // "updates.feed" lets a test build or a staging install read another feed.
    const QUrl feed(Defaults::string(QStringLiteral("updates.feed")).value_or(Constants::updateFeed));
    m_controller = new UpdateChecker(feed, appVersion(), &m_gate, this);
    connect(m_controller, &UpdateChecker::canCheckForUpdatesChanged, this,
            [this] { setCanCheck(m_controller->canCheckForUpdates()); });
    connect(m_controller, &UpdateChecker::resultForUser, this, &AppUpdater::offer);
    setCanCheck(m_controller->canCheckForUpdates());
    if (m_controller->automaticallyChecksForUpdates())
        m_controller->checkInBackground();
    scheduleBackgroundCheck();
}

void AppUpdater::scheduleBackgroundCheck() {
    Clock::instance().schedule(backgroundCheckIntervalMs, this, [this] {
        // Read at every turn: the user may have changed the setting since.
        if (m_controller->automaticallyChecksForUpdates())
            m_controller->checkInBackground();
        scheduleBackgroundCheck();
    });
}

void AppUpdater::offer(const UpdateChecker::Result& result) {
    if (result.kind == UpdateChecker::CheckKind::background) {
        try {
            m_gate.mayPerformUpdateCheck(result.kind);
        } catch (const UpdateChecker::Refusal&) {
            m_held = result;
            return;
        }
    }
    m_held.reset();
    if (m_presenter)
        m_onScreen = m_presenter(result);
}

void AppUpdater::followGate(bool interviewRunning) {
    m_gate.interviewRunning = interviewRunning;
    if (m_held)
        offer(*std::exchange(m_held, std::nullopt));
}

void AppUpdater::setCanCheck(bool value) {
    publish(this, m_canCheck, value, &AppUpdater::canCheckChanged);
}

void AppUpdater::followSessions(const SessionModel& model) {
    followGate(model.isRunning());
    connect(&model, &SessionModel::isRunningChanged, this, [this, &model] { followGate(model.isRunning()); });
    // No session outlives its model.
    connect(&model, &QObject::destroyed, this, [this] { followGate(false); });
}

void AppUpdater::answerUpdateRequests(Account& account) {
    // Queued: the check starts after the refused request has been answered with its error.
    connect(&account, &Account::updateRequired, this, &AppUpdater::answerUpdateRequired,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void AppUpdater::answerUpdateRequired() {
    // A refresh meets the refusal on every call it makes: the user sees one check for all.
    // A background check under way becomes theirs (the checker hands it over).
    if (m_onScreen || m_controller->runningKind() == UpdateChecker::CheckKind::userInitiated)
        return;
    checkForUpdates();
}
