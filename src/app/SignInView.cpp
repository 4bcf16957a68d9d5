/*
 * Draws the signed-out screen and keeps it in step with a SignInFlow, which holds all the state.
 * Input goes one way: edits, clicks and the Return key call the flow. The flow's change signals
 * come back to refresh(), which works out every text, visibility and enabled state anew from the
 * flow's getters, so no widget is a source of truth. The constructor has to build the card before
 * it connects anything, because the fields and buttons it connects are made there, and it ends
 * with a first refresh() to fill in what was built empty.
 */
#include "app/SignInView.h"

#include "app/SignInFlow.h"
#include "app/TransparentTitleBar.h"
#include "platform/Constants.h"
#include "platform/WebLink.h"
#include "service/Account.h"
#include "ui/AppStyle.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/FillButton.h"
#include "ui/LogoMark.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/TextLabel.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// The card's outer width: less the 30 of margin on each side set in buildCard(), its content gets
// 340.
constexpr int cardWidth = 400;

// The effect is made without a parent: the caller hands it to setGraphicsEffect, which takes
// ownership. A widget holds one effect at a time and an effect serves one widget, so each shadow
// needs its own call.
QGraphicsDropShadowEffect* shadow(const QColor& colour, qreal radius, qreal down) {
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(colour);
    effect->setBlurRadius(radius);
    effect->setOffset(0, down);
    return effect;
}

TextLabel* fieldLabel(const QString& text) {
    return new TextLabel(text, 12, QFont::DemiBold, Palette::textSecondary());
}

// The fixed height is a default that a caller may override afterwards, as buildCard() does for the
// code field.
QLineEdit* field(const QString& placeholder, const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(34);
    return edit;
}

FillButton* primaryButton(const QString& name) {
    auto* button = new FillButton;
    button->setObjectName(name);
    button->setLabelFont(14, QFont::DemiBold);
    button->setCornerRadius(10);
    button->setMinimumHeight(40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Giving the parent to the constructor installs the layout on it, and a widget takes only one
// layout, so call this once per widget. The zero margins let nested columns line up with the
// card's own margins.
QVBoxLayout* column(QWidget* parent, int spacing) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Two widgets one above the other, 6 apart: a title over its subtitle, a label over its field.
QWidget* pair(QWidget* top, QWidget* bottom) {
    auto* both = new QWidget;
    auto* layout = column(both, 6);
    layout->addWidget(top);
    layout->addWidget(bottom);
    return both;
}

// Every link of the terms text passes through here; a URL that isWebLink refuses is dropped
// without a word to the user.
void open(const QUrl& url) {
    if (isWebLink(url))
        QDesktopServices::openUrl(url);
}
} // namespace

// The flow and the title bar are children of this widget, so Qt deletes them with it. The title
// bar is made before the card, which matters for the stacking order below.
SignInView::SignInView(Account& account, QWidget* parent)
    : QWidget(parent)
    , m_flow(new SignInFlow(account, this))
    , m_titleBar(new TransparentTitleBar(this)) {
    setObjectName(QStringLiteral("signIn"));
    setFocusPolicy(Qt::ClickFocus);
    auto* outer = new QVBoxLayout(this);
    // The title bar places itself over the surface and is in no layout, so the top margin reserves
    // its height; without it a short window would push the card under the bar.
    outer->setContentsMargins(24, TransparentTitleBar::barHeight, 24, 24);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addWidget(buildCard());
    centred->addStretch();
    outer->addStretch();
    outer->addLayout(centred);
    outer->addStretch();
    // The card became a child after the bar and so would lie above it; raising the bar keeps its
    // buttons on top and clickable.
    m_titleBar->raise();

    // Qt tells the main Return key from the keypad's Enter, so each gets its own shortcut.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut =
            new QShortcut(keys, this, this, &SignInView::primaryAction, Qt::WidgetWithChildrenShortcut);
        // Holding the key down must not run the action again and again, for instance once more on
        // the step that the first press opened.
        shortcut->setAutoRepeat(false);
    }
    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this, this,
                                   &SignInView::settingsRequested, Qt::WindowShortcut);
    settings->setAutoRepeat(false);

    // Return in a field submits it by the field itself too: a shortcut acts only in the window
    // Qt takes for the active one, and just after the frame changes (the first start under a
    // window manager) keys can reach the field before Qt knows its window is active.
    for (QLineEdit* field : {m_emailField, m_codeField})
        connect(field, &QLineEdit::returnPressed, this, &SignInView::primaryAction);
    // textEdited fires for the user's typing only, not for setText. So when refresh() writes the
    // flow's text into a field, nothing is sent back to the flow and no loop starts.
    connect(m_emailField, &QLineEdit::textEdited, m_flow, &SignInFlow::setEmail);
    connect(m_codeField, &QLineEdit::textEdited, m_flow, &SignInFlow::setCode);
    connect(m_sendButton, &QAbstractButton::clicked, m_flow, &SignInFlow::sendCode);
    connect(m_cancelSending, &QAbstractButton::clicked, m_flow, &SignInFlow::cancelSending);
    connect(m_verifyButton, &QAbstractButton::clicked, m_flow, &SignInFlow::verify);
    connect(m_differentEmail, &QAbstractButton::clicked, m_flow, &SignInFlow::useDifferentEmail);
    connect(m_tryAgainButton, &QAbstractButton::clicked, m_flow, &SignInFlow::readKeyringAgain);
    for (auto changed :
         {&SignInFlow::emailChanged, &SignInFlow::codeChanged, &SignInFlow::codeSentChanged,
          &SignInFlow::busyChanged, &SignInFlow::messageChanged, &SignInFlow::waitingForKeyringChanged})
        connect(m_flow, changed, this, &SignInView::refresh);
    // When the keyring's state changes, the widget that should have the focus changes too.
    // refresh() goes first so that the step is already visible when focusField() picks a widget in
    // it.
    connect(m_flow, &SignInFlow::keyringChanged, this, [this] {
        refresh();
        focusField();
    });
    connect(m_flow, &SignInFlow::codeFieldWanted, this, &SignInView::focusField);
    refresh();
}

SignInView::~SignInView() = default;

// Builds all three steps at once and shows them later by visibility alone, so the member pointers
// stay valid for the life of the view. Widgets are made without a parent and get one when their
// layout is installed in the card, or the card in the constructor's layout.
QWidget* SignInView::buildCard() {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("signInCard"));
    card->setCornerRadius(18);
    card->setFill(Palette::background());
    card->setFixedWidth(cardWidth);
    card->setGraphicsEffect(shadow(Palette::withOpacity(QColor(Qt::black), 0.35), 30, 12));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(18);

    auto* logo = new LogoMark(52);
    logo->setGraphicsEffect(shadow(Palette::withOpacity(Palette::accentGradientLeading(), 0.45), 12, 6));
    layout->addWidget(logo, 0, Qt::AlignLeft);

    m_title = new TextLabel({}, 22, QFont::DemiBold, Palette::text());
    m_subtitle = new TextLabel({}, 13, QFont::Normal, Palette::textSecondary());
    layout->addWidget(pair(m_title, m_subtitle));

    m_emailStep = new QWidget;
    auto* emailColumn = column(m_emailStep, 18);
    m_emailField = field(Constants::emailPlaceholder, QStringLiteral("emailField"));
    emailColumn->addWidget(pair(fieldLabel(QStringLiteral("Email")), m_emailField));
    m_sendButton = primaryButton(QStringLiteral("sendCode"));
    emailColumn->addWidget(m_sendButton);
    m_cancelSending = new PlainButton;
    m_cancelSending->setObjectName(QStringLiteral("cancelSending"));
    m_cancelSending->setText(QStringLiteral("Cancel"));
    m_cancelSending->setLabelFont(12);
    m_cancelSending->setColour(Palette::accentSoft());
    m_cancelSending->setPadding(QMargins(0, 2, 0, 2));
    emailColumn->addWidget(m_cancelSending, 0, Qt::AlignLeft);
    m_terms = new QLabel;
    m_terms->setObjectName(QStringLiteral("terms"));
    m_terms->setTextFormat(Qt::RichText);
    m_terms->setWordWrap(true);
    m_terms->setFont(AppStyle::font(11));
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>");
    const QString soft = Palette::accentSoft().name();
    // The arg() overload with several arguments replaces all markers in one pass. Text already
    // inserted is not searched again, so a percent-encoded character in a URL, such as %20, is not
    // taken for a marker.
    m_terms->setText(
        QStringLiteral("<span style=\"color:%1\">By continuing, you agree to the %2 and %3.</span>")
            .arg(Palette::textSecondary().name(),
                 link.arg(Account::termsURL().toString(), soft, QStringLiteral("Terms")),
                 link.arg(Account::privacyURL().toString(), soft, QStringLiteral("Privacy Policy"))));
    // The label is not set to open links itself, so a click only emits this signal and open()
    // decides.
    connect(m_terms, &QLabel::linkActivated, this, [](const QString& url) { open(QUrl(url)); });
    emailColumn->addWidget(m_terms);
    layout->addWidget(m_emailStep);

    m_codeStep = new QWidget;
    auto* codeColumn = column(m_codeStep, 18);
    m_codeField = field(QStringLiteral("Code from the email"), QStringLiteral("codeField"));
    m_codeField->setFont(AppStyle::font(18, QFont::Medium));
    m_codeField->setFixedHeight(42);
    codeColumn->addWidget(pair(fieldLabel(QStringLiteral("Code")), m_codeField));
    m_verifyButton = primaryButton(QStringLiteral("verify"));
    codeColumn->addWidget(m_verifyButton);
    m_differentEmail = new PlainButton;
    m_differentEmail->setText(QStringLiteral("Use a different email"));
    m_differentEmail->setLabelFont(12);
    m_differentEmail->setColour(Palette::accentSoft());
    m_differentEmail->setPadding(QMargins(0, 2, 0, 2));
    codeColumn->addWidget(m_differentEmail, 0, Qt::AlignLeft);
    layout->addWidget(m_codeStep);
    // The note sits in the card's layout below the code step, not inside it, so refresh() has to
    // hide it itself when the steps are closed.
    m_keyringWait = new TextLabel(QStringLiteral("Waiting for the keyring to keep your sign-in. If it asks "
                                                 "for its password, unlock it to finish signing in."),
                                  12, QFont::Normal, Palette::textSecondary());
    m_keyringWait->setObjectName(QStringLiteral("keyringWait"));
    layout->addWidget(m_keyringWait);

    m_keyringStep = new QWidget;
    auto* keyringColumn = column(m_keyringStep, 18);
    m_keyringSpinner = new BusySpinner(16);
    keyringColumn->addWidget(m_keyringSpinner, 0, Qt::AlignLeft);
    m_tryAgainButton = primaryButton(QStringLiteral("tryKeyringAgain"));
    m_tryAgainButton->setText(QStringLiteral("Try again"));
    keyringColumn->addWidget(m_tryAgainButton);
    layout->addWidget(m_keyringStep);

    m_message = new TextLabel({}, 12, QFont::Normal, Palette::rose());
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setSelectable(true);
    layout->addWidget(m_message);

    auto* settings = new PlainButton;
    settings->setObjectName(QStringLiteral("settingsLink"));
    settings->setSymbol(QStringLiteral("gearshape"));
    settings->setText(QStringLiteral("Settings"));
    settings->setHelpText(QStringLiteral("Settings (Ctrl+,)"));
    settings->setLabelFont(11);
    settings->setPadding(QMargins(0, 0, 0, 0));
    connect(settings, &QAbstractButton::clicked, this, &SignInView::settingsRequested);
    layout->addWidget(settings, 0, Qt::AlignRight);
    return card;
}

// Picks by the flow's state, not by what is visible. While the keyring is being read there is
// nothing to act on, so the focus stays where it is.
void SignInView::focusField() {
    switch (m_flow->keyring()) {
    case SignInFlow::Keyring::answered:
        (m_flow->codeSent() ? m_codeField : m_emailField)->setFocus(Qt::OtherFocusReason);
        break;
    case SignInFlow::Keyring::unanswered:
    case SignInFlow::Keyring::failed:
        m_tryAgainButton->setFocus(Qt::OtherFocusReason);
        break;
    case SignInFlow::Keyring::reading:
        break;
    }
}

// Return gets here even when the step's button is disabled, as nothing is checked first: whether a
// send or verify may run is left to the flow.
void SignInView::primaryAction() {
    if (m_flow->keyring() == SignInFlow::Keyring::unanswered ||
        m_flow->keyring() == SignInFlow::Keyring::failed)
        m_flow->readKeyringAgain();
    else if (m_flow->codeSent())
        m_flow->verify();
    else
        m_flow->sendCode();
}

// Safe to call at any time and in any order of signals, since it keeps nothing from the previous
// call; a new piece of flow state needs its signal in the constructor's list to show up here.
void SignInView::refresh() {
    const SignInFlow::Keyring keyring = m_flow->keyring();
    const bool steps = keyring == SignInFlow::Keyring::answered;
    const bool codeSent = m_flow->codeSent();
    const bool busy = m_flow->busy();
    if (keyring == SignInFlow::Keyring::reading) {
        m_title->setText(QStringLiteral("Opening your sign-in"));
        m_subtitle->setText(QStringLiteral("Kestrova keeps your sign-in in the desktop keyring. If the "
                                           "keyring asks for its password, unlock it."));
    } else if (keyring == SignInFlow::Keyring::unanswered) {
        m_title->setText(QStringLiteral("The keyring did not answer"));
        m_subtitle->setText(QStringLiteral("Kestrova keeps your sign-in in the desktop keyring, which may "
                                           "be locked. Unlock it when it asks for its password, then try "
                                           "again."));
    } else if (keyring == SignInFlow::Keyring::failed) {
        m_title->setText(QStringLiteral("Your sign-in can't be read"));
        m_subtitle->setText(QStringLiteral("%1 Your stored sign-in is left as it is: once the keyring "
                                           "runs and is unlocked, try again.")
                                .arg(m_flow->keyringError()));
    } else {
        m_title->setText(codeSent ? QStringLiteral("Check your email")
                                  : QStringLiteral("Sign in to Kestrova"));
        m_subtitle->setText(codeSent ? QStringLiteral("We sent a sign-in code to %1.").arg(m_flow->sentTo())
                                     : QStringLiteral("Your sessions, roles, resumes and stories. The same "
                                                      "account as the website."));
    }
    // Exactly one of the three steps is visible. With the keyring answered and a code sent, only
    // the code step shows; with the keyring failed, only the keyring step does, whatever codeSent
    // says.
    m_emailStep->setVisible(steps && !codeSent);
    m_codeStep->setVisible(steps && codeSent);
    m_keyringStep->setVisible(!steps);
    m_keyringSpinner->setVisible(keyring == SignInFlow::Keyring::reading);
    m_tryAgainButton->setVisible(keyring == SignInFlow::Keyring::unanswered ||
                                 keyring == SignInFlow::Keyring::failed);
    m_keyringWait->setVisible(steps && m_flow->waitingForKeyring());
    // Writing a field only when it differs protects the cursor. Typing in the middle of the
    // address comes back here through emailChanged, and an unconditional setText would throw the
    // cursor to the end after each character.
    if (m_emailField->text() != m_flow->email())
        m_emailField->setText(m_flow->email());
    if (m_codeField->text() != m_flow->code())
        m_codeField->setText(m_flow->code());
    // Read-only rather than disabled while the code is being sent: a disabled field would lose the
    // keyboard focus.
    m_emailField->setReadOnly(busy && !codeSent);
    // busy covers sending and verifying alike, so both buttons change their text together, but
    // only the current step's button is on screen.
    m_sendButton->setText(busy ? QStringLiteral("Sending…") : QStringLiteral("Email me a code"));
    m_sendButton->setEnabled(m_flow->canSendCode());
    m_cancelSending->setVisible(m_flow->canCancelSending());
    m_verifyButton->setText(busy ? QStringLiteral("Checking…") : QStringLiteral("Sign in"));
    m_verifyButton->setEnabled(m_flow->canVerify());
    m_message->setText(m_flow->message().value_or(QString()));
    m_message->setVisible(m_flow->message().has_value());
}

void SignInView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    painter.fillRect(area, Palette::backgroundDeep());
    // Each glow fades in a straight line to nothing 520 pixels from its centre: one of opacity
    // 0.45 is at about 0.225 at 260 pixels. Beyond the radius the gradient keeps its last, fully
    // transparent colour, so filling the whole area leaves the rest as it was.
    const auto glow = [&](const QPointF& centre, const QColor& colour, double opacity) {
        QRadialGradient gradient(centre, 520);
        gradient.setColorAt(0, Palette::withOpacity(colour, opacity));
        gradient.setColorAt(1, Palette::withOpacity(colour, 0));
        painter.fillRect(area, gradient);
    };
    // The two glows sit in opposite corners and swap sides in a right-to-left layout, so the first
    // stays at the side where reading starts.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    glow(rightToLeft ? area.topRight() : area.topLeft(), Palette::accentGradientLeading(), 0.45);
    glow(rightToLeft ? area.bottomLeft() : area.bottomRight(), Palette::accentGradientTrailing(), 0.4);
}

// The title bar's event filter sees this press first and may start moving or resizing the window
// with it, but it lets the event through, so the focus is dropped in that case too.
void SignInView::mousePressEvent(QMouseEvent* event) {
    // A click on the background leaves no field with the keyboard's focus.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
