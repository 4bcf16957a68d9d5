#include "ViewFixture.h"
#include "ViewTest.h"
#include "WindowManager.h"

#include "app/TransparentTitleBar.h"
#include "ui/PlainButton.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

// The title area of a frameless window: it takes the frame away while it is in a window,
// gives it back when released, and its buttons and grips act on that window. On the test
// display it runs under a window manager, which is what draws (and takes away) the frame.
class TestTitleBar : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<QWidget> window;
    WindowManager windowManager;
    bool managed = false;

    bool frameless() const { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }
    // A surface with a bar, placed in the window.
    TransparentTitleBar* place() {
        auto* surface = new QWidget;
        auto* bar = new TransparentTitleBar(surface);
        window->layout()->addWidget(surface);
        return bar;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!TestEnv::hasTestDisplay())
            return;
        QVERIFY2(windowManager.start(), qPrintable(windowManager.errorString()));
        managed = true;
    }
    void init() {
        fx = std::make_unique<ViewFixture>();
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(800, 600);
    }
    void cleanup() {
        window.reset();
        fx.reset();
    }

    // Styled before the first show, restored when released, and restyled by a new bar.
    void frameFollowsTheBar_data() {
        QTest::addColumn<bool>("hadFrameless");
        QTest::newRow("framed window") << false;
        QTest::newRow("frameless window") << true;
    }
    void frameFollowsTheBar() {
        QFETCH(bool, hadFrameless);
        window->setWindowFlag(Qt::FramelessWindowHint, hadFrameless);
        TransparentTitleBar* bar = place();
        QVERIFY(ViewTest::showAndWait(window.get()));
        QVERIFY(frameless());
        QCOMPARE(bar->styledWindow(), window.get());
        bar->release();
        QCOMPARE(frameless(), hadFrameless);
        QVERIFY(window->isVisible());
        // A released bar styles nothing again, even when shown again.
        window->hide();
        QVERIFY(ViewTest::showAndWait(window.get()));
        QCOMPARE(frameless(), hadFrameless);
        delete bar->parentWidget();
        place();
        QTRY_VERIFY(frameless());
    }

    // A shown window whose bar goes away with its screen gets its frame back at once.
    // A main window's menu bar hides while the bar styles the window (it would stand as a flat
    // strip over the surface) and comes back with the frame; the content stays where it was.
    void menuBarOnlyWithTheFrame() {
        QMainWindow main;
        main.menuBar()->addMenu(QStringLiteral("Kestrova"));
        auto* surface = new QWidget;
        auto* bar = new TransparentTitleBar(surface);
        main.setCentralWidget(surface);
        main.resize(800, 600);
        QVERIFY(ViewTest::showAndWait(&main));
        QTRY_VERIFY(main.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(main.menuBar()->isHidden());
        const QRect content = main.geometry();
        bar->release();
        QVERIFY(!main.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(main.isVisible());
        QVERIFY(!main.menuBar()->isHidden());
        QCOMPARE(main.geometry(), content);
    }

    // Signing in gives the window its frame back and signing out takes it away: the frame grows
    // and shrinks around the content, which stays where it is on the screen instead of
    // jumping down or up by the title bar's height.
    void contentStaysWhereItIsOnTheScreen() {
        if (!managed)
            QSKIP("needs the private X server of scripts/test, where a window manager draws frames");
        QWidget* surface = nullptr;
        TransparentTitleBar* bar = nullptr;
        auto placeBar = [&] {
            surface = new QWidget;
            bar = new TransparentTitleBar(surface);
            window->layout()->addWidget(surface);
        };
        // The title bar the window manager draws above the window, once it has framed it, and
        // where the content is on the screen.
        auto titleBar = [&] {
            const std::optional<QMargins> frame = WindowManager::frameExtents(window->winId());
            return frame ? frame->top() : -1;
        };
        auto onScreen = [&] { return WindowManager::position(window->winId()); };
        placeBar();
        window->move(200, 120);
        QVERIFY(ViewTest::showAndWait(window.get()));
        QTRY_VERIFY(frameless());
        QTRY_COMPARE(titleBar(), 0);
        QTRY_COMPARE(onScreen(), std::optional(QPoint(200, 120)));

        bar->release();
        QTRY_VERIFY(titleBar() > 0);
        QTRY_COMPARE(onScreen(), std::optional(QPoint(200, 120)));
        QTest::qWait(100); // a late move of the window manager's would show now
        QCOMPARE(onScreen(), std::optional(QPoint(200, 120)));

        delete surface;
        placeBar();
        QTRY_VERIFY(frameless());
        QTRY_COMPARE(titleBar(), 0);
        QTRY_COMPARE(onScreen(), std::optional(QPoint(200, 120)));
        QTest::qWait(100);
        QCOMPARE(onScreen(), std::optional(QPoint(200, 120)));
    }

    void deletingTheBarRestores() {
        TransparentTitleBar* bar = place();
        QVERIFY(ViewTest::showAndWait(window.get()));
        QVERIFY(frameless());
        delete bar->parentWidget();
        QTRY_VERIFY(!frameless());
        QVERIFY(window->isVisible());
    }

    void buttonsActOnTheWindow() {
        TransparentTitleBar* bar = place();
        QVERIFY(ViewTest::showAndWait(window.get()));
        ViewTest::click(ViewTest::find(bar, "Maximize"));
        QTRY_VERIFY(window->isMaximized());
        QVERIFY(ViewTest::find(bar, "Restore"));
        ViewTest::click(ViewTest::find(bar, "Restore"));
        QTRY_VERIFY(!window->isMaximized());
        ViewTest::click(ViewTest::find(bar, "Minimize"));
        QTRY_VERIFY(window->isMinimized());
        window->showNormal();
        ViewTest::click(ViewTest::find(bar, "Close"));
        QVERIFY(!window->isVisible());
    }

    void gripsAlongTheEdges_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edges");
        QTest::newRow("middle") << QPoint(400, 300) << 0;
        QTest::newRow("left") << QPoint(2, 300) << int(Qt::LeftEdge);
        QTest::newRow("right") << QPoint(797, 300) << int(Qt::RightEdge);
        QTest::newRow("bottom") << QPoint(400, 599) << int(Qt::BottomEdge);
        QTest::newRow("top left corner") << QPoint(1, 1) << int(Qt::TopEdge | Qt::LeftEdge);
        QTest::newRow("just inside") << QPoint(TransparentTitleBar::gripWidth, 300) << 0;
    }
    void gripsAlongTheEdges() {
        QFETCH(QPoint, pos);
        QFETCH(int, edges);
        QCOMPARE(int(TransparentTitleBar::gripEdges(window.get(), pos)), edges);
        window->setWindowState(Qt::WindowMaximized);
        QCOMPARE(int(TransparentTitleBar::gripEdges(window.get(), pos)), 0);
    }

    void barFollowsTheSurfacesWidth() {
        TransparentTitleBar* bar = place();
        QVERIFY(ViewTest::showAndWait(window.get()));
        window->resize(640, 480);
        QTRY_COMPARE(bar->width(), bar->parentWidget()->width());
        QCOMPARE(bar->y(), 0);
    }
};

KESTROVA_VIEW_TEST_MAIN_WITH_DISPLAY(TestTitleBar)
#include "tst_titlebar.moc"
