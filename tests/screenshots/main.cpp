// kestrova-screenshots DIR [FILTER]: renders every registered window state (or those whose
// name contains FILTER) into DIR/<state>.png, offscreen, with the fake service and fake audio.
// Fails when a state fails or Qt warns of anything unexpected. scripts/screenshots runs it in
// the private test services.
#include "Screenshots.h"
#include "TestEnv.h"
#include "ViewTest.h"

#include <QApplication>
#include <cstdio>

namespace {
int unexpectedWarnings = 0;
QtMessageHandler previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // QtInfoMsg sorts after the warnings: the program's own log lines are no warnings.
    const bool warning = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (warning && ViewTest::unexpectedWarning().match(message).hasMatch())
        ++unexpectedWarnings;
    previousHandler(type, context, message);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || QByteArray(argv[1]).startsWith('-')) {
        std::fprintf(stderr, "usage: kestrova-screenshots DIR [FILTER]\n");
        return 2;
    }
    TestEnv::isolate();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ViewTest::prepareApplication(app);
    previousHandler = qInstallMessageHandler(countWarnings);

    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QStringList failed = Screenshots::renderAll(dir, filter);
    if (!failed.isEmpty())
        std::fprintf(stderr, "failed: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
    if (unexpectedWarnings > 0)
        std::fprintf(stderr, "%d unexpected Qt warning(s)\n", unexpectedWarnings);
    return failed.isEmpty() && unexpectedWarnings == 0 ? 0 : 1;
}
