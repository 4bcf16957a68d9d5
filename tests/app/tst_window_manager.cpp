#include "FakeClipPlayer.h"
#include "FakeSpeechSynthesizer.h"
#include "SessionModelTestSeam.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "WindowManager.h"

#include "app/KestrovaApp.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "panel/LivePanelView.h"
#include "panel/PanelWindow.h"
#include "panel/PanelWindows.h"
#include "ui/Palette.h"
#include "ui/Sheet.h"
#include "ui/SheetFrame.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

// The program's windows as a window manager (openbox, on the test display) frames and places
// them: a sheet or a dialog over a window is no window of its own (no title bar, so no
// minimise or maximise button), and the panel shows in its place from its first frame on.
class TestWindowManager : public QObject {
    Q_OBJECT

    WindowManager windowManager;
    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<QWidget> window;

    // Waits until the window manager has framed the window; its frame then.
    static std::optional<QMargins> framed(QWidget* widget) {
        std::optional<QMargins> extents;
        if (!QTest::qWaitFor(
                [&] { return (extents = WindowManager::frameExtents(widget->winId())).has_value(); }, 5000))
            return std::nullopt;
        // Qt takes the frame in with the events that follow.
        QTest::qWait(100);
        return extents;
    }

    static QImage onScreen(const QRect& area) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    }

    std::unique_ptr<KestrovaApp> makeApp() {
        auto app = std::make_unique<KestrovaApp>(std::make_unique<FakeSessionPlatform>(), [] {});
        SessionModelTestSeam(app->session())
            .questionSpeaker()
            .setOutputs(std::make_unique<FakeClipPlayer>(), std::make_unique<FakeSpeechSynthesizer>());
        return app;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!TestEnv::hasTestDisplay())
            QSKIP("needs the private X server of scripts/test, with a window manager on it");
        QVERIFY2(windowManager.start(), qPrintable(windowManager.errorString()));
    }
    void init() {
        fx = std::make_unique<ViewFixture>();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Kestrova"));
        window->setGeometry(150, 100, 900, 640);
        QVERIFY(ViewTest::showAndWait(window.get()));
        QVERIFY(framed(window.get()));
    }
    void cleanup() {
        window.reset();
        fx.reset();
    }

    // The wizard, the settings and the permissions are sheets; the notice before a first live
    // interview and the résumé's file dialog are dialogs made sheets of the wizard's.
    void sheetsHaveNoTitleBar_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sheet") << "sheet";
        QTest::newRow("message box") << "message box";
        QTest::newRow("file dialog") << "file dialog";
    }
    void sheetsHaveNoTitleBar() {
        QFETCH(QString, kind);
        QDialog* dialog = nullptr;
        if (kind == "sheet") {
            auto* sheet = new Sheet(window.get());
            sheet->resize(640, 600);
            dialog = sheet;
        } else if (kind == "message box") {
            auto* notice = new QMessageBox(
                QMessageBox::NoIcon, QStringLiteral("Before your first live interview"),
                QStringLiteral("Before your first live interview"), QMessageBox::Ok, window.get());
            SheetFrame::apply(notice);
            dialog = notice;
        } else {
            auto* files = new QFileDialog(window.get(), QStringLiteral("Import a resume"));
            files->setOption(QFileDialog::DontUseNativeDialog);
            SheetFrame::apply(files);
            dialog = files;
        }
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // No title bar: nothing to put a minimise or maximise button on.
        QCOMPARE(framed(dialog), std::optional(QMargins()));

        // Centred over the window's content, and it goes where the window goes: where the X
        // server has them (Qt can keep an old position for a window made anew).
        auto placed = [&](const QWidget* widget) {
            const std::optional<QPoint> at = WindowManager::position(widget->winId());
            return at ? QRect(*at, widget->size()) : QRect();
        };
        auto centred = [&] {
            const QPoint offset = placed(dialog).center() - placed(window.get()).center();
            return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
        };
        QTRY_VERIFY(centred());
        const QPoint before = placed(window.get()).topLeft();
        window->move(window->pos() + QPoint(-60, 40));
        QTRY_COMPARE(placed(window.get()).topLeft(), before + QPoint(-60, 40));
        QTRY_VERIFY(centred());

        // Its own outline tells it from the window under it, whose colour it shares.
        auto outlined = [&] {
            const QImage shown = onScreen(placed(dialog));
            const int midX = shown.width() / 2;
            const int midY = shown.height() / 2;
            return shown.pixelColor(0, midY) == Palette::border() &&
                   shown.pixelColor(shown.width() - 1, midY) == Palette::border() &&
                   shown.pixelColor(midX, 0) == Palette::border() &&
                   shown.pixelColor(midX, shown.height() - 1) == Palette::border() &&
                   shown.pixelColor(midX / 2, midY) != Palette::border();
        };
        QTRY_VERIFY(outlined());
        dialog->close();
    }

    // The panel shows at the top centre of the screen at once, not at the screen's edge first
    // and there only when the placement after its opening moves it.
    void thePanelAppearsInItsPlace() {
        auto app = makeApp();
        app->windows().open(QStringLiteral("live"));
        QWidget* panel = app->windows().window(QStringLiteral("live"));
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(framed(panel));
        const QPoint underCamera =
            panelPositionUnderCamera(panel->screen()->availableGeometry(), panel->size());
        // The placement step has not run: the clock stands still. Where the X server has it
        // (the panel has no frame).
        auto onScreen = [panel] { return WindowManager::position(panel->winId()); };
        QTRY_COMPARE(onScreen(), std::optional(underCamera));
        QTest::qWait(100);
        QCOMPARE(onScreen(), std::optional(underCamera));
        app->windows().dismiss(QStringLiteral("live"));
        panel->move(underCamera + QPoint(-200, 150));
        app->windows().open(QStringLiteral("live"));
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_COMPARE(onScreen(), std::optional(underCamera));
        QTest::qWait(100);
        QCOMPARE(onScreen(), std::optional(underCamera));
    }

    // The settings sheet over the panel is as wide as the panel, outline included, and flush
    // with it: nothing hangs past its edges.
    void theSettingsSheetFitsThePanel() {
        auto app = makeApp();
        app->windows().open(QStringLiteral("live"));
        auto* panel = static_cast<PanelWindow*>(app->windows().window(QStringLiteral("live")));
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->view().openSettings();
        Sheet* settings = panel->view().settingsSheet();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QVERIFY(framed(settings));
        // Their frames (the sheet's outline included) as the X server has them.
        auto outer = [](QWidget* widget) {
            const std::optional<QPoint> at = WindowManager::position(widget->winId());
            const std::optional<QMargins> frame = WindowManager::frameExtents(widget->winId());
            return at && frame ? QRect(*at, widget->size()).marginsAdded(*frame) : QRect();
        };
        auto fits = [&] {
            const QRect sheet = outer(settings);
            const QRect under = outer(panel);
            return sheet.isValid() && under.isValid() && sheet.left() >= under.left() &&
                   sheet.right() <= under.right() &&
                   sheet.left() - under.left() == under.right() - sheet.right();
        };
        QTRY_VERIFY2(fits(), qPrintable(QStringLiteral("sheet %1..%2 over panel %3..%4")
                                            .arg(outer(settings).left())
                                            .arg(outer(settings).right())
                                            .arg(outer(panel).left())
                                            .arg(outer(panel).right())));
        settings->close();
    }
};

KESTROVA_VIEW_TEST_MAIN_WITH_DISPLAY(TestWindowManager)
#include "tst_window_manager.moc"
