#include "app/AppVersion.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(appVersion());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrova"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
