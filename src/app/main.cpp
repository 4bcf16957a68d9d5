#include "app/AppUpdater.h"
#include "app/AppVersion.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(appVersion());

    // The updater starts first so that its startup check runs before any session can.
    AppUpdater::shared();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrova"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
