// The sign-in screen, filling the home window: the e-mail step, the code step, a refused
// code, a keyring that is still read, did not answer or failed, and a sign-in that waits
// for the keyring's unlock prompt.
#include "AccountTestSeam.h"
#include "FakeReply.h"
#include "Screenshots.h"

#include "app/SignInFlow.h"
#include "app/SignInView.h"
#include "platform/SecretStoreError.h"
#include "service/Account.h"

namespace {
std::unique_ptr<SignInView> signInWindow() {
    auto view = std::make_unique<SignInView>(Account::shared());
    view->setWindowTitle(QStringLiteral("Kestrova"));
    view->resize(900, 640);
    view->show();
    return view;
}

// Sends the code for the address and waits for the code step.
void reachCodeStep(SignInView& view, const QString& email = QStringLiteral("ada@example.com")) {
    view.flow().setEmail(email);
    view.flow().sendCode();
    Screenshots::waitUntil([&] { return !view.flow().busy(); });
}
} // namespace

KESTROVA_SCREENSHOT(homeSignInEmail, "home-signin-email") {
    auto view = signInWindow();
    view->flow().setEmail(QStringLiteral("ada@example"));
    // As at a first start: the e-mail field has the focus, typing needs no click.
    view->activateWindow();
    view->focusField();
    return view;
}

KESTROVA_SCREENSHOT(homeSignInSending, "home-signin-sending") {
    // The code request hangs: the user can call it off.
    fx.service().on("POST", QStringLiteral("/auth/v1/otp"), FakeReply::never());
    auto view = signInWindow();
    view->flow().setEmail(QStringLiteral("ada@example.com"));
    view->flow().sendCode();
    return view;
}

KESTROVA_SCREENSHOT(homeSignInCode, "home-signin-code") {
    auto view = signInWindow();
    reachCodeStep(*view);
    view->flow().setCode(QStringLiteral("4821"));
    return view;
}

// A long address wraps as a whole, or at its own separators.
KESTROVA_SCREENSHOT(homeSignInCodeLongAddress, "home-signin-code-long-address") {
    auto view = signInWindow();
    reachCodeStep(*view, QStringLiteral("alexandra.morgan-whitfield@mail.example-company.co.uk"));
    return view;
}

KESTROVA_SCREENSHOT(homeSignInError, "home-signin-error") {
    auto view = signInWindow();
    reachCodeStep(*view);
    view->flow().setCode(QStringLiteral("482193"));
    view->flow().verify();
    Screenshots::waitUntil([&] { return !view->flow().busy(); });
    return view;
}

KESTROVA_SCREENSHOT(homeKeyringReading, "home-signin-keyring-reading") {
    // Locked, its unlock prompt on screen.
    fx.services().keychain().hold();
    AccountTestSeam(Account::shared()).restart();
    return signInWindow();
}

KESTROVA_SCREENSHOT(homeKeyringUnanswered, "home-signin-keyring-unanswered") {
    // Locked, with nobody at its unlock prompt.
    fx.services().keychain().hold();
    AccountTestSeam(Account::shared()).restart();
    fx.clock().advance(Account::keyringWaitMs);
    Screenshots::waitUntil([] { return Account::shared().keyringUnanswered(); });
    return signInWindow();
}

KESTROVA_SCREENSHOT(homeKeyringFailed, "home-signin-keyring-failed") {
    // No keyring runs on this desktop.
    fx.services().keychain().setFailure(SecretStoreError::Kind::unavailable);
    AccountTestSeam(Account::shared()).restart();
    Screenshots::waitUntil([] { return !Account::shared().keyringError().isEmpty(); });
    return signInWindow();
}

KESTROVA_SCREENSHOT(homeSignInKeyringWait, "home-signin-keyring-wait") {
    // The code is right; the keyring asks for its password before it keeps the sign-in.
    auto view = signInWindow();
    reachCodeStep(*view);
    fx.services().keychain().hold();
    view->flow().setCode(fx.service().expectedCode());
    view->flow().verify();
    Screenshots::waitUntil([&] { return fx.services().keychain().waitingCalls() == 1; });
    fx.clock().advance(SignInFlow::keyringGraceMs);
    return view;
}
