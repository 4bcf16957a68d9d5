#include "app/KestrovaApp.h"
#include "platform/AppVersion.h"
#include "ui/AppStyle.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(appVersion());
    AppStyle::apply(app);

    KestrovaApp kestrova;
    kestrova.show();
    return app.exec();
}
