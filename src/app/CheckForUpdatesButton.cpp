/*
 * Copies the updater's canCheck into the action's enabled state, once at construction and again at
 * each canCheckChanged, and hands a trigger straight to checkForUpdates().
 */
#include "app/CheckForUpdatesButton.h"

#include "app/AppUpdater.h"

CheckForUpdatesButton::CheckForUpdatesButton(AppUpdater& updater, QObject* parent)
    : QAction(QStringLiteral("Check for Updates…"), parent) {
    setObjectName(QStringLiteral("checkForUpdates"));
    setMenuRole(QAction::ApplicationSpecificRole);
    setEnabled(updater.canCheck());
    connect(&updater, &AppUpdater::canCheckChanged, this,
            [this, &updater] { setEnabled(updater.canCheck()); });
    connect(this, &QAction::triggered, &updater, &AppUpdater::checkForUpdates);
}
