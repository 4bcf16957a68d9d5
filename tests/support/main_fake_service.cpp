// kestrova-fake-service: the test kit's fake Kestrova service and auth service as a
// program, for trying Kestrova without the real service. It prints its address and the
// one-time code it accepts and a mock-interview link to the role every account starts with,
// then one line per request (method, path and status; never a token, code or key) until it is
// killed.

#include "CannedLibrary.h"
#include "CannedReplies.h"
#include "FakeService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>
#include <cstdio>

namespace {
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-fake-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in for the Kestrova service and its sign-in service, on 127.0.0.1. Point the "
        "\"account.server\" setting at the address it prints and sign in with the code it prints."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption codeOption(
        QStringLiteral("code"), QStringLiteral("The one-time code to accept (default: 6 random digits)."),
        QStringLiteral("CODE"));
    const QCommandLineOption lifetimeOption(
        QStringLiteral("token-lifetime"),
        QStringLiteral("Seconds an access token stays valid (default 3600)."), QStringLiteral("SECONDS"),
        QStringLiteral("3600"));
    parser.addOptions({portOption, codeOption, lifetimeOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "kestrova-fake-service: --port needs a number from 0 to 65535\n");
        return 2;
    }
    const int lifetime = parser.value(lifetimeOption).toInt(&ok);
    if (!ok || lifetime < 1) {
        std::fprintf(stderr, "kestrova-fake-service: --token-lifetime needs a positive number of seconds\n");
        return 2;
    }

    FakeService service{quint16(port)};
    if (!service.isListening()) {
        std::fprintf(stderr, "kestrova-fake-service: cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(service.errorString()));
        return 1;
    }
    if (parser.isSet(codeOption)) {
        const QString code = parser.value(codeOption).trimmed();
        if (code.isEmpty()) {
            std::fprintf(stderr, "kestrova-fake-service: --code needs a value\n");
            return 2;
        }
        service.setExpectedCode(code);
    }
    service.setTokenLifetime(lifetime);
    // The role every account starts with has one id for all accounts here, so the link printed
    // below opens it whatever address signs in.
    const QString roleId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    CannedReplies::library(service)->setStarterRoleId(roleId);

    QObject::connect(&service, &FakeService::replied, &service, [](const FakeRequest& request, int status) {
        say(QStringLiteral("%1 %2 -> %3")
                .arg(QString::fromLatin1(request.method), request.path, QString::number(status)));
    });

    const QString url = service.url().toString();
    say(QStringLiteral("Kestrova fake service listening on %1").arg(url));
    say(QStringLiteral("Set \"account.server\" to %1 and sign in with any e-mail address.").arg(url));
    say(QStringLiteral("One-time code: %1").arg(service.expectedCode()));
    say(QStringLiteral("Mock-interview link to the role every account starts with (Senior Backend Engineer): "
                       "kestrova://mock?role=%1")
            .arg(roleId));
    return app.exec();
}
