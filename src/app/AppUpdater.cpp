#include "app/AppUpdater.h"

#include "app/AppVersion.h"
#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/Publish.h"

#include <QCoreApplication>

AppUpdater& AppUpdater::shared() {
    static AppUpdater* updater = new AppUpdater;
    return *updater;
}

AppUpdater::AppUpdater() {
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
    // "updates.feed" lets a test build or a staging install read another feed.
    const QUrl feed(Defaults::string(QStringLiteral("updates.feed")).value_or(Constants::updateFeed));
    m_controller = new UpdateChecker(feed, appVersion(), &m_gate, this);
    connect(m_controller, &UpdateChecker::canCheckForUpdatesChanged, this,
            [this] { setCanCheck(m_controller->canCheckForUpdates()); });
    setCanCheck(m_controller->canCheckForUpdates());
    if (m_controller->automaticallyChecksForUpdates())
        m_controller->checkInBackground();
}

void AppUpdater::setCanCheck(bool value) {
    publish(this, m_canCheck, value, &AppUpdater::canCheckChanged);
}
