#include "app/AppUpdater.h"

#include "app/UpdateDialog.h"
#include "engine/SessionModel.h"
#include "platform/AppVersion.h"
#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/Publish.h"
#include "service/Account.h"

#include <QCoreApplication>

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
    connect(m_controller, &UpdateChecker::resultForUser, this, [this](const UpdateChecker::Result& result) {
        if (m_presenter)
            m_presenter(result);
    });
    setCanCheck(m_controller->canCheckForUpdates());
    if (m_controller->automaticallyChecksForUpdates())
        m_controller->checkInBackground();
}

void AppUpdater::setCanCheck(bool value) {
    publish(this, m_canCheck, value, &AppUpdater::canCheckChanged);
}

void AppUpdater::followSessions(const SessionModel& model) {
    m_gate.interviewRunning = model.isRunning();
    connect(&model, &SessionModel::isRunningChanged, this,
            [this, &model] { m_gate.interviewRunning = model.isRunning(); });
    // No session outlives its model.
    connect(&model, &QObject::destroyed, this, [this] { m_gate.interviewRunning = false; });
}

void AppUpdater::answerUpdateRequests(Account& account) {
    // Queued: the check starts after the refused request has been answered with its error.
    connect(&account, &Account::updateRequired, this, &AppUpdater::checkForUpdates,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}
