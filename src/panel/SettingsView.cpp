/*
 * Builds the settings sheet once in the constructor, then keeps it current through a few small
 * update methods. Account changes arrive in showAccount and session changes in showRunning; both
 * show or hide parts and end in fitHeight, which resizes the sheet straight away. Typing in the
 * address field goes to ServerAddressEdit, which stores it, and leaving the field or dismissing
 * the sheet commits it. Width is always settled before height, because the wrapped texts need a
 * width to be measured at. The account and the session are held by reference and must outlive the
 * sheet.
 */
#include "panel/SettingsView.h"

#include "engine/SessionModel.h"
#include "panel/SettingsRules.h"
#include "platform/Constants.h"
#include "platform/WebLink.h"
#include "service/Account.h"
#include "ui/AppStyle.h"
#include "ui/FillButton.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/TextLabel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

PlainButton* makeLink(const QString& text, qreal px, QWidget* parent) {
    auto* link = new PlainButton(parent);
    link->setText(text);
    link->setLabelFont(px);
    link->setColour(Palette::accent());
    link->setPadding(QMargins(0, 1, 0, 1));
    link->setCursor(Qt::PointingHandCursor);
    return link;
}
} // namespace

SettingsView::SettingsView(Account& account, const SessionModel& session, QWidget* parent)
    : Sheet(parent)
    , m_account(account)
    , m_session(session)
    , m_server(account) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    // Fixes the width before any section exists, so the fitHeight calls further down measure at
    // the final width.
    fitToWindow();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    // Title row.
    auto* title = new QHBoxLayout;
    title->addWidget(new TextLabel(QStringLiteral("Settings"), 17, QFont::DemiBold, Palette::text(), this),
                     1);
    m_done = new FillButton(QStringLiteral("Done"), FillButton::Variant::primary, this);
    m_done->setLabelFont(13, QFont::DemiBold);
    m_done->setMinimumHeight(28);
    m_done->setCornerRadius(7);
    connect(m_done, &FillButton::clicked, this, &SettingsView::close);
    title->addWidget(m_done);
    column->addLayout(title);

    // Account.
    auto* accountSection = new QVBoxLayout;
    accountSection->setSpacing(6);
    accountSection->addWidget(
        new TextLabel(QStringLiteral("Account"), 13, QFont::DemiBold, Palette::text(), this));
    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(6);
    m_accountIcon = new QLabel(this);
    m_accountIcon->setPixmap(Icons::pixmap(QStringLiteral("person.crop.circle.badge.checkmark"), 13,
                                           Palette::accent(), devicePixelRatioF()));
    accountRow->addWidget(m_accountIcon);
    m_accountText = new TextLabel(QString(), 13, QFont::Medium, Palette::accent(), this);
    m_accountText->setObjectName(QStringLiteral("accountEmail"));
    m_accountText->setMaxLines(1);
    accountRow->addWidget(m_accountText, 1);
    m_signOut = new FillButton(QStringLiteral("Sign out"), FillButton::Variant::secondary, this);
    m_signOut->setLabelFont(12);
    m_signOut->setMinimumHeight(26);
    m_signOut->setCornerRadius(6);
    connect(m_signOut, &FillButton::clicked, this, [this] { m_account.signOut(); });
    accountRow->addWidget(m_signOut);
    accountSection->addLayout(accountRow);
    m_signOutNote = new TextLabel(QStringLiteral("Stop the session to sign out."), 11, QFont::Normal,
                                  Palette::textSecondary(), this);
    m_signOutNote->setObjectName(QStringLiteral("signOutNote"));
    accountSection->addWidget(m_signOutNote);
    accountSection->addWidget(
        new TextLabel(SettingsRules::accountNote(), 11, QFont::Normal, Palette::textSecondary(), this));
    m_dataLink = makeLink(QStringLiteral("Download your data or delete your account…"), 11, this);
    // The link is worked out again at the click, so it follows the account and address of that
    // moment and not those of the last showAccount.
    connect(m_dataLink, &PlainButton::clicked, this, [this] {
        if (const auto link = SettingsRules::dataLink(m_account.email(), m_account.dashboardURL()))
            openLink(*link);
    });
    accountSection->addWidget(m_dataLink, 0, Qt::AlignLeading);
    column->addLayout(accountSection);

    // Links.
    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    PlainButton* terms = makeLink(QStringLiteral("Terms"), 11, this);
    connect(terms, &PlainButton::clicked, this, [] { openLink(Account::termsURL()); });
    links->addWidget(terms);
    PlainButton* privacy = makeLink(QStringLiteral("Privacy"), 11, this);
    connect(privacy, &PlainButton::clicked, this, [] { openLink(Account::privacyURL()); });
    links->addWidget(privacy);
    PlainButton* support = makeLink(QStringLiteral("Support"), 11, this);
    // Opened directly because openLink lets only web links through, and this is a mailto address.
    connect(support, &PlainButton::clicked, this,
            [] { QDesktopServices::openUrl(SettingsRules::supportMail()); });
    links->addWidget(support);
    links->addStretch(1);
    column->addLayout(links);

    // Advanced.
    auto* advancedSection = new QVBoxLayout;
    advancedSection->setSpacing(0);
    m_advancedToggle = new PlainButton(this);
    m_advancedToggle->setObjectName(QStringLiteral("advanced"));
    m_advancedToggle->setText(QStringLiteral("Advanced"));
    m_advancedToggle->setLabelFont(13);
    m_advancedToggle->setColour(Palette::text());
    m_advancedToggle->setPadding(QMargins(0, 2, 0, 2));
    // In a shown sheet, isVisible tells whether the section itself is unfolded, so no separate
    // flag is kept.
    connect(m_advancedToggle, &PlainButton::clicked, this,
            [this] { setAdvancedShown(!m_advanced->isVisible()); });
    advancedSection->addWidget(m_advancedToggle, 0, Qt::AlignLeading);
    m_advanced = new QWidget(this);
    auto* advanced = new QVBoxLayout(m_advanced);
    advanced->setContentsMargins(0, 8, 0, 0);
    advanced->setSpacing(6);
    advanced->addWidget(
        new TextLabel(QStringLiteral("Server"), 12, QFont::DemiBold, Palette::text(), m_advanced));
    m_serverField = new QLineEdit(m_advanced);
    m_serverField->setObjectName(QStringLiteral("server"));
    m_serverField->setAccessibleName(QStringLiteral("Server"));
    m_serverField->setFont(AppStyle::font(13));
    m_serverField->setPlaceholderText(Constants::defaultServiceAddress);
    // setText does not emit textEdited, so filling the field here or in onDismissed is not taken
    // for an edit and leaves nothing to commit.
    m_serverField->setText(ServerAddressEdit::stored());
    connect(m_serverField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_server.edit(text);
        // The account page lives on the service being typed.
        showAccount();
    });
    // Qt emits this on Return as well as on loss of focus; a second commit without new edits does
    // nothing.
    connect(m_serverField, &QLineEdit::editingFinished, this, [this] { m_server.commit(); });
    advanced->addWidget(m_serverField);
    advanced->addWidget(
        new TextLabel(QStringLiteral("For development only. Leave empty to use the Kestrova server."), 11,
                      QFont::Normal, Palette::textSecondary(), m_advanced));
    advancedSection->addWidget(m_advanced);
    column->addLayout(advancedSection);
    // Needs the toggle, the section and the sheet's layout, so it comes after all three are in
    // place.
    setAdvancedShown(false);

    // A hidden sheet that is kept for reuse only updates its texts; close is for one on screen.
    connect(&m_account, &Account::emailChanged, this, [this] {
        showAccount();
        // Signed out, here or anywhere else: nothing here is the user's any more.
        if (m_account.email().isEmpty() && isVisible())
            close();
    });
    connect(&m_session, &SessionModel::isRunningChanged, this, &SettingsView::showRunning);
    connect(this, &Sheet::dismissed, this, &SettingsView::onDismissed);
    // The first fill, done last because these two methods touch widgets from several sections, and
    // their pointers are not set until the code above has run.
    showAccount();
    showRunning();
}

// The sheet is always as tall as what it shows.
void SettingsView::showAccount() {
    const QString email = m_account.email();
    m_accountText->setText(SettingsRules::accountText(email));
    // Uses the same rule as the click handler, so the link shows only when there is a page to
    // open. While the address is being typed it can come and go with each key.
    m_dataLink->setVisible(SettingsRules::dataLink(email, m_account.dashboardURL()).has_value());
    fitHeight();
}

void SettingsView::showRunning() {
    // The address is locked along with "Sign out", since committing another one makes the account
    // decide again who is signed in.
    const bool free = !m_session.isRunning();
    m_signOut->setEnabled(free);
    m_serverField->setEnabled(free);
    // A greyed button alone leaves the user guessing.
    m_signOutNote->setVisible(!free);
    fitHeight();
}

void SettingsView::fitToWindow() {
    const QWidget* window = parentWidget();
    // Beside a window 380 wide the sheet is 380, beside one 900 wide it is 460, and without a
    // parent it is 460 too.
    setFixedWidth(SettingsRules::sheetWidth(window ? std::optional(window->width()) : std::nullopt));
}

void SettingsView::setVisible(bool visible) {
    // The window may have been resized since the sheet was made; sized before it is placed.
    if (visible && !isVisible()) {
        // Width first, as fitHeight measures at it. A call on a sheet already visible skips both
        // steps.
        fitToWindow();
        fitHeight();
    }
    Sheet::setVisible(visible);
}

// Only the widget's visibility and the arrow change, so text typed in the address field survives
// folding.
void SettingsView::setAdvancedShown(bool shown) {
    m_advanced->setVisible(shown);
    m_advancedToggle->setSymbol(shown ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    fitHeight();
}

void SettingsView::fitHeight() {
    // Without a layout there is nothing to measure, and the current size stays.
    QLayout* column = layout();
    if (!column)
        return;
    // A section shown or hidden leaves the sizes its own layout measured before: the whole
    // column measures again now, not on the next turn, which would lay the new content out
    // in the old height first (adjustSize asks the stale sizes, and measures the wrapped
    // texts at the column's own width instead of the sheet's).
    column->activate();
    // Wrapped texts make the height depend on the width, so the layout is asked for its height at
    // the sheet's actual width; the plain size hint serves only when nothing in the column wraps.
    const int height =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalSizeHint().height();
    // The layout's minimum wins when it is larger: a measured 410 with a minimum of 430 gives 430.
    resize(width(), std::max(height, column->totalMinimumSize().height()));
}

void SettingsView::onDismissed() {
    // Covers a sheet dismissed while the address field still has unsaved focus changes pending,
    // when editingFinished may not have come. If it has, this does nothing.
    m_server.commit();
    setAdvancedShown(false);
    // Each edit was stored as typed, so this shows the last typed address, or a value stored from
    // elsewhere since.
    m_serverField->setText(ServerAddressEdit::stored());
}

// QLineEdit passes Return on to its parent after emitting editingFinished, so an address just
// typed is committed before the sheet closes. The keypad's Enter carries KeypadModifier, which is
// masked out to let it count as plain; Shift+Return keeps its modifier and goes to the base class.
void SettingsView::keyPressEvent(QKeyEvent* event) {
    // Return is the sheet's default action, "Done", from the address field too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        m_done->click();
        return;
    }
    Sheet::keyPressEvent(event);
}

// Links that are not web links are dropped silently, whatever the account or the constants supply.
void SettingsView::openLink(const QUrl& url) {
    if (isWebLink(url))
        QDesktopServices::openUrl(url);
}
