#include "FakeStream.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/SignInFlow.h"
#include "app/SignInView.h"
#include "platform/Constants.h"
#include "service/Account.h"
#include "ui/FillButton.h"
#include "ui/PlainButton.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

// The sign-in screen against the fake service: both steps, their guards and their failures.
class TestSignIn : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<SignInView> view;

    SignInFlow& flow() { return view->flow(); }
    FakeService& service() { return fx->service(); }
    QLineEdit* field(const char* name) { return ViewTest::find<QLineEdit>(view.get(), name); }
    FillButton* button(const char* name) { return ViewTest::find<FillButton>(view.get(), name); }
    void type(const char* name, const QString& text) {
        field(name)->setFocus();
        QTest::keyClicks(field(name), text);
    }
    void pressReturn(const char* name) { QTest::keyClick(field(name), Qt::Key_Return); }
    // Sends the code to address and waits for the code step.
    void reachCodeStep(const QString& address = QStringLiteral("ada@example.com")) {
        type("emailField", address);
        pressReturn("emailField");
        QTRY_VERIFY(flow().codeSent());
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>(QString());
        view = std::make_unique<SignInView>(Account::shared());
        view->resize(900, 640);
        QVERIFY(ViewTest::showAndWait(view.get()));
    }
    void cleanup() {
        view.reset();
        fx.reset();
    }

    void emailStepEnablesOnAnAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no at sign") << "ada.example.com" << false;
        QTest::newRow("address") << "ada@example.com" << true;
        QTest::newRow("spaces around") << "  ada@example.com \t" << true;
    }
    void emailStepEnablesOnAnAddress() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        type("emailField", typed);
        QCOMPARE(button("sendCode")->isEnabled(), enabled);
        pressReturn("emailField");
        QCOMPARE(flow().busy(), enabled);
        if (!enabled) {
            QCOMPARE(service().count("POST", "/auth/v1/otp"), 0);
            QVERIFY(!flow().message());
        }
    }

    // A code request that hangs can be called off: the e-mail step is open again at once,
    // with nothing to say, the request's connection is closed, and a new send works.
    void sendingCanBeCalledOff() {
        auto hanging = std::make_shared<FakeStream>();
        service().on("POST", "/auth/v1/otp", FakeReply::stream(hanging, 200, "application/json"));
        type("emailField", "ada@example.com");
        QVERIFY(!ViewTest::find<PlainButton>(view.get(), "cancelSending")->isVisible());
        pressReturn("emailField");
        QVERIFY(hanging->waitForRequest());
        QCOMPARE(button("sendCode")->text(), QString("Sending…"));
        auto* cancel = ViewTest::find<PlainButton>(view.get(), "cancelSending");
        QVERIFY(cancel->isVisible());
        ViewTest::click(cancel);
        QVERIFY(!flow().busy());
        QVERIFY(!cancel->isVisible());
        QCOMPARE(button("sendCode")->text(), QString("Email me a code"));
        QVERIFY(button("sendCode")->isEnabled());
        QVERIFY(!field("emailField")->isReadOnly());
        QVERIFY(hanging->waitForClientClose());
        QVERIFY(!flow().message());
        QVERIFY(!flow().codeSent());

        service().on("POST", "/auth/v1/otp", FakeReply::json(200, QJsonObject{}));
        pressReturn("emailField");
        QTRY_VERIFY(flow().codeSent());
    }

    // A configuration that trickles in, one byte at a time, ends the send at the deadline,
    // saying so; the user can send again.
    void aTricklingServiceEndsTheSendAtItsDeadline() {
        auto trickle = std::make_shared<FakeStream>();
        service().on("GET", "/api/config", FakeReply::stream(trickle, 200, "application/json"));
        Account::shared().clearConfig();
        type("emailField", "ada@example.com");
        pressReturn("emailField");
        QVERIFY(trickle->waitForRequest());
        trickle->send("{");
        QTest::qWait(20);
        fx->clock().advance(59000);
        trickle->send(" ");
        QTest::qWait(20);
        QVERIFY(flow().busy());
        fx->clock().advance(1000);
        QTRY_VERIFY(!flow().busy());
        QCOMPARE(flow().message().value_or(QString()), QString("The request timed out."));
        QVERIFY(trickle->waitForClientClose());
        QVERIFY(button("sendCode")->isEnabled());
    }

    // The trimmed address is sent, named on the code step, and the code field takes the focus.
    void codeStepNamesTheAddressSentTo() {
        reachCodeStep(QStringLiteral("  ada@example.com  "));
        QCOMPARE(service().last("POST", "/auth/v1/otp")->json().value("email").toString(),
                 QString("ada@example.com"));
        const QStringList texts = ViewTest::visibleTexts(view.get());
        QVERIFY(texts.contains("Check your email"));
        QVERIFY(texts.contains("We sent a sign-in code to ada@example.com."));
        QVERIFY(!texts.contains("Email me a code"));
        QTRY_VERIFY(field("codeField")->hasFocus());
    }

    // Return again while a request runs starts no second one, from the field or the page.
    void secondPressWhileBusyDoesNothing() {
        service().on("POST", "/auth/v1/otp", FakeReply::json(200, QJsonObject()).delayed(300));
        type("emailField", "ada@example.com");
        pressReturn("emailField");
        QVERIFY(flow().busy());
        QCOMPARE(button("sendCode")->text(), QString("Sending…"));
        QVERIFY(field("emailField")->isReadOnly());
        pressReturn("emailField");
        QTest::keyClick(view.get(), Qt::Key_Return);
        ViewTest::click(button("sendCode"));
        QTRY_VERIFY(flow().codeSent());
        QCOMPARE(service().count("POST", "/auth/v1/otp"), 1);
    }

    // Return in the code field signs in even where the page's shortcut cannot act: while Qt
    // takes another window for the active one, as just after the frame changed at a first
    // start; once, with no second request.
    void returnInTheFieldWithoutAnActiveWindow() {
        reachCodeStep();
        type("codeField", service().expectedCode());
        QWidget other;
        QVERIFY(ViewTest::showAndWait(&other));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        pressReturn("codeField");
        QTRY_COMPARE(Account::shared().email(), QString("ada@example.com"));
        QCOMPARE(service().count("POST", "/auth/v1/verify"), 1);
    }

    void codeLengthCountsTrimmed_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("five") << "12345" << false;
        QTest::newRow("five with spaces") << "  12345  " << false;
        QTest::newRow("six of any kind") << "ab-4 !" << true;
    }
    void codeLengthCountsTrimmed() {
        QFETCH(QString, code);
        QFETCH(bool, enabled);
        reachCodeStep();
        type("codeField", code);
        QCOMPARE(button("verify")->isEnabled(), enabled);
    }

    // The right code signs in with the address the code went to, trimmed, whatever was typed.
    void rightCodeSignsIn() {
        reachCodeStep(QStringLiteral("ada@example.com"));
        type("codeField", QStringLiteral(" %1 ").arg(service().expectedCode()));
        QTest::keyClick(view.get(), Qt::Key_Enter);
        QTRY_COMPARE(Account::shared().email(), QString("ada@example.com"));
        const QJsonObject body = service().last("POST", "/auth/v1/verify")->json();
        QCOMPARE(body.value("token").toString(), service().expectedCode());
        QCOMPARE(body.value("email").toString(), QString("ada@example.com"));
    }

    // A failure shows its text under the buttons and keeps the step and what was typed.
    void failuresShowTheirText_data() {
        QTest::addColumn<bool>("keyringRefuses");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong code") << false << "Token has expired or is invalid";
        QTest::newRow("keyring refuses") << true << "keyring";
    }
    void failuresShowTheirText() {
        QFETCH(bool, keyringRefuses);
        QFETCH(QString, expected);
        fx->services().keychain().setFailWrites(keyringRefuses);
        reachCodeStep();
        const QString code = keyringRefuses ? service().expectedCode() : QStringLiteral("999999x");
        type("codeField", code);
        pressReturn("codeField");
        QTRY_VERIFY(flow().message());
        QVERIFY2(flow().message()->contains(expected), qPrintable(*flow().message()));
        QVERIFY(ViewTest::visibleTexts(view.get()).contains(*flow().message()));
        QVERIFY(flow().codeSent());
        QCOMPARE(field("codeField")->text(), code);
        QVERIFY(button("verify")->isEnabled());
        QVERIFY(!Account::shared().isSignedIn());
    }

    // A locked keyring asks for its password when the sign-in is kept: the sign-in waits for
    // the user at the prompt however long that takes, and says so; it fails only when the
    // prompt is closed without unlocking.
    void aSignInWaitsAtTheKeyringsPrompt_data() {
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("unlocked late") << true;
        QTest::newRow("prompt cancelled") << false;
    }
    void aSignInWaitsAtTheKeyringsPrompt() {
        QFETCH(bool, unlocked);
        MemorySecretStore& keyring = fx->services().keychain();
        reachCodeStep();
        keyring.hold();
        type("codeField", service().expectedCode());
        pressReturn("codeField");
        QTRY_COMPARE(keyring.waitingCalls(), 1);
        QVERIFY(!ViewTest::find(view.get(), "keyringWait")->isVisible());
        fx->clock().advance(SignInFlow::keyringGraceMs);
        QVERIFY(flow().waitingForKeyring());
        QVERIFY(ViewTest::find(view.get(), "keyringWait")->isVisible());
        fx->clock().advance(10 * Account::keyringWaitMs);
        QTest::qWait(20);
        QVERIFY(flow().busy());
        QVERIFY(!flow().message());
        QVERIFY(ViewTest::find(view.get(), "keyringWait")->isVisible());
        if (unlocked) {
            keyring.release();
            QTRY_COMPARE(Account::shared().email(), QString("ada@example.com"));
        } else {
            keyring.cancelPrompt();
            QTRY_VERIFY(flow().message());
            QVERIFY2(flow().message()->contains("keyring"), qPrintable(*flow().message()));
            QVERIFY(!Account::shared().isSignedIn());
            QVERIFY(!ViewTest::find(view.get(), "keyringWait")->isVisible());
            keyring.release();
        }
        QVERIFY(!flow().waitingForKeyring());
    }

    void sendFailureShowsServiceText() {
        service().on("POST", "/auth/v1/otp", FakeReply::json(500, QJsonObject{{"msg", "Error sending 500"}}));
        type("emailField", "ada@example.com");
        pressReturn("emailField");
        QTRY_VERIFY(flow().message());
        QVERIFY(flow().message()->contains("SMTP"));
        QVERIFY(!flow().codeSent());
        QCOMPARE(field("emailField")->text(), QString("ada@example.com"));
    }

    // Going back keeps the address, drops code and message, and a reply still on its way
    // changes nothing on the e-mail step.
    void goingBackDropsTheLateReply() {
        reachCodeStep();
        service().on(
            "POST", "/auth/v1/verify",
            FakeReply::json(403, QJsonObject{{"error_description", "Token has expired or is invalid"}})
                .delayed(200));
        type("codeField", "999999");
        pressReturn("codeField");
        QVERIFY(flow().busy());
        ViewTest::click(ViewTest::find(view.get(), "Use a different email"));
        QVERIFY(!flow().codeSent());
        QVERIFY(!flow().busy());
        QCOMPARE(field("emailField")->text(), QString("ada@example.com"));
        QVERIFY(field("codeField")->text().isEmpty());
        QVERIFY(service().waitForRequest("POST", "/auth/v1/verify"));
        QTest::qWait(400);
        QVERIFY(!flow().message());
        QVERIFY(!flow().codeSent());
        QVERIFY(button("sendCode")->isEnabled());
    }

    // The service address can be fixed while signed out.
    void settingsReachableSignedOut() {
        QSignalSpy asked(view.get(), &SignInView::settingsRequested);
        field("emailField")->setFocus();
        QTest::keyClick(field("emailField"), Qt::Key_Comma, Qt::ControlModifier);
        ViewTest::click(ViewTest::find(view.get(), "settingsLink"));
        QCOMPARE(asked.count(), 2);
    }

    void markupShowsAsWritten() {
        service().on("POST", "/auth/v1/otp",
                     FakeReply::json(400, QJsonObject{{"msg", "<b>bad</b> address"}}));
        type("emailField", "ada@example.com");
        pressReturn("emailField");
        QTRY_VERIFY(flow().message());
        QVERIFY(ViewTest::visibleTexts(view.get()).contains("<b>bad</b> address"));
    }

    void termsLinksNameTheMakersPages() {
        const QString terms = ViewTest::find<QLabel>(view.get(), "terms")->text();
        QVERIFY(terms.contains(Constants::termsPage));
        QVERIFY(terms.contains(Constants::privacyPage));
    }
};

KESTROVA_VIEW_TEST_MAIN(TestSignIn)
#include "tst_signin.moc"
