#include "FakeClipPlayer.h"
#include "FakeSessionPlatform.h"
#include "FakeSpeechSynthesizer.h"
#include "RunTask.h"
#include "SessionModelTestSeam.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/DeferredQuit.h"
#include "app/HomeView.h"
#include "app/KestrovaApp.h"
#include "app/ShellCommands.h"
#include "engine/Coach.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "panel/PanelWindow.h"
#include "panel/PanelWindows.h"
#include "platform/Defaults.h"
#include "service/Account.h"
#include "store/SessionFiles.h"
#include "ui/Sheet.h"
#include "ui/Windows.h"
#include "wizard/WizardDrafts.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <csignal>

namespace {
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

QPoint underCamera(QWidget* panel) {
    return panelPositionUnderCamera(panel->screen()->availableGeometry(), panel->frameGeometry().size());
}
} // namespace

class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<KestrovaApp> app;
    int ended = 0;
    int received = 0;
    int answered = 0;

    void makeApp() {
        auto platform = std::make_unique<FakeSessionPlatform>();
        FakeSessionPlatform* fake = platform.get();
        app = std::make_unique<KestrovaApp>(std::move(platform), [this] { ++ended; });
        SessionModelTestSeam(app->session())
            .questionSpeaker()
            .setOutputs(std::make_unique<FakeClipPlayer>(), std::make_unique<FakeSpeechSynthesizer>());
        sessionPlatform = fake;
    }
    FakeSessionPlatform* sessionPlatform = nullptr;

    QWidget* home() { return app->windows().window(QStringLiteral("home")); }
    QWidget* panel() { return app->windows().window(QStringLiteral("live")); }

    // A live session with something said in it, with the panel open in place of home, as the
    // home window's start does it.
    void startSession() {
        SessionSetup live;
        live.kind = SessionSetup::Kind::live;
        app->session().coach().setSetup(live);
        runTask(app->session().start());
        QVERIFY(app->session().isRunning());
        sessionPlatform->transcriber(Speaker::them)->final(QStringLiteral("Walk me through your resume"));
        app->windows().open(QStringLiteral("live"));
        app->windows().dismiss(QStringLiteral("home"));
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        ended = 0;
        received = answered = 0;
        connect(&fx->service(), &FakeService::requestReceived, this, [this] { ++received; });
        connect(&fx->service(), &FakeService::replied, this, [this] { ++answered; });
    }
    void cleanup() {
        // The windows' own requests (the panel's model list) end before the service goes.
        QTRY_COMPARE(answered, received);
        QTest::qWait(50);
        app.reset();
        fx.reset();
    }

    // What earlier names left is in place before anything reads it.
    void earlierDataIsTakenOverFirst() {
        QDir().mkpath(TestEnv::dataDir() + "/Thistlon/Sessions");
        QSettings("Thistlon", "Thistlon").setValue("assist.role", "thistlon");
        makeApp();
        QVERIFY(QFileInfo(TestEnv::dataDir() + "/Kestrova/Sessions").isDir());
        QCOMPARE(Defaults::value("assist.role"), QVariant("thistlon"));
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    void homeOpensAtLaunchWithItsCommands() {
        makeApp();
        app->show();
        QVERIFY(app->windows().isOpen("home"));
        QVERIFY(!app->windows().isOpen("live"));
        QCOMPARE(home()->windowTitle(), QStringLiteral("Kestrova"));
        QCOMPARE(home()->size(), QSize(900, 640));
        auto* bar = home()->findChild<QMenuBar*>();
        QCOMPARE(menuTexts(bar->findChild<QMenu*>("applicationMenu")),
                 (QStringList{"About Kestrova", "Check for Updates…", "—", "Quit"}));
        QCOMPARE(menuTexts(bar->findChild<QMenu*>("windowMenu")),
                 (QStringList{"Minimize", "—", "Move Panel Under Camera"}));
        QCOMPARE(app->commands().movePanelUnderCamera()->shortcut(), QKeySequence("Ctrl+Alt+U"));
        QCOMPARE(app->commands().quit()->shortcut(), QKeySequence("Ctrl+Q"));
        home()->resize(200, 200); // the window never gets narrower than its content allows
        QVERIFY(home()->width() >= 760 && home()->height() >= 520);
    }

    // Signed out, the home window opens as the sign-in screen has it from its first frame on:
    // without a frame and without the menu bar, not framed first and changed once it shows.
    void signedOutHomeOpensFrameless() {
        Account::shared().signOut();
        makeApp();
        std::optional<bool> frameless;
        std::optional<bool> menuBarHidden;
        connect(&app->windows(), &Windows::aboutToOpen, this, [&](const QString& id, QWidget* window) {
            if (id != QLatin1String("home"))
                return;
            frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
            menuBarHidden = window->findChild<QMenuBar*>()->isHidden();
        });
        app->show();
        QCOMPARE(frameless, std::optional(true));
        QCOMPARE(menuBarHidden, std::optional(true));
    }

    // Each opening of the panel floats it as the switch says and puts it under the camera, 0.2
    // s later.
    void thePanelIsPlacedEachTimeItOpens() {
        makeApp();
        for (bool keepOnTop : {true, false}) {
            app->session().setKeepOnTop(keepOnTop);
            app->windows().open("live");
            QCOMPARE(panel()->windowTitle(), QStringLiteral("Kestrova Panel"));
            QVERIFY(QTest::qWaitForWindowExposed(panel()));
            panel()->move(underCamera(panel()) + QPoint(-120, 90));
            fx->clock().advance(KestrovaApp::panelPlacementDelayMs - 1);
            QVERIFY(panel()->pos() != underCamera(panel()));
            fx->clock().advance(1);
            QCOMPARE(panel()->pos(), underCamera(panel()));
            QCOMPARE(bool(panel()->windowHandle()->flags() & Qt::WindowStaysOnTopHint), keepOnTop);
            app->windows().dismiss("live");
        }
    }

    // A second start of the program or a link during an interview brings the panel forward
    // where the user dragged it, never back over the camera.
    void bringingThePanelForwardLeavesItWhereItIs() {
        makeApp();
        app->windows().open("live");
        QVERIFY(QTest::qWaitForWindowExposed(panel()));
        fx->clock().advance(KestrovaApp::panelPlacementDelayMs);
        const QPoint aside = underCamera(panel()) + QPoint(-120, 90);
        panel()->move(aside);
        app->bringForward();
        app->windows().open("live");
        fx->clock().advance(KestrovaApp::panelPlacementDelayMs);
        QCoreApplication::processEvents();
        QCOMPARE(panel()->pos(), aside);
    }

    // The command works from the panel alone: home is closed while a session runs.
    void movePanelUnderCameraFromThePanel() {
        makeApp();
        app->commands().movePanelUnderCamera()->trigger(); // no panel: nothing happens
        app->windows().open("live");
        fx->clock().advance(KestrovaApp::panelPlacementDelayMs);
        QVERIFY(QTest::qWaitForWindowActive(panel()));
        panel()->move(underCamera(panel()) + QPoint(50, 70));
        QTest::keyClick(panel(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(panel()->pos(), underCamera(panel()));
    }

    void everyQuitRouteWaitsForTheSave_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("menu") << "menu";
        QTest::newRow("Ctrl+Q") << "shortcut";
        QTest::newRow("SIGTERM") << "signal";
        QTest::newRow("application quit") << "quit event";
    }
    void everyQuitRouteWaitsForTheSave() {
        QFETCH(QString, route);
        makeApp();
        app->show();
        startSession();
        auto ask = [&] {
            if (route == "menu")
                app->commands().quit()->trigger();
            else if (route == "shortcut") {
                // From the panel; once the stop has closed it, from home.
                QWidget* window = panel()->isVisible() ? panel() : home();
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window));
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else if (route == "signal") {
                ::raise(SIGTERM);
                QTRY_VERIFY(app->quit().isPending() || ended);
            } else if (route == "quit event") {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            }
        };
        ask();
        QCOMPARE(ended, 0);
        QVERIFY(app->quit().isPending());
        ask(); // a second request is ignored
        QVERIFY(SessionFiles::readFolder().isEmpty());
        fx->clock().advance(SessionModel::stopWaitMs);
        // The file is written on the store's own thread; the program ends once it is.
        QTRY_COMPARE(ended, 1);
        QCOMPARE(SessionFiles::readFolder().size(), 1);
    }

    // Ctrl+Q quits from the home window's sheets too, although a sheet blocks its window's own
    // shortcuts; the wizard's draft outlives the quit, as it outlives closing the wizard.
    void ctrlQFromASheet_data() {
        QTest::addColumn<bool>("wizard");
        QTest::newRow("wizard") << true;
        QTest::newRow("settings") << false;
    }
    void ctrlQFromASheet() {
        QFETCH(bool, wizard);
        fx->services().signIn();
        if (wizard) {
            SessionSetup draft;
            draft.roleTitle = QStringLiteral("Draft role");
            WizardDrafts::saveDraft(draft, WizardStep::role);
        }
        makeApp();
        app->show();
        auto* view = home()->findChild<HomeView*>();
        QTRY_VERIFY(view->isSignedInShown());
        if (wizard)
            QTRY_COMPARE(view->sheetKind(), std::optional(HomeView::SheetKind::wizard)); // the draft reopens
        else
            view->present(HomeView::SheetKind::settings);
        QPointer<Sheet> sheet = view->sheet();
        QVERIFY(sheet);
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == sheet ? focused : sheet.data(), Qt::Key_Q,
                        Qt::ControlModifier);
        QCOMPARE(ended, 1);
        app.reset();
        QCOMPARE(WizardDrafts::hasDraft(), wizard);
        if (wizard)
            QCOMPARE(WizardDrafts::loadDraft()->roleTitle, QStringLiteral("Draft role"));
    }

    // Closing home yourself quits (its own close button or the window manager's); home closing
    // for the panel does not.
    void closingHome() {
        makeApp();
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(home()));
        app->windows().dismiss("home");
        QCOMPARE(ended, 0);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(home()));
        home()->close(); // as its own title bar's close button does
        QTRY_COMPARE(ended, 1);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestShell)
#include "tst_shell.moc"
