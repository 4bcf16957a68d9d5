// The sign-in screen, filling the home window: the e-mail step, the code step, a refused
// code, and a keyring that is still read or did not answer.
#include "AccountTestSeam.h"
#include "Screenshots.h"

#include "app/SignInFlow.h"
#include "app/SignInView.h"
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
void reachCodeStep(SignInView& view) {
    view.flow().setEmail(QStringLiteral("ada@example.com"));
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

KESTROVA_SCREENSHOT(homeSignInCode, "home-signin-code") {
    auto view = signInWindow();
    reachCodeStep(*view);
    view->flow().setCode(QStringLiteral("4821"));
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
    fx.services().keychain().timeOut();
    Screenshots::waitUntil([] { return Account::shared().keyringUnanswered(); });
    return signInWindow();
}
