#pragma once

#include "BenchSupport.h"
#include "TestEnv.h"
#include "ui/AppStyle.h"

#include <QApplication>
#include <memory>

namespace WidgetBench {

// The application a window benchmark measures in: the test's own folders, offscreen unless a
// display is asked for (QT_QPA_PLATFORM), the program's names and style at 96 dpi, so text is
// laid out as in the screenshots, and Qt's log kept out of the figures. argc must outlive it.
inline std::unique_ptr<QApplication> makeApp(int& argc, char** argv) {
    TestEnv::isolate();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    AppStyle::apply(*app);
    qInstallMessageHandler(BenchSupport::quiet);
    return app;
}

} // namespace WidgetBench
