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
        QTRY_COMPARE(dialog->frameGeometry(), dialog->geometry());

        // Centred over the window's content, and it goes where the window goes.
        const QPoint offset = dialog->geometry().center() - window->geometry().center();
        QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                 qPrintable(QString::number(offset.x())));
        window->move(window->pos() + QPoint(-60, 40));
        QTRY_COMPARE(dialog->geometry().center() - window->geometry().center(), offset);

        // Its own outline tells it from the window under it, whose colour it shares.
        auto outlined = [dialog] {
            const QImage shown = onScreen(dialog->geometry());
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
        // The placement step has not run: the clock stands still.
        QCOMPARE(panel->frameGeometry().topLeft(), underCamera);
        app->windows().dismiss(QStringLiteral("live"));
        panel->move(underCamera + QPoint(-200, 150));
        app->windows().open(QStringLiteral("live"));
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTest::qWait(100);
        QCOMPARE(panel->frameGeometry().topLeft(), underCamera);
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
        // Laid out and placed: as wide as the panel at most, over it.
        QTRY_VERIFY(settings->frameGeometry().width() > PanelWindow::minimumWidth / 2 &&
                    settings->frameGeometry().intersects(panel->frameGeometry()));
        const QRect outer = settings->frameGeometry();
        const QRect under = panel->frameGeometry();
        QVERIFY2(outer.left() >= under.left() && outer.right() <= under.right(),
                 qPrintable(QStringLiteral("sheet %1..%2 over panel %3..%4")
                                .arg(outer.left())
                                .arg(outer.right())
                                .arg(under.left())
                                .arg(under.right())));
        QCOMPARE(outer.left() - under.left(), under.right() - outer.right());
        settings->close();
    }
};

KESTROVA_VIEW_TEST_MAIN_WITH_DISPLAY(TestWindowManager)
#include "tst_window_manager.moc"
