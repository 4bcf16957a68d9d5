#include "FakeClipPlayer.h"
#include "FakeSpeechSynthesizer.h"
#include "SessionModelTestSeam.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "WindowManager.h"

#include "app/HomeView.h"
#include "app/KestrovaApp.h"
#include "app/SignInView.h"
#include "app/TransparentTitleBar.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "panel/LivePanelView.h"
#include "panel/PanelWindow.h"
#include "panel/PanelWindows.h"
#include "panel/SettingsView.h"
#include "service/Account.h"
#include "ui/Palette.h"
#include "ui/Sheet.h"
#include "ui/SheetFrame.h"
#include "wizard/NewSessionWizard.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

// The program's windows as a window manager (openbox, on the test display) frames and places
// them: a sheet or a dialog over a window is no window of its own (no title bar, so no
// minimise or maximise button), opens centred over its window whatever frame that window had,
// stays on the screen, can be dragged, grows with what it shows and gives the keyboard back
// when it closes; and the panel shows in its place from its first frame on. Keys and drags go
// through the X server (xdotool), as a user's do.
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

    // Where the X server has the widget's content, at its size; empty when unreadable.
    static QRect placed(const QWidget* widget) {
        const std::optional<QPoint> at = WindowManager::position(widget->winId());
        return at ? QRect(*at, widget->size()) : QRect();
    }
    static bool centredOver(const QWidget* dialog, const QWidget* window) {
        const QRect over = placed(window);
        const QRect sheet = placed(dialog);
        const QPoint offset = sheet.center() - over.center();
        return over.isValid() && sheet.isValid() && std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
    }
    static QString where(const QWidget* dialog, const QWidget* window) {
        auto text = [](const QRect& r) {
            return QStringLiteral("(%1,%2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        return QStringLiteral("dialog at %1 over window at %2")
            .arg(text(placed(dialog)), text(placed(window)));
    }
    // The title bar the window manager draws over the window; -1 before it has framed it.
    static int titleBar(const QWidget* window) {
        const std::optional<QMargins> frame = WindowManager::frameExtents(window->winId());
        return frame ? frame->top() : -1;
    }
    // Runs xdotool on the test display (keys and pointer as the X server has them).
    static bool xdotool(const QStringList& arguments) {
        QProcess run;
        run.start(QStringLiteral("xdotool"), arguments);
        return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }
    // Drags with the real pointer from `start` by `by`, in three steps as a hand would.
    static bool dragWithThePointer(QPoint start, QPoint by) {
        if (!xdotool({"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1"}))
            return false;
        QTest::qWait(300);
        for (int step = 1; step <= 3; ++step) {
            const QPoint at = start + by * step / 3;
            if (!xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}))
                return false;
            QTest::qWait(100);
        }
        return xdotool({"mouseup", "1"});
    }

    // The program with the home window open and shown by the window manager, signed out when
    // email is empty.
    std::unique_ptr<KestrovaApp> openHome(const QString& email) {
        window->hide();
        fx.reset();
        fx = std::make_unique<ViewFixture>(email);
        auto app = makeApp();
        app->show();
        QWidget* home = app->windows().window(QStringLiteral("home"));
        if (!QTest::qWaitForWindowExposed(home))
            return nullptr;
        return app;
    }
    static HomeView* homeView(KestrovaApp& app) {
        return app.windows().window(QStringLiteral("home"))->findChild<HomeView*>();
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

    // Every sheet and dialog over the home window opens centred over it, whatever frame the
    // window has had: frameless on the sign-in screen, framed once signed in, and after it lost
    // its frame and got it back (a sign-out, then a sign-in). A dialog over the wizard opens
    // centred over the wizard.
    void sheetsOpenCentredOverHome() {
        auto app = openHome(QString());
        QVERIFY(app);
        QWidget* home = app->windows().window(QStringLiteral("home"));
        HomeView* view = homeView(*app);
        QTRY_VERIFY(view->signInView());
        QTRY_COMPARE(titleBar(home), 0);
        // Away from the screen's corner, where a sheet placed from (0,0) would look right.
        QTRY_VERIFY(placed(home).isValid());
        if (placed(home).topLeft().manhattanLength() < 100) {
            home->move(270, 137);
            QTRY_COMPARE(placed(home).topLeft(), QPoint(270, 137));
        }

        auto settingsCentred = [&] {
            // Qt has the window where the X server has it, whatever frame changes it went through.
            QTRY_COMPARE(home->geometry().topLeft(), placed(home).topLeft());
            view->present(HomeView::SheetKind::settings);
            QPointer<Sheet> settings = view->sheet();
            QVERIFY(settings);
            QVERIFY(QTest::qWaitForWindowExposed(settings));
            QTRY_VERIFY2(centredOver(settings, home), qPrintable(where(settings, home)));
            settings->close();
            QTRY_VERIFY(!settings);
        };
        auto wizardAndDialogCentred = [&] {
            view->present(HomeView::SheetKind::wizard);
            QPointer<Sheet> wizard = view->sheet();
            QVERIFY(wizard);
            QVERIFY(QTest::qWaitForWindowExposed(wizard));
            QTRY_VERIFY2(centredOver(wizard, home), qPrintable(where(wizard, home)));
            // As the wizard's notice before a first live interview is made.
            auto* notice =
                new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Before your first live interview"),
                                QStringLiteral("Before your first live interview"), QMessageBox::Ok,
                                wizard->findChild<NewSessionWizard*>());
            SheetFrame::apply(notice);
            notice->setAttribute(Qt::WA_DeleteOnClose);
            notice->open();
            QVERIFY(QTest::qWaitForWindowExposed(notice));
            QTRY_VERIFY2(centredOver(notice, wizard), qPrintable(where(notice, wizard)));
            notice->close();
            // Cancelled: no draft opens the wizard by itself at the next sign-in.
            wizard->findChild<NewSessionWizard*>()->flow().cancel();
            QTRY_VERIFY(!wizard);
        };

        settingsCentred();
        fx->services().signIn();
        QTRY_VERIFY(view->isSignedInShown());
        QTRY_VERIFY(titleBar(home) > 0);
        settingsCentred();
        wizardAndDialogCentred();

        Account::shared().signOut();
        QTRY_VERIFY(view->signInView());
        QTRY_COMPARE(titleBar(home), 0);
        settingsCentred();
        fx->services().signIn();
        QTRY_VERIFY(view->isSignedInShown());
        QTRY_VERIFY(titleBar(home) > 0);
        wizardAndDialogCentred();
        settingsCentred();
    }

    // The wizard is taller than the smallest home window: over one at the top or the bottom
    // of the screen it stays whole on the screen instead of hanging over the edge.
    void sheetsStayOnTheScreen_data() {
        QTest::addColumn<bool>("top");
        QTest::newRow("window at the top edge") << true;
        QTest::newRow("window at the bottom edge") << false;
    }
    void sheetsStayOnTheScreen() {
        QFETCH(bool, top);
        auto app = openHome(QStringLiteral("ada@example.com"));
        QVERIFY(app);
        QWidget* home = app->windows().window(QStringLiteral("home"));
        HomeView* view = homeView(*app);
        QTRY_VERIFY(view->isSignedInShown());
        QTRY_VERIFY(titleBar(home) > 0);
        home->resize(home->minimumSize());
        // Open first: it follows the window to the edge.
        view->present(HomeView::SheetKind::wizard);
        QPointer<Sheet> wizard = view->sheet();
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        QTRY_VERIFY(centredOver(wizard, home));
        const QRect screen = home->screen()->availableGeometry();
        const int frameHeight =
            titleBar(home) + home->height() + WindowManager::frameExtents(home->winId())->bottom();
        home->move(200, top ? screen.top() : screen.bottom() + 1 - frameHeight);
        QTRY_VERIFY(placed(home).isValid() && placed(home).size() == home->minimumSize());
        QTRY_VERIFY(top ? placed(home).top() - titleBar(home) == screen.top()
                        : placed(home).bottom() + WindowManager::frameExtents(home->winId())->bottom() ==
                              screen.bottom());
        QVERIFY(wizard->height() > home->height());
        QTRY_VERIFY2(
            screen.contains(placed(wizard)),
            qPrintable(where(wizard, home) + QStringLiteral(" on a screen %1 high").arg(screen.height())));
        // Still centred across.
        QVERIFY(std::abs(placed(wizard).center().x() - placed(home).center().x()) <= 1);
        wizard->close();
    }

    // A sheet is moved by dragging its background, and a dialog with its title in its own strip
    // by that strip; the window moving after that takes it along where the user put it.
    void aSheetCanBeDragged_data() {
        QTest::addColumn<bool>("titled");
        QTest::newRow("settings, by its background") << false;
        QTest::newRow("file dialog, by its title") << true;
    }
    void aSheetCanBeDragged() {
        QFETCH(bool, titled);
        QDialog* dialog = nullptr;
        QPoint grip;
        if (titled) {
            auto* files = new QFileDialog(window.get(), QStringLiteral("Import a resume"));
            files->setOption(QFileDialog::DontUseNativeDialog);
            SheetFrame::apply(files)->setTitleShown(true);
            dialog = files;
        } else {
            dialog = new SettingsView(Account::shared(), fx->session(), window.get());
        }
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_VERIFY2(centredOver(dialog, window.get()), qPrintable(where(dialog, window.get())));
        // In the strip along the top, or on the right margin, where no control is.
        grip = titled ? QPoint(dialog->width() / 3, SheetFrame::titleHeight / 2)
                      : QPoint(dialog->width() - 8, dialog->height() / 2);
        QVERIFY(dialog->childAt(grip) == nullptr ||
                dialog->childAt(grip)->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QPoint from = placed(dialog).topLeft();
        const QPoint start = from + grip;
        const QPoint by(-90, 70);
        QVERIFY(dragWithThePointer(start, by));
        QTRY_COMPARE(placed(dialog).topLeft(), from + by);
        QTest::qWait(200); // a move back would show now
        QCOMPARE(placed(dialog).topLeft(), from + by);

        window->move(window->pos() + QPoint(40, -30));
        QTRY_COMPARE(placed(dialog).topLeft(), from + by + QPoint(40, -30));
        dialog->close();
    }

    // The sign-in screen moves its window by its top strip, by exactly as far as the pointer
    // went, also after its frame came back and went again (a sign-in, then a sign-out), and the
    // window stays there through the next sign-in and sign-out. Qt and the X server agree on
    // where it is.
    void theSignInWindowStaysWhereDragged_data() {
        QTest::addColumn<bool>("signedInBefore");
        QTest::newRow("at its first show") << false;
        QTest::newRow("after a sign-in and a sign-out") << true;
    }
    void theSignInWindowStaysWhereDragged() {
        QFETCH(bool, signedInBefore);
        auto app = openHome(QString());
        QVERIFY(app);
        QWidget* home = app->windows().window(QStringLiteral("home"));
        HomeView* view = homeView(*app);
        QTRY_VERIFY(view->signInView());
        QTRY_COMPARE(titleBar(home), 0);
        if (signedInBefore) {
            fx->services().signIn();
            QTRY_VERIFY(view->isSignedInShown());
            QTRY_VERIFY(titleBar(home) > 0);
            Account::shared().signOut();
            QTRY_VERIFY(view->signInView());
            QTRY_COMPARE(titleBar(home), 0);
        }
        QTRY_VERIFY(placed(home).isValid());
        const QPoint from = placed(home).topLeft();
        QTRY_COMPARE(home->geometry().topLeft(), from);
        // In the strip along the top, left of the window buttons.
        const QPoint grip(home->width() / 3, TransparentTitleBar::barHeight / 2);
        const QPoint start = from + grip;
        const QPoint by(-90, 70);
        QVERIFY(dragWithThePointer(start, by));
        QTRY_COMPARE(placed(home).topLeft(), from + by);
        QTRY_COMPARE(home->geometry().topLeft(), from + by);
        QTest::qWait(200); // a jump back would show now
        QCOMPARE(placed(home).topLeft(), from + by);
        QCOMPARE(home->geometry().topLeft(), from + by);

        // It stays where the user put it when its frame comes back and goes again.
        fx->services().signIn();
        QTRY_VERIFY(view->isSignedInShown());
        QTRY_VERIFY(titleBar(home) > 0);
        QTRY_COMPARE(placed(home).topLeft(), from + by);
        QTRY_COMPARE(home->geometry().topLeft(), from + by);
        Account::shared().signOut();
        QTRY_VERIFY(view->signInView());
        QTRY_COMPARE(titleBar(home), 0);
        QTRY_COMPARE(placed(home).topLeft(), from + by);
        QTRY_COMPARE(home->geometry().topLeft(), from + by);
        QTest::qWait(200);
        QCOMPARE(placed(home).topLeft(), from + by);
        QCOMPARE(home->geometry().topLeft(), from + by);
    }

    // "Advanced" grows the settings to fit the address field and its note at once: nothing in
    // the sheet is squeezed below the height its text needs, over the sign-in screen and the
    // signed-in home window.
    void advancedGrowsTheSettings_data() {
        QTest::addColumn<QString>("email");
        QTest::newRow("sign-in screen") << QString();
        QTest::newRow("signed in") << QStringLiteral("ada@example.com");
    }
    void advancedGrowsTheSettings() {
        QFETCH(QString, email);
        auto app = openHome(email);
        QVERIFY(app);
        QWidget* home = app->windows().window(QStringLiteral("home"));
        HomeView* view = homeView(*app);
        QTRY_VERIFY(email.isEmpty() ? view->signInView() != nullptr : view->isSignedInShown());
        QTRY_COMPARE(titleBar(home) > 0, !email.isEmpty());
        view->present(HomeView::SheetKind::settings);
        QPointer<Sheet> settings = view->sheet();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QTRY_VERIFY(centredOver(settings, home));
        auto* server = ViewTest::find<QLineEdit>(settings, QStringLiteral("server"));
        auto squeezed = [&] {
            QStringList found = ViewTest::squeezedChildren(settings);
            // The window manager has the sheet at the size it lays itself out in.
            if (placed(settings).size() != settings->size() || !centredOver(settings, home))
                found << where(settings, home);
            return found.join(QStringLiteral("; "));
        };
        QTRY_COMPARE(squeezed(), QString());
        ViewTest::click(ViewTest::find(settings, QStringLiteral("Advanced")));
        QVERIFY(server->isVisible());
        // At once: before anything else comes through the event loop.
        QCOMPARE(squeezed(), QString());
        QTRY_COMPARE(squeezed(), QString());
        QTest::qWait(300);
        QCOMPARE(squeezed(), QString());
        ViewTest::click(ViewTest::find(settings, QStringLiteral("Advanced")));
        QVERIFY(!server->isVisible());
        QTRY_COMPARE(squeezed(), QString());
        settings->close();
    }

    // Closing a sheet, by Return ("Done") or by Escape, gives the keyboard back to the field
    // that had it: what is typed next on the sign-in screen lands in the e-mail field.
    void focusComesBackAfterASheet_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("Return") << "Return";
        QTest::newRow("Escape") << "Escape";
    }
    void focusComesBackAfterASheet() {
        QFETCH(QString, key);
        auto app = openHome(QString());
        QVERIFY(app);
        QWidget* home = app->windows().window(QStringLiteral("home"));
        HomeView* view = homeView(*app);
        QTRY_VERIFY(view->signInView());
        QTRY_COMPARE(titleBar(home), 0);
        auto* email = ViewTest::find<QLineEdit>(view->signInView(), QStringLiteral("emailField"));
        QTRY_VERIFY(home->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), email);
        QVERIFY(xdotool({"type", "--delay", "20", "ada"}));
        QTRY_COMPARE(email->text(), QStringLiteral("ada"));

        QVERIFY(xdotool({"key", "ctrl+comma"}));
        QTRY_VERIFY(view->sheet());
        QPointer<Sheet> settings = view->sheet();
        QTRY_VERIFY(settings->isActiveWindow());
        QVERIFY(xdotool({"key", key}));
        QTRY_VERIFY(!settings || !settings->isVisible());
        QTRY_VERIFY(home->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), email);
        QVERIFY(xdotool({"type", "--delay", "20", "@example.com"}));
        QTRY_COMPARE(email->text(), QStringLiteral("ada@example.com"));
    }
};

KESTROVA_VIEW_TEST_MAIN_WITH_DISPLAY(TestWindowManager)
#include "tst_window_manager.moc"
