#pragma once

#include <QAction>

class AppUpdater;

// The menu command "Check for Updates…": starts a check the user sees, and is enabled only
// while the updater can start one.
class CheckForUpdatesButton : public QAction {
    Q_OBJECT

public:
    explicit CheckForUpdatesButton(AppUpdater& updater, QObject* parent = nullptr);
};
