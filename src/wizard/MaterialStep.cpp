/*
 * Shows a role's workspace as a card of rows, with a session note below it. load starts a numbered
 * fetch for the setup's current role; fetch stores either a summary or an error, unless a newer
 * load has begun meanwhile. showState then picks the loading card, the error or the summary from
 * those members. Typing in the note goes into the setup, and the setup's changed signal brings
 * note and role back to the widgets.
 */
#include "wizard/MaterialStep.h"

#include "model/Error.h"
#include "model/ValueText.h"
#include "platform/Detach.h"
#include "platform/WebLink.h"
#include "service/Account.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/RevealInScroll.h"
#include "ui/TextLabel.h"
#include "wizard/BigTextEditor.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Throws on bad syntax, which fetch reports like any other failure. Only the syntax is checked
// here: "[]" passes as an array, and the shape is left to MaterialSummary::fromWorkspace.
QJsonValue parseReply(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonError(QStringLiteral("The service's reply is not valid JSON."));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// The rows every summary has, whatever the role holds.
const QStringList kAlwaysShown{QStringLiteral("Background"), QStringLiteral("Answer bank"),
                               QStringLiteral("Stories"), QStringLiteral("Your ratings")};

// A row of the summary card. symbol: what stands before the title, made for the row (a
// symbol of the row's, or a spinner while the summary loads).
QWidget* summaryRow(QWidget* symbol, const QString& titleText, TextLabel* detail) {
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(12, 9, 12, 9);
    line->setSpacing(10);
    // Each row is a widget of its own, so the fixed sizes of symbol and title are what line the
    // columns up from row to row.
    symbol->setFixedSize(14, 16);
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* title = new TextLabel(titleText, 13, QFont::DemiBold, Palette::text());
    title->setFixedWidth(150);
    line->addWidget(title, 0, Qt::AlignTop);
    detail->setMaxLines(2);
    line->addWidget(detail, 1, Qt::AlignTop);
    return widget;
}

QWidget* summaryRow(const MaterialSummary::Row& row) {
    auto* symbol = new QLabel;
    // Drawn for the label's pixel ratio, so the symbol stays sharp on high-density screens.
    symbol->setPixmap(Icons::pixmap(row.symbol, 12, row.colour, symbol->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    return summaryRow(symbol, row.title,
                      new TextLabel(row.detail, 12, QFont::Normal, Palette::textSecondary()));
}

} // namespace

MaterialStep::MaterialStep(WizardSetup& setup, Account& account, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_account(account)
    , m_intro(new StepIntro(QString(), QString()))
    , m_card(new Card)
    , m_rows(new QVBoxLayout(m_card))
    , m_errorLabel(new TextLabel(QString(), 12, QFont::Normal, Palette::rose()))
    , m_loadingCard(new Card)
    , m_loading(new BusySpinner(14))
    , m_linkRow(new QWidget)
    , m_link(new PlainButton)
    , m_addNote(new PlainButton)
    , m_noteCaption(new TextLabel(
          QStringLiteral(
              "Note for this session only: who's on the panel, something you read about them yesterday."),
          12, QFont::Normal, Palette::textSecondary()))
    , m_note(new BigTextEditor(90)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_intro);

    m_card->setCornerRadius(10);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(m_card);
    column->addWidget(m_errorLabel);
    // While the summary loads, the card stands in its place with the rows every summary has,
    // each detail as tall as a summary's can be, so the page hardly moves when it arrives.
    m_loadingCard->setObjectName(QStringLiteral("materialLoading"));
    m_loadingCard->setCornerRadius(10);
    auto* loadingRows = new QVBoxLayout(m_loadingCard);
    loadingRows->setContentsMargins(0, 0, 0, 0);
    loadingRows->setSpacing(0);
    for (const QString& title : kAlwaysShown) {
        const bool first = title == kAlwaysShown.first();
        if (!first)
            loadingRows->addWidget(new Divider);
        auto* detail = new TextLabel(first ? QStringLiteral("Reading this role's material…") : QString(), 12,
                                     QFont::Normal, Palette::textSecondary());
        // Two lines is the most summaryRow lets a detail have. Rounded up so the second line is
        // not clipped: a line spacing of 15.2 gives 30.4, hence 31.
        detail->setMinimumHeight(int(std::ceil(2 * QFontMetricsF(detail->font()).lineSpacing())));
        detail->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // Only the first row has the spinner; the others get an empty widget that keeps the symbol
        // column's width.
        QWidget* symbol = first ? static_cast<QWidget*>(m_loading) : new QWidget;
        loadingRows->addWidget(summaryRow(symbol, title, detail));
    }
    column->addWidget(m_loadingCard);

    auto* links = new QHBoxLayout(m_linkRow);
    links->setContentsMargins(0, 0, 0, 0);
    m_link->setText(QStringLiteral("Edit on the dashboard"));
    m_link->setSymbol(QStringLiteral("arrow.up.right.square"));
    m_link->setLabelFont(12);
    m_link->setColour(Palette::accent());
    m_link->setPadding(QMargins(0, 2, 0, 2));
    links->addWidget(m_link);
    links->addStretch();
    m_addNote->setText(QStringLiteral("Add a note for this session only"));
    m_addNote->setSymbol(QStringLiteral("plus"));
    m_addNote->setLabelFont(12);
    m_addNote->setColour(Palette::accentSoft());
    m_addNote->setPadding(QMargins(0, 2, 0, 2));
    links->addWidget(m_addNote);
    column->addWidget(m_linkRow);

    column->addWidget(m_noteCaption);
    QPlainTextEdit* noteEditor = m_note->editor();
    QFont noteFont = noteEditor->font();
    noteFont.setPixelSize(13);
    noteEditor->setFont(noteFont);
    m_note->layout()->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_note);
    column->addStretch();

    connect(m_link, &PlainButton::clicked, this, [this] {
        // Worked out at the click, so it follows the current role and server; without an address,
        // or with one that is no web link, the click does nothing.
        const std::optional<QUrl> url = MaterialSummary::dashboardURL(m_roleId, m_account.serverURL());
        if (url && isWebLink(*url))
            QDesktopServices::openUrl(*url);
    });
    connect(m_addNote, &PlainButton::clicked, this, [this] {
        // Not reset when the role changes, so a note field opened by hand stays open while it is
        // still empty.
        m_noteAsked = true;
        // The field must be visible before it is focused and scrolled to; until now it was hidden.
        showNote();
        m_note->editor()->setFocus();
        RevealInScroll::later(*m_note);
    });
    connect(m_note, &BigTextEditor::textEdited, this, [this](const QString& text) {
        m_setup.edit([&text](SessionSetup& s) { s.extraContext = text; });
    });
    connect(&m_setup, &WizardSetup::changed, this, [this] {
        m_note->setText(m_setup.value().extraContext);
        // m_roleId is the role of the last load, so other changes of the setup refresh only the
        // note and leave the summary as it is.
        if (m_setup.value().roleId != m_roleId)
            load();
        else
            showNote();
    });

    // The connection above reports later changes only; the first values are taken by hand.
    m_note->setText(m_setup.value().extraContext);
    load();
}

// Starts over for the setup's present role. The generation goes up even without a role, so a fetch
// still running for the former one drops its reply: if fetch 1 is under way when the role is
// cleared, m_generation becomes 2 and 1 no longer matches.
void MaterialStep::load() {
    m_roleId = m_setup.value().roleId;
    const quint64 generation = ++m_generation;
    if (m_roleId) {
        // Both have to be empty, as a role with neither a summary nor an error is what showState
        // takes for loading. Without a role they may keep old values, which showState hides.
        m_summary.reset();
        m_error.reset();
        detach(this, fetch(generation, *m_roleId));
    }
    showState();
}

// The step may be deleted during any co_await, so after the first one the body uses only locals
// and arguments until self has been checked. roleId is passed by value for the same reason: a
// reference to the member could change or dangle during the wait.
QCoro::Task<void> MaterialStep::fetch(quint64 generation, QUuid roleId) {
    QPointer<MaterialStep> self(this);
    // Fetched from the member before the first wait, since the step may be gone after it; the
    // account must outlive the request.
    Account& account = m_account;
    std::optional<MaterialSummary> summary;
    std::optional<QString> error;
    try {
        const QString path = QStringLiteral("api/roles/") + uuidLower(roleId) + QStringLiteral("/workspace");
        ServiceRequest request = co_await account.authorizedRequest(path, "GET");
        const QByteArray reply = co_await account.send(std::move(request));
        summary = MaterialSummary::fromWorkspace(parseReply(reply));
    } catch (...) {
        // Failures of the request, the JSON and the summary's checks all end here as text. It goes
        // into a local only, so the test below can still drop the error of an outdated request.
        error = QStringLiteral("Couldn't load this role's material: ") + describe(std::current_exception());
    }
    // self is tested first, because m_generation belongs to the step and must not be read once
    // that is gone.
    if (!self || generation != m_generation)
        co_return;
    // Just one of the two holds a value here: summary is assigned last in the try block, so it is
    // still empty if anything there threw.
    m_summary = summary;
    m_error = error;
    showState();
}

// Derives what is visible from m_roleId, m_summary and m_error, so it can run after any change of
// them. With a role, one of three shows: the card if there is a summary, the error if there is
// only that, the loading card if there is neither. Without a role all three are hidden and the
// note is what remains.
void MaterialStep::showState() {
    if (!m_roleId) {
        m_intro->setTitle(QStringLiteral("Anything for this session?"));
        m_intro->setDetail(
            QStringLiteral("Optional: who's on the panel, what you learned about them, points to bring "
                           "up or avoid. Only used for this session."));
        // Without a role the note is the page's main content, so it gets more room than the 90
        // pixels it has beneath a summary.
        m_note->setFixedHeight(240);
    } else {
        m_intro->setTitle(QStringLiteral("What answers will use"));
        m_intro->setDetail(
            QStringLiteral("From this role's Material and Stories on the dashboard. Check it's there "
                           "and current; edit it on the dashboard."));
        m_note->setFixedHeight(90);
    }
    showSummary();
    m_card->setVisible(m_roleId && m_summary);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_roleId && !m_summary && m_error);
    m_loadingCard->setVisible(m_roleId && !m_summary && !m_error);
    m_linkRow->setVisible(m_roleId.has_value());
    // The link needs a server address besides the role, so the row may show the note button
    // without it.
    m_link->setVisible(MaterialSummary::dashboardURL(m_roleId, m_account.serverURL()).has_value());
    showNote();
}

void MaterialStep::showSummary() {
    // takeAt hands over the layout item but leaves its widget a child of the card. Both are
    // deleted here, or each showState would leave the old rows behind the new ones.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_summary)
        return;
    const QList<MaterialSummary::Row> rows = m_summary->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            m_rows->addWidget(new Divider);
        m_rows->addWidget(summaryRow(rows.at(i)));
    }
}

// The field shows without a role, after the button was pressed, or when there is a note. With a
// role, the button and the field exclude each other: a setup that already holds a note shows the
// field at once, with its caption and no button.
void MaterialStep::showNote() {
    const bool hasNote = !m_setup.value().extraContext.isEmpty();
    const bool shown = !m_roleId || m_noteAsked || hasNote;
    m_noteCaption->setVisible(m_roleId && shown);
    m_note->setVisible(shown);
    m_addNote->setVisible(m_roleId && !m_noteAsked && !hasNote);
}
