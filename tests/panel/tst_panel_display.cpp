/*
 * Checks where the panel's window ends up and whether it stays visible, both from the geometry Qt
 * reports and from the colours on the screen. Each test gives a plain widget the panel's window
 * title, shows it, and then calls the placement or keep-on-top functions on it. Moves take time,
 * so positions are polled, not read at once. Without the test display each test is skipped.
 */
#include "TestEnv.h"

#include "panel/PanelWindows.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

// The panel's placement and keep-on-top on a real X server (scripts/test's Xvfb, 1280x800,
// no window manager).
class TestPanelDisplay : public QObject {
    Q_OBJECT

    static QColor colourAt(QWidget* window) {
        // Reads the whole screen, not the widget, so a window that is hidden, covered or elsewhere
        // gives another colour.
        const QPoint centre = window->mapToGlobal(window->rect().center());
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(centre);
    }

    static void paint(QWidget* window, const QColor& colour) {
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, colour);
        window->setPalette(palette);
    }

private Q_SLOTS:
    void init() {
        if (!TestEnv::hasTestDisplay())
            QSKIP("needs the private X server of scripts/test (KESTROVA_TEST_DISPLAY unset)");
        TestEnv::reset();
    }

    void movesUnderTheCamera_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("x");
        QTest::newRow("even") << 340 << 470;
        // (1280 - 340) / 2 is 470; (1280 - 341) / 2 is 469.5, which becomes 469.
        QTest::newRow("odd: half a pixel rounds down") << 341 << 469;
    }
    void movesUnderTheCamera() {
        QFETCH(int, width);
        QFETCH(int, x);
        QWidget panel;
        panel.setWindowTitle(panelWindowTitle);
        paint(&panel, QColor(30, 160, 90));
        panel.setGeometry(200, 150, width, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The expected positions hold only for this screen size with no space reserved by a
        // desktop.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 800));

        movePanelUnderCamera();
        QTRY_COMPARE(panel.frameGeometry().topLeft(), QPoint(x, 0));
        QCOMPARE(panel.size(), QSize(width, 400));
        // Where the screen shows it.
        QTRY_COMPARE(colourAt(&panel), QColor(30, 160, 90));
    }

    // On X11 the panel glides to its place within a quarter of a second, and stays where the
    // user takes hold of it.
    void theMoveGlidesAndStopsWhenTakenHold() {
        QWidget panel;
        panel.setWindowTitle(panelWindowTitle);
        panel.setGeometry(100, 300, 340, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QPoint target(470, 0);
        QElapsedTimer timer;
        timer.start();
        movePanelUnderCamera();
        QVERIFY(panel.pos() != target);
        QList<QPoint> steps;
        // The 30 seconds only keep a stuck move from hanging the test; the comparison after the
        // loop then fails.
        while (panel.pos() != target && timer.elapsed() < 30000) {
            QTest::qWait(10);
            steps << panel.pos();
        }
        QCOMPARE(panel.pos(), target);
        // Allows 20 ms for timer inaccuracy; a jump straight to the target would arrive much
        // sooner.
        QVERIFY(timer.elapsed() >= panelMoveMs - 20);
        QVERIFY2(steps.size() > 2 && steps.first() != target, "no step between start and end");

        panel.move(100, 300);
        movePanelUnderCamera();
        // A third of the move's time leaves the panel on its way. After the stop, a full move's
        // time passes, enough for a glide still running to show itself.
        QTest::qWait(panelMoveMs / 3);
        stopPanelMove(&panel);
        const QPoint held = panel.pos();
        QTest::qWait(panelMoveMs);
        QCOMPARE(panel.pos(), held);
        QVERIFY(held != target);
    }

    void keepOnTopNeverHidesThePanel() {
        QWidget panel;
        panel.setWindowTitle(panelWindowTitle);
        paint(&panel, QColor(200, 30, 40));
        panel.setGeometry(100, 120, 240, 160);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QWindow* handle = panel.windowHandle();

        for (bool onTop : {true, false, true}) {
            setWindowKeptOnTop(&panel, onTop);
            // The window handle has to stay the same: a newly created native window would make the
            // panel vanish for a moment.
            QCOMPARE(panel.windowHandle(), handle);
            QCOMPARE(handle->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            QVERIFY(panel.isVisible());
            QVERIFY(handle->isExposed() || QTest::qWaitForWindowExposed(handle));
            QTRY_COMPARE(colourAt(&panel), QColor(200, 30, 40));
            QCOMPARE(panelWindows(), QList<QWidget*>{&panel});
        }
    }
};

KESTROVA_TEST_MAIN_WITH_DISPLAY(TestPanelDisplay)
#include "tst_panel_display.moc"
