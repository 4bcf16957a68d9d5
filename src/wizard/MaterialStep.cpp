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
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QJsonValue parseReply(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonError(QStringLiteral("The service's reply is not valid JSON."));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

QWidget* summaryRow(const MaterialSummary::Row& row) {
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(12, 9, 12, 9);
    line->setSpacing(10);
    auto* symbol = new QLabel;
    symbol->setPixmap(Icons::pixmap(row.symbol, 12, row.colour, widget->devicePixelRatioF()));
    symbol->setFixedSize(14, 16);
    symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* title = new TextLabel(row.title, 13, QFont::DemiBold, Palette::text());
    title->setFixedWidth(150);
    line->addWidget(title, 0, Qt::AlignTop);
    auto* detail = new TextLabel(row.detail, 12, QFont::Normal, Palette::textSecondary());
    detail->setMaxLines(2);
    line->addWidget(detail, 1, Qt::AlignTop);
    return widget;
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
    column->addWidget(m_loading, 0, Qt::AlignLeading);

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
        const std::optional<QUrl> url = MaterialSummary::dashboardURL(m_roleId, m_account.serverURL());
        if (url && isWebLink(*url))
            QDesktopServices::openUrl(*url);
    });
    connect(m_addNote, &PlainButton::clicked, this, [this] {
        m_noteAsked = true;
        showNote();
        m_note->editor()->setFocus();
        RevealInScroll::later(*m_note);
    });
    connect(m_note, &BigTextEditor::textEdited, this, [this](const QString& text) {
        m_setup.edit([&text](SessionSetup& s) { s.extraContext = text; });
    });
    connect(&m_setup, &WizardSetup::changed, this, [this] {
        m_note->setText(m_setup.value().extraContext);
        if (m_setup.value().roleId != m_roleId)
            load();
        else
            showNote();
    });

    m_note->setText(m_setup.value().extraContext);
    load();
}

void MaterialStep::load() {
    m_roleId = m_setup.value().roleId;
    const quint64 generation = ++m_generation;
    if (m_roleId) {
        m_summary.reset();
        m_error.reset();
        detach(this, fetch(generation, *m_roleId));
    }
    showState();
}

QCoro::Task<void> MaterialStep::fetch(quint64 generation, QUuid roleId) {
    QPointer<MaterialStep> self(this);
    Account& account = m_account;
    std::optional<MaterialSummary> summary;
    std::optional<QString> error;
    try {
        const QString path = QStringLiteral("api/roles/") + uuidLower(roleId) + QStringLiteral("/workspace");
        ServiceRequest request = co_await account.authorizedRequest(path, "GET");
        const QByteArray reply = co_await account.send(std::move(request));
        summary = MaterialSummary::fromWorkspace(parseReply(reply));
    } catch (...) {
        error = QStringLiteral("Couldn't load this role's material: ") + describe(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    m_summary = summary;
    m_error = error;
    showState();
}

void MaterialStep::showState() {
    if (!m_roleId) {
        m_intro->setTitle(QStringLiteral("Anything for this session?"));
        m_intro->setDetail(
            QStringLiteral("Optional: who's on the panel, what you learned about them, points to bring "
                           "up or avoid. Only used for this session."));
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
    m_loading->setVisible(m_roleId && !m_summary && !m_error);
    m_linkRow->setVisible(m_roleId.has_value());
    m_link->setVisible(MaterialSummary::dashboardURL(m_roleId, m_account.serverURL()).has_value());
    showNote();
}

void MaterialStep::showSummary() {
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

void MaterialStep::showNote() {
    const bool hasNote = !m_setup.value().extraContext.isEmpty();
    const bool shown = !m_roleId || m_noteAsked || hasNote;
    m_noteCaption->setVisible(m_roleId && shown);
    m_note->setVisible(shown);
    m_addNote->setVisible(m_roleId && !m_noteAsked && !hasNote);
}
