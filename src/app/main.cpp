#include "app/KestrovaApp.h"
#include "app/LinkInbox.h"
#include "platform/AppVersion.h"
#include "platform/SingleInstance.h"
#include "ui/AppStyle.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(appVersion());
    QApplication::setDesktopFileName(QStringLiteral("kestrova"));

    // Before anything touches the user's data: a second start hands its arguments (a link)
    // to the running program and ends.
    SingleInstance instance;
    if (instance.claim(app.arguments()) == SingleInstance::Claim::handedOver)
        return 0;

    AppStyle::apply(app);
    KestrovaApp kestrova;
    LinkInbox& links = LinkInbox::shared();
    QObject::connect(
        &instance, &SingleInstance::argumentsReceived, &links,
        [&links](const QStringList& arguments) { links.receive(arguments, LinkInbox::From::laterStart); });
    QObject::connect(&links, &LinkInbox::activationRequested, &kestrova, &KestrovaApp::bringForward);
    links.receive(app.arguments(), LinkInbox::From::thisStart);
    kestrova.show();
    return app.exec();
}
