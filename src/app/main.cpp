#include "app/AppUpdater.h"
#include "platform/AppVersion.h"
#include "service/Account.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(appVersion());

    // The updater starts first so that its startup check runs before any session can.
    AppUpdater& updater = AppUpdater::shared();
    updater.answerUpdateRequests(Account::shared());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrova"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
