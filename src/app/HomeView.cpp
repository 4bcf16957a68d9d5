#include "app/HomeView.h"

#include "app/HomeGate.h"
#include "app/HomeModel.h"
#include "app/LinkInbox.h"
#include "app/PermissionsView.h"
#include "app/SessionsPane.h"
#include "app/SignInView.h"
#include "app/TransparentTitleBar.h"
#include "engine/LanguageSupport.h"
#include "engine/SessionModel.h"
#include "panel/SettingsView.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "store/SessionStore.h"
#include "ui/Divider.h"
#include "ui/FillButton.h"
#include "ui/LogoMark.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Sheet.h"
#include "ui/TextLabel.h"
#include "wizard/NewSessionWizard.h"
#include "wizard/WizardDrafts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

// A command of the whole window, whatever has the focus in it.
QShortcut* shortcut(const QKeySequence& keys, QWidget* parent) {
    auto* made = new QShortcut(keys, parent);
    made->setContext(Qt::WindowShortcut);
    made->setAutoRepeat(false);
    return made;
}

// Outside text on a button: "&" shows as itself, never as a shortcut mark.
QString buttonText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

HomeView::HomeView(SessionModel& session, Windows& windows, QWidget* parent)
    : HomeView(session, windows, Account::shared(), SessionStore::shared(), LibraryStore::shared(),
               LinkInbox::shared(), parent) {}

HomeView::HomeView(SessionModel& session, Windows& windows, Account& account, SessionStore& store,
                   LibraryStore& library, LinkInbox& links, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_windows(windows)
    , m_account(account)
    , m_store(store)
    , m_library(library)
    , m_links(links)
    , m_model(new HomeModel(session, windows, store, library, this))
    , m_gate(new HomeGate(account, this))
    , m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("home"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setAutoFillBackground(true);
    resize(960, 640);
    setMinimumSize(720, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    connect(&m_account, &Account::emailChanged, this, &HomeView::followEmail);
    connect(m_gate, &HomeGate::changed, this, &HomeView::applyGate);
    connect(m_model, &HomeModel::selectionChanged, this, &HomeView::showSelection);
    connect(m_model, &HomeModel::permissionsWanted, this, [this] { present(SheetKind::permissions); });
    connect(m_model, &HomeModel::wizardWanted, this, [this] { present(SheetKind::wizard); });
    connect(m_model, &HomeModel::freshWizardWanted, this, &HomeView::openFreshWizard);
    connect(&m_links, &LinkInbox::linkArrived, this, &HomeView::takeLink);
    connect(&m_session, &SessionModel::isStoppingChanged, this, &HomeView::showSaving);
    // The last words of a stopped session may still come in while it is being saved.
    connect(&m_session, &SessionModel::segmentsChanged, this, [this] {
        if (m_session.isStopping())
            showSaving();
    });
    applyGate();
}

HomeView::~HomeView() {
    m_model->disappear();
    // A sheet watches its window: it goes before the window starts taking itself apart.
    delete m_sheet.data();
    // The content goes first, while the model its controls report to still exists.
    QWidget* pages = m_pages;
    m_pages = nullptr;
    m_pane = nullptr;
    delete pages;
}

QCoro::Task<bool> HomeView::startSession(SessionSetup setup) {
    return m_model->startSession(std::move(setup));
}

bool HomeView::isSignedInShown() const {
    return m_signedInShown;
}

Sheet* HomeView::sheet() const {
    return m_sheet;
}

SignInView* HomeView::signInView() const {
    return m_signIn;
}

std::optional<HomeView::SheetKind> HomeView::sheetKind() const {
    if (!m_sheet)
        return std::nullopt;
    return m_sheetKind;
}

// ---- the window and the gate ----

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A restore from minimised is no opening.
    if (event->spontaneous() || m_windowOpen)
        return;
    m_windowOpen = true;
    // Sheets and the refresh start once the window is up, not inside its own show.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_windowOpen)
                applyGate();
        },
        Qt::QueuedConnection);
}

void HomeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising is no closing.
    if (event->spontaneous() || !m_windowOpen)
        return;
    m_windowOpen = false;
    closeSheet();
    m_signedInShown = false;
    m_model->disappear();
}

void HomeView::applyGate() {
    switch (m_gate->screen()) {
    case HomeGate::Screen::none:
        setContent(nullptr);
        break;
    case HomeGate::Screen::signIn:
        showSignIn();
        break;
    case HomeGate::Screen::signedIn:
        showSignedIn();
        break;
    }
}

void HomeView::followEmail() {
    if (m_account.isRestoring())
        return;
    if (m_account.isSignedIn() && m_content) {
        // Another account while the content is shown.
        updateAccountButton();
        m_model->accountChanged();
        return;
    }
    applyGate();
}

void HomeView::showSignIn() {
    if (m_signIn)
        return;
    closeSheet();
    m_signedInShown = false;
    m_model->disappear();
    auto* signIn = new SignInView(m_account);
    connect(signIn, &SignInView::settingsRequested, this, [this] { present(SheetKind::settings); });
    setContent(signIn);
    m_signIn = signIn;
    signIn->focusField();
}

void HomeView::showSignedIn() {
    if (!m_content) {
        // The old page and its parts go before the new parts are made.
        setContent(nullptr);
        setContent(buildSignedIn());
    }
    if (m_windowOpen && !m_signedInShown) {
        m_signedInShown = true;
        m_model->appear();
        takeLink();
    }
}

void HomeView::setContent(QWidget* content) {
    if (!m_pages)
        return;
    if (m_signIn) {
        // The frame comes back before the sign-in screen goes, while the window is whole.
        m_signIn->titleBar().release();
        m_signIn = nullptr;
    }
    if (QWidget* old = m_pages->currentWidget()) {
        m_pages->removeWidget(old);
        old->hide();
        old->deleteLater();
        if (old == m_content) {
            m_content = nullptr;
            m_accountButton = nullptr;
            m_pane = nullptr;
        }
    }
    if (!content)
        return;
    m_pages->addWidget(content);
    m_pages->setCurrentWidget(content);
    if (!qobject_cast<SignInView*>(content))
        m_content = content;
}

// ---- the signed-in content ----

QWidget* HomeView::buildSignedIn() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("signedIn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 6, 12, 6);
    toolbar->addStretch();
    m_accountButton = new PlainButton;
    m_accountButton->setObjectName(QStringLiteral("account"));
    m_accountButton->setHelpText(QStringLiteral("Account and settings"));
    m_accountButton->setColour(Palette::text());
    m_accountButton->setSymbolSize(16);
    connect(m_accountButton, &QAbstractButton::clicked, this, [this] { present(SheetKind::settings); });
    toolbar->addWidget(m_accountButton);
    column->addLayout(toolbar);
    column->addWidget(new Divider);

    auto* header = new QWidget;
    auto* buttonBox = new QVBoxLayout(header);
    buttonBox->setContentsMargins(12, 12, 12, 12);
    auto* newSession = new FillButton(QStringLiteral("New session"));
    newSession->setObjectName(QStringLiteral("newSession"));
    newSession->setSymbol(QStringLiteral("plus"));
    newSession->setCornerRadius(8);
    newSession->setMinimumHeight(32);
    newSession->setToolTip(QStringLiteral("New session (Ctrl+N)"));
    connect(newSession, &QAbstractButton::clicked, this, [this] { present(SheetKind::wizard); });
    buttonBox->addWidget(newSession);

    m_pane = new SessionsPane(m_store);
    m_pane->setSidebarHeader(header);
    m_pane->setWelcome(buildWelcome());
    connect(m_pane, &SessionsPane::selectionChanged, this, [this](const QUuid& id) {
        m_model->setSelection(id.isNull() ? std::nullopt : std::optional(id));
    });
    column->addWidget(m_pane, 1);

    // From anywhere in the window, whatever has the focus: right after a sign-in, and on a first
    // run with an empty list, nothing inside the content has it yet. They go with the content
    // (the sign-in screen has its own Ctrl+,).
    auto* newShortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), content);
    connect(newShortcut, &QShortcut::activated, this, [this] { present(SheetKind::wizard); });
    auto* settings = shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), content);
    connect(settings, &QShortcut::activated, this, [this] { present(SheetKind::settings); });
    updateAccountButton();
    showSaving();
    showSelection();
    return content;
}

QWidget* HomeView::buildWelcome() {
    auto* welcome = new QWidget;
    welcome->setObjectName(QStringLiteral("welcome"));
    auto* column = new QVBoxLayout(welcome);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(14);
    column->addStretch();
    column->addWidget(new LogoMark(44), 0, Qt::AlignHCenter);
    auto* title =
        new TextLabel(QStringLiteral("Ready for your next interview?"), 20, QFont::DemiBold, Palette::text());
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* detail =
        new TextLabel(QStringLiteral("Set up a session with the role, your resume and how you want answers "
                                     "written.\nThen Kestrova listens and suggests answers as questions are "
                                     "asked."),
                      13, QFont::Normal, Palette::textSecondary());
    detail->setAlignment(Qt::AlignHCenter);
    column->addWidget(detail);
    auto* start = new FillButton(QStringLiteral("New session"));
    start->setObjectName(QStringLiteral("welcomeNewSession"));
    start->setMinimumHeight(40);
    start->setLabelFont(14, QFont::DemiBold);
    start->setToolTip(QStringLiteral("New session (Return)"));
    connect(start, &QAbstractButton::clicked, this, [this] { present(SheetKind::wizard); });
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch();
    // The welcome panel's button is the window's default.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* returnKey = shortcut(keys, welcome);
        connect(returnKey, &QShortcut::activated, this, [this, welcome] {
            if (welcome->isVisible())
                present(SheetKind::wizard);
        });
    }
    return welcome;
}

void HomeView::updateAccountButton() {
    if (!m_accountButton)
        return;
    const bool signedIn = m_account.isSignedIn();
    m_accountButton->setText(signedIn ? buttonText(m_account.email()) : QStringLiteral("Not signed in"));
    m_accountButton->setSymbol(signedIn ? QStringLiteral("person.crop.circle")
                                        : QStringLiteral("person.crop.circle.badge.exclamationmark"));
}

void HomeView::showSelection() {
    if (m_pane)
        m_pane->select(m_model->selection().value_or(QUuid()));
}

void HomeView::showSaving() {
    if (!m_pane)
        return;
    const std::optional<SavedSession> saving = m_session.sessionBeingSaved();
    m_pane->setSaving(saving ? std::optional(SessionSummary::unwritten(*saving)) : std::nullopt);
}

// ---- sheets ----

void HomeView::present(SheetKind kind) {
    if (m_sheet) {
        // Best effort: a window manager may keep it behind; then it asks for attention.
        m_sheet->raise();
        m_sheet->activateWindow();
        if (!m_sheet->isActiveWindow())
            QApplication::alert(m_sheet);
        return;
    }
    // Everything but the settings belongs to the signed-in content.
    if (kind != SheetKind::settings && !m_signedInShown)
        return;
    Sheet* sheet = makeSheet(kind);
    m_sheet = sheet;
    m_sheetKind = kind;
    connect(sheet, &Sheet::dismissed, this, [this, sheet, kind] {
        sheet->deleteLater();
        if (m_sheet == sheet)
            m_sheet = nullptr;
        onSheetDismissed(kind);
    });
    sheet->present();
}

Sheet* HomeView::makeSheet(SheetKind kind) {
    if (kind == SheetKind::permissions)
        return new PermissionsView(m_session.platform(), this);
    if (kind == SheetKind::wizard) {
        auto* sheet = new Sheet(this);
        sheet->setObjectName(QStringLiteral("wizard"));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new NewSessionWizard(
            m_session, LanguageSupport::shared(), m_account, m_library,
            [this](SessionSetup setup) { return startSession(std::move(setup)); }, sheet));
        sheet->resize(sheet->sizeHint());
        return sheet;
    }
    return new SettingsView(m_account, m_session, this);
}

void HomeView::closeSheet() {
    if (!m_sheet)
        return;
    m_closingSheet = true;
    m_sheet->close();
    m_closingSheet = false;
}

void HomeView::onSheetDismissed(SheetKind kind) {
    const bool draftWaits = std::exchange(m_draftWaits, false);
    if (m_closingSheet || !m_signedInShown)
        return;
    // An unfinished wizard reopens once the permissions are dealt with, and a draft a link
    // stored behind another sheet opens once that sheet is done; on the next turn, when the
    // closing sheet has gone.
    if ((kind == SheetKind::permissions || draftWaits) && WizardDrafts::hasDraft())
        QMetaObject::invokeMethod(
            this, [this] { present(SheetKind::wizard); }, Qt::QueuedConnection);
}

void HomeView::openFreshWizard() {
    if (m_sheet && m_sheetKind != SheetKind::wizard) {
        // The sheet in front is the user's business first; the draft opens when it closes.
        m_draftWaits = true;
        m_sheet->raise();
        return;
    }
    // The open wizard closes without its Cancel (the new draft stays), and a fresh one reads
    // the draft on the next turn.
    closeSheet();
    QMetaObject::invokeMethod(
        this, [this] { present(SheetKind::wizard); }, Qt::QueuedConnection);
}

void HomeView::takeLink() {
    if (!m_signedInShown || !m_links.hasLink())
        return;
    if (const std::optional<QString> link = m_links.take())
        m_model->openLink(*link);
}
