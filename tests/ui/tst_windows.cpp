// Scenes are single-instance windows: a second open brings the same window forward, a window
// closed or deleted elsewhere is shown again or made anew, and requests are observable.
#include "ViewTest.h"
#include "ui/Windows.h"

#include <QSignalSpy>

// Drives a Windows object through opening, dismissing, minimising and outside deletion, and checks
// what it reports. A scene is registered under a name with a factory; open() and dismiss() take
// that name, and window() gives the current widget or null. Most tests compare widget pointers or
// count factory calls to tell a reused window from a new one, and signal spies tell a real opening
// from a mere bringing forward.
class TestWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ViewTest::failOnUnexpectedWarnings(); }

    void aSceneIsMadeOnceAndReused() {
        Windows windows;
        int made = 0;
        windows.registerScene(QStringLiteral("home"), [&] {
            ++made;
            return new QWidget;
        });
        QVERIFY(!windows.isOpen(QStringLiteral("home")));
        windows.open(QStringLiteral("home"));
        QWidget* first = windows.window(QStringLiteral("home"));
        QVERIFY(first && first->isVisible());
        windows.open(QStringLiteral("home"));
        QCOMPARE(windows.window(QStringLiteral("home")), first);
        QCOMPARE(made, 1);
        // Counts requests, not windows: the second open() made nothing new but is counted.
        QCOMPARE(windows.openCount(QStringLiteral("home")), 2);

        // Dismissing hides the window without destroying it, so the same pointer is valid and
        // comes back below.
        windows.dismiss(QStringLiteral("home"));
        QVERIFY(!first->isVisible());
        QVERIFY(!windows.isOpen(QStringLiteral("home")));
        windows.open(QStringLiteral("home"));
        QCOMPARE(windows.window(QStringLiteral("home")), first);
        QVERIFY(first->isVisible());
        QCOMPARE(made, 1);
    }

    void aClosedWindowComesBackWhereItWas() {
        Windows windows;
        windows.registerScene(QStringLiteral("home"), [] { return new QWidget; });
        windows.open(QStringLiteral("home"));
        // Qt sets this attribute when a program positions a widget. It must be clear here, or
        // finding it set after reopening would prove nothing.
        QWidget* window = windows.window(QStringLiteral("home"));
        // Placed by the window system, not by the program.
        QVERIFY(!window->testAttribute(Qt::WA_Moved));
        const QPoint where = window->pos();
        windows.dismiss(QStringLiteral("home"));
        windows.open(QStringLiteral("home"));
        // Now set: the window was given its old position explicitly, not left to the window system
        // to place again.
        QVERIFY(window->testAttribute(Qt::WA_Moved));
        QCOMPARE(window->pos(), where);
    }

    void aWindowDeletedElsewhereIsMadeAnew() {
        Windows windows;
        int made = 0;
        windows.registerScene(QStringLiteral("live"), [&] {
            ++made;
            return new QWidget;
        });
        windows.open(QStringLiteral("live"));
        delete windows.window(QStringLiteral("live"));
        // The deletion must be noticed: null is expected here, not a pointer to the destroyed
        // widget.
        QCOMPARE(windows.window(QStringLiteral("live")), nullptr);
        windows.open(QStringLiteral("live"));
        QVERIFY(windows.isOpen(QStringLiteral("live")));
        QCOMPARE(made, 2);
    }

    void aMinimisedWindowIsRestored() {
        Windows windows;
        windows.registerScene(QStringLiteral("home"), [] { return new QWidget; });
        windows.open(QStringLiteral("home"));
        QWidget* window = windows.window(QStringLiteral("home"));
        window->showMinimized();
        windows.open(QStringLiteral("home"));
        QVERIFY(!window->isMinimized());
    }

    // What follows an opening (the panel's placement) must not run again for a window that is
    // only brought forward, minimised or not.
    void bringingForwardIsNoOpening() {
        Windows windows;
        windows.registerScene(QStringLiteral("live"), [] { return new QWidget; });
        // Created before the first open(), since a spy only records signals sent after it is
        // attached.
        QSignalSpy opened(&windows, &Windows::opened);
        windows.open(QStringLiteral("live"));
        QCOMPARE(opened.count(), 1);
        windows.open(QStringLiteral("live"));
        windows.window(QStringLiteral("live"))->showMinimized();
        windows.open(QStringLiteral("live"));
        // Three calls to open() so far, but one signal: the window was already open each later
        // time, even when minimised.
        QCOMPARE(opened.count(), 1);
        windows.dismiss(QStringLiteral("live"));
        windows.open(QStringLiteral("live"));
        // After a dismissal, showing the same window again does count as an opening.
        QCOMPARE(opened.count(), 2);
    }

    // Without a registered factory no window appears, yet both signals are sent and the request is
    // counted. The dismissed scene was never opened, and its signal is sent all the same.
    void requestsWithoutAFactoryAreOnlyRecorded() {
        Windows windows;
        QSignalSpy opened(&windows, &Windows::opened);
        QSignalSpy dismissed(&windows, &Windows::dismissed);
        windows.open(QStringLiteral("home"));
        windows.dismiss(QStringLiteral("live"));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("home"));
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(windows.window(QStringLiteral("home")), nullptr);
        QCOMPARE(windows.openCount(QStringLiteral("home")), 1);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestWindows)
#include "tst_windows.moc"
