#pragma once

#include <QString>
#include <QTest>

// Tests of windows run in a QApplication; every other test in a QGuiApplication, without
// the widgets it does not link.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define KESTROVA_TEST_APPLICATION QApplication
#else
#include <QGuiApplication>
#define KESTROVA_TEST_APPLICATION QGuiApplication
#endif

// Every test program runs with its own HOME and XDG folders, so settings and saved
// sessions never touch the user's. TestEnv::reset() empties both between test functions.
namespace TestEnv {
// Creates the private folders and points HOME and XDG_CONFIG_HOME/DATA_HOME/CACHE_HOME
// at them. Call before the application object exists (KESTROVA_TEST_MAIN does).
void isolate();
QString home();
QString configDir();
QString dataDir();
// Removes every setting and every file under the data folder.
void reset();
// For tests that need a real window: points Qt at scripts/test's private X server
// (KESTROVA_TEST_DISPLAY) when there is one. Call before the application object exists
// (KESTROVA_TEST_MAIN_WITH_DISPLAY does); without that server the test stays offscreen.
void useTestDisplay();
// Whether windows are real X11 windows on the test display; tests QSKIP otherwise.
bool hasTestDisplay();
} // namespace TestEnv

// Like QTEST_MAIN, with isolated folders and the offscreen platform unless a display is
// asked for (QT_QPA_PLATFORM set by the caller).
#define KESTROVA_TEST_MAIN(TestObject) KESTROVA_TEST_MAIN_IMPL(TestObject, false, )
// The same, on the private X server of scripts/test where there is one.
#define KESTROVA_TEST_MAIN_WITH_DISPLAY(TestObject) KESTROVA_TEST_MAIN_IMPL(TestObject, true, )

// prepare: what else the application needs before the first test (the view tests' look).
#define KESTROVA_TEST_MAIN_IMPL(TestObject, withDisplay, prepare)                                            \
    int main(int argc, char** argv) {                                                                        \
        TestEnv::isolate();                                                                                  \
        if (withDisplay)                                                                                     \
            TestEnv::useTestDisplay();                                                                       \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        KESTROVA_TEST_APPLICATION app(argc, argv);                                                           \
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));                                   \
        QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        prepare;                                                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
