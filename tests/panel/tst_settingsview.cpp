// The settings sheet: signing out closes it, the service address is committed only when its
// field is left or the sheet closes, account changes wait while a session runs, and links
// open only web pages.
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/SessionModel.h"
#include "panel/ServerAddressEdit.h"
#include "panel/SettingsRules.h"
#include "panel/SettingsView.h"
#include "platform/Defaults.h"
#include "service/Account.h"

#include <QDesktopServices>
#include <QLineEdit>

namespace {
const QString kEmail = QStringLiteral("ada@example.com");
const QString kStopToSignOut = QStringLiteral("Stop the session to sign out.");
// Links of these schemes are caught by the test instead of opening a browser or a mail program.
const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                           QStringLiteral("file")};
} // namespace

// Each test gets a signed-in account, a window of panel width and an open sheet over it. The sheet
// is worked through clicks, keys and focus, and the outcome is read from the sheet, from the
// shared account and from the saved defaults.
class TestSettingsView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // The parent of the sheet, so destroying it destroys the sheet as well.
    std::unique_ptr<QWidget> window;
    // Not owned here; it belongs to the window and is cleared once the window is gone.
    SettingsView* settings = nullptr;
    QList<QUrl> opened;

    // One account for the whole process, so its state would carry over if the fixture were not
    // made anew for each test.
    Account& account() { return Account::shared(); }
    QLineEdit* serverField() { return ViewTest::find<QLineEdit>(settings, QStringLiteral("server")); }
    QAbstractButton* button(const QString& name) { return ViewTest::find<QAbstractButton>(settings, name); }
    // Also used to open the same sheet again after it was closed, so it must not rely on a new
    // object.
    void present() {
        settings->present();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
    }
    // Opens "Advanced" and puts the keyboard in the address field.
    void editServer() {
        // The button toggles, so this has to start with the section folded.
        ViewTest::click(button(QStringLiteral("Advanced")));
        QVERIFY(serverField()->isVisible());
        // A widget has the focus only inside the active window, so the sheet is activated first.
        settings->activateWindow();
        serverField()->setFocus();
        QTRY_VERIFY(serverField()->hasFocus());
    }
    // Leaves the address field, as a click elsewhere in the sheet does.
    void leaveServer() {
        // Only the focus moves to the button. It is not pressed, so the sheet stays open.
        button(QStringLiteral("Done"))->setFocus();
        QTRY_VERIFY(!serverField()->hasFocus());
    }

public Q_SLOTS:
    // The desktop's handler of every scheme while a test runs.
    void openUrl(const QUrl& url) { opened << url; }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>(kEmail);
        // The handler is found by its name, openUrl, which therefore has to be a slot. It is a
        // public one because Qt Test would run private slots as tests.
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "openUrl");
        opened.clear();
        window = std::make_unique<QWidget>();
        window->resize(340, 600);
        QVERIFY(ViewTest::showAndWait(window.get()));
        // The window is given as parent and already on screen, as the sheet opens over it.
        settings = new SettingsView(account(), fx->session(), window.get());
        present();
    }
    void cleanup() {
        // The handlers point at this object and are set for the whole application, so each is
        // removed after the test.
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        // Deletes the sheet too, while the session it was made with still exists; the fixture that
        // owns the session goes last.
        window.reset();
        settings = nullptr;
        fx.reset();
    }

    void signingOutCloses_data() {
        QTest::addColumn<bool>("here");
        QTest::newRow("Sign out") << true;
        QTest::newRow("elsewhere") << false;
    }
    void signingOutCloses() {
        QFETCH(bool, here);
        // Shows that the sheet was signed in to begin with, so its closing below comes from
        // signing out.
        QVERIFY(ViewTest::visibleTexts(settings).contains(kEmail));
        if (here)
            ViewTest::click(button(QStringLiteral("Sign out")));
        else
            account().signOut();
        QVERIFY(account().email().isEmpty());
        // Either way of signing out closes the sheet, and at once: nothing is waited for.
        QVERIFY(!settings->isVisible());
    }

    void returnPressesDone_data() {
        QTest::addColumn<bool>("fromField");
        QTest::newRow("sheet") << false;
        QTest::newRow("address field") << true;
    }
    void returnPressesDone() {
        QFETCH(bool, fromField);
        if (fromField)
            editServer();
        // The cast gives both branches a common pointer type. Return is sent to the field itself
        // in one case and to the sheet in the other.
        QTest::keyClick(fromField ? static_cast<QWidget*>(serverField()) : settings, Qt::Key_Return);
        QVERIFY(!settings->isVisible());
        // Closing from the address field commits it, but an unchanged address must not sign
        // anybody out.
        QCOMPARE(account().email(), kEmail);
    }

    // Typing never signs anybody out; the address counts once it is committed.
    void serverCommitted_data() {
        QTest::addColumn<QString>("typed"); // empty: the fake service's own address
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<bool>("stillSignedIn");
        // Leaving the field with a new address signs the account out, and that in turn closes the
        // sheet.
        QTest::newRow("another service, field left") << "https://elsewhere.example" << false << false;
        QTest::newRow("another service, sheet closed") << "https://elsewhere.example" << true << false;
        QTest::newRow("the same service again") << "" << false << true;
    }
    void serverCommitted() {
        QFETCH(QString, typed);
        QFETCH(bool, byClosing);
        QFETCH(bool, stillSignedIn);
        const QString service = fx->service().url().toString();
        // The table cannot hold this address: data functions run before init(), when there is no
        // fixture to ask.
        if (typed.isEmpty())
            typed = service;
        // Fetches a configuration first, so that its disappearance can be seen below.
        runTask(account().fetchConfig());
        QVERIFY(account().config());

        editServer();
        QCOMPARE(serverField()->text(), service);
        serverField()->selectAll();
        QTest::keyClick(serverField(), Qt::Key_Backspace);
        // The configuration belongs to the old address and is dropped with the first edit, long
        // before the new address is committed.
        QVERIFY(!account().config());
        QCOMPARE(Defaults::string(QStringLiteral("account.server")), QString());
        QTest::keyClicks(serverField(), typed);
        // What is typed is saved as it is typed, but the sign-in stays until the field is left or
        // the sheet closes.
        QCOMPARE(Defaults::string(QStringLiteral("account.server")), typed);
        QCOMPARE(account().email(), kEmail);
        QVERIFY(settings->isVisible());

        if (byClosing)
            settings->close();
        else
            leaveServer();
        // The address is compared with the one in force before editing, so deleting and retyping
        // the same one keeps the sign-in.
        QCOMPARE(account().email(), stillSignedIn ? kEmail : QString());
        // The sheet stays only for the row that keeps its sign-in and leaves the field without
        // closing.
        QCOMPARE(settings->isVisible(), stillSignedIn && !byClosing);
    }

    void openingAndClosingChangesNothing() {
        runTask(account().fetchConfig());
        // The address field is shown but never edited, so closing has nothing to commit: the
        // configuration, the saved address and the sign-in all survive.
        ViewTest::click(button(QStringLiteral("Advanced")));
        ViewTest::click(button(QStringLiteral("Done")));
        QVERIFY(!settings->isVisible());
        QVERIFY(account().config());
        QCOMPARE(Defaults::string(QStringLiteral("account.server")), fx->service().url().toString());
        QCOMPARE(account().email(), kEmail);
    }

    void accountWaitsWhileASessionRuns() {
        QVERIFY(button(QStringLiteral("Sign out"))->isEnabled());
        // Enabled and visible are separate states; the field can be asked while its section is
        // still folded.
        QVERIFY(serverField()->isEnabled());
        QVERIFY(!ViewTest::visibleTexts(settings).contains(kStopToSignOut));
        // Starts with the sheet already open, so the controls have to follow the session as it
        // changes.
        runTask(fx->session().start());
        QVERIFY(fx->session().isRunning());
        QVERIFY(!button(QStringLiteral("Sign out"))->isEnabled());
        QVERIFY(!serverField()->isEnabled());
        QCOMPARE(ViewTest::visibleTexts(settings).contains(kEmail), true);
        // The greyed button says why it waits.
        QVERIFY(ViewTest::visibleTexts(settings).contains(kStopToSignOut));
        fx->session().stop();
        QTRY_VERIFY(!fx->session().isRunning());
        // The controls come back as soon as the session no longer runs, even if it is still
        // stopping.
        QVERIFY(button(QStringLiteral("Sign out"))->isEnabled());
        QVERIFY(serverField()->isEnabled());
        QVERIFY(!ViewTest::visibleTexts(settings).contains(kStopToSignOut));
        // The fixture's clock moves only when told to. Advancing it by the full wait lets the stop
        // finish before cleanup destroys the session.
        fx->clock().advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(!fx->session().isStopping());
    }

    // Over the 340-wide panel the sheet stays within the panel's sides; over a wide window it
    // keeps its own width.
    void theSheetFitsItsWindow() {
        const QRect panel = window->frameGeometry();
        const QRect sheet = settings->frameGeometry();
        // Both frames have to be in the same coordinates for this comparison; the message gives
        // all four edges.
        QVERIFY2(sheet.left() >= panel.left() && sheet.right() <= panel.right(),
                 qPrintable(QStringLiteral("sheet %1..%2 over window %3..%4")
                                .arg(sheet.left())
                                .arg(sheet.right())
                                .arg(panel.left())
                                .arg(panel.right())));
        // Nothing inside reaches past its right edge.
        for (QWidget* child : settings->findChildren<QWidget*>())
            if (child->isVisible())
                QVERIFY2(child->mapTo(settings, QPoint(child->width(), 0)).x() <= settings->width(),
                         qPrintable(child->objectName() + child->metaObject()->className()));
        // The width is the window's, up to 460: 900 gives 460 and 300 stays 300. With no window to
        // measure it is 460.
        QCOMPARE(SettingsRules::sheetWidth(900), 460);
        QCOMPARE(SettingsRules::sheetWidth(300), 300);
        QCOMPARE(SettingsRules::sheetWidth(std::nullopt), 460);
    }

    void dataLink_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<bool>("offered");
        // The link needs both a signed-in account and an address that is a web page. The rows take
        // these away one at a time.
        QTest::newRow("signed in") << kEmail << "https://kestrova.example/dashboard/account" << true;
        QTest::newRow("signed out") << QString() << "https://kestrova.example/dashboard/account" << false;
        QTest::newRow("no address") << kEmail << QString() << false;
        QTest::newRow("not a web page") << kEmail << "file:///etc/passwd" << false;
        QTest::newRow("plain http to another machine")
            << kEmail << "http://kestrova.example/dashboard/account" << false;
        // Plain http is accepted only for the local machine, as the row above shows with the same
        // scheme and path.
        QTest::newRow("plain http on this computer")
            << kEmail << "http://127.0.0.1:8080/dashboard/account" << true;
    }
    void dataLink() {
        QFETCH(QString, email);
        QFETCH(QString, dashboard);
        QFETCH(bool, offered);
        // An empty text in the table stands for having no address at all, not for an empty URL.
        const std::optional<QUrl> url = dashboard.isEmpty() ? std::nullopt : std::optional(QUrl(dashboard));
        QCOMPARE(SettingsRules::dataLink(email, url).has_value(), offered);
    }

    void linksOpenTheirPages() {
        // The address is dereferenced in the comparison below, so it has to exist; this check
        // returns first if it does not.
        QVERIFY(account().dashboardURL());
        for (const QString& name :
             {QStringLiteral("Download your data or delete your account…"), QStringLiteral("Terms"),
              QStringLiteral("Privacy"), QStringLiteral("Support")})
            ViewTest::click(button(name));
        // The links are compared in the order of the clicks, each opened exactly once.
        QCOMPARE(opened, (QList<QUrl>{*account().dashboardURL(), Account::termsURL(), Account::privacyURL(),
                                      SettingsRules::supportMail()}));
        QCOMPARE(SettingsRules::supportMail().scheme(), QStringLiteral("mailto"));
    }

    void notSignedIn() {
        // The account changes while the sheet is closed, so opening again has to read the account
        // afresh.
        settings->close();
        account().signOut();
        present();
        const QStringList texts = ViewTest::visibleTexts(settings);
        QVERIFY(texts.contains(QStringLiteral("Not signed in")));
        // The button's text stays in the sheet even with nobody signed in; only the data link goes
        // away.
        QVERIFY(texts.contains(QStringLiteral("Sign out")));
        QVERIFY(!texts.contains(QStringLiteral("Download your data or delete your account…")));
    }

    void opensAgainFolded() {
        ViewTest::click(button(QStringLiteral("Advanced")));
        QVERIFY(serverField()->isVisible());
        // Escape closes the sheet without destroying it, and the same object is opened again
        // below.
        QTest::keyClick(settings, Qt::Key_Escape);
        QVERIFY(!settings->isVisible());
        present();
        // The unfolded section is not remembered from one opening to the next.
        QVERIFY(!serverField()->isVisible());
        // The sheet must also return to its normal width for this window after having been
        // unfolded.
        QCOMPARE(settings->width(), SettingsRules::sheetWidth(window->width()));
    }

    // "Advanced" grows the sheet at once to fit what it shows: no field and no text in it is
    // squeezed below the height it needs, over the narrow panel and over a wide window.
    void advancedGrowsTheSheet_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("panel") << 340;
        QTest::newRow("home window") << 900;
    }
    void advancedGrowsTheSheet() {
        QFETCH(int, windowWidth);
        // The window is resized while the sheet is closed, so the sheet is opened against the new
        // width.
        settings->close();
        window->resize(windowWidth, 640);
        present();
        // What is shorter than it needs, as "class text: height of needed px".
        auto squeezed = [&] {
            QStringList found = ViewTest::squeezedChildren(settings);
            return found.join(QStringLiteral("; "));
        };
        // Compared with an empty text instead of a plain check, so that a failure prints which
        // children are squeezed.
        QCOMPARE(squeezed(), QString());
        ViewTest::click(button(QStringLiteral("Advanced")));
        QVERIFY(serverField()->isVisible());
        // Checked before any events are processed, because the sheet has to fit at once and not
        // after a visible jump.
        QCOMPARE(squeezed(), QString());
        QCOMPARE(serverField()->height(), serverField()->sizeHint().height());
        // Lets waiting layout requests run, to show that they do not undo the new size.
        QCoreApplication::processEvents();
        QCOMPARE(squeezed(), QString());
        ViewTest::click(button(QStringLiteral("Advanced")));
        QVERIFY(!serverField()->isVisible());
        // Folding must leave the remaining contents with enough height as well.
        QCOMPARE(squeezed(), QString());
    }

    void theSheetGoesWithItsWindow() {
        // Closing only hides the window, which still owns the sheet, so the pointer can be used
        // below.
        window->close();
        QVERIFY(!settings->isVisible());
    }
};

// The generated .moc has to be included after the class for its signals and slots to work.
KESTROVA_VIEW_TEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
