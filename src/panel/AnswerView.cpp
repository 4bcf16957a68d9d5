/*
 * Builds every page of the answer tab once and afterwards only fills and switches them. An outer
 * stack chooses between the empty form and the scrolling suggestion form; inside the latter, an
 * inner stack chooses the error, the lines or the writing notice. Changes in the coach or the
 * session lead to refresh, which reads the state afresh and lets AnswerViewState pick the body.
 * New transcript segments take the shorter path through refreshHeard, which matters only while
 * there is no suggestion.
 */
#include "panel/AnswerView.h"

#include "engine/Coach.h"
#include "engine/PrompterText.h"
#include "engine/SessionModel.h"
#include "panel/AnswerViewState.h"
#include "panel/PrompterLines.h"
#include "panel/RatingRow.h"
#include "ui/AppStyle.h"
#include "ui/BusySpinner.h"
#include "ui/FillButton.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/PrompterLine.h"
#include "ui/SlimScrollBar.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

// The coach is taken from the session and both are held by reference, so the session must outlive
// the view.
AnswerView::AnswerView(SessionModel& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_coach(session.coach()) {
    m_forms = new QStackedLayout(this);

    // Without a suggestion: the hint, and what the interviewers said last.
    m_emptyForm = new QWidget(this);
    auto* empty = new QVBoxLayout(m_emptyForm);
    empty->setContentsMargins(14, 14, 14, 14);
    empty->setSpacing(8);
    m_hint = new TextLabel(QString(), 15, QFont::Normal, Palette::textSecondary(), m_emptyForm);
    m_hint->setObjectName(QStringLiteral("answerHint"));
    empty->addWidget(m_hint);
    m_heard = new TextLabel(QString(), 13, QFont::Normal, Palette::withOpacity(Palette::textSecondary(), 0.7),
                            m_emptyForm);
    m_heard->setObjectName(QStringLiteral("lastHeard"));
    m_heard->setMaxLines(3);
    empty->addWidget(m_heard);
    empty->addStretch(1);
    m_forms->addWidget(m_emptyForm);

    // With a suggestion: the header row, then the body. The question takes every line it
    // needs; where the panel is too short for it and the answer, the whole form scrolls.
    m_suggestionScroll = new QScrollArea(this);
    m_suggestionScroll->setObjectName(QStringLiteral("answerScroll"));
    m_suggestionScroll->setFrameShape(QFrame::NoFrame);
    m_suggestionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form takes the viewport's width, so long text wraps instead of running under the
    // switched-off horizontal bar. It grows past the viewport's height only when its content needs
    // that.
    m_suggestionScroll->setWidgetResizable(true);
    SlimScrollBar::apply(*m_suggestionScroll);
    m_suggestionScroll->viewport()->setAutoFillBackground(false);
    m_suggestionForm = new QWidget;
    m_suggestionForm->setAutoFillBackground(false);
    auto* form = new QVBoxLayout(m_suggestionForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(6);
    m_question = new TextLabel(QString(), m_suggestionForm);
    m_question->setObjectName(QStringLiteral("answerQuestion"));
    m_question->setSelectable(true);
    // The question takes the width the spinner and the button leave. Aligning all three to the top
    // keeps those two beside the first line of a long question.
    header->addWidget(m_question, 1, Qt::AlignTop);
    header->addSpacing(4);
    m_spinner = new BusySpinner(12, m_suggestionForm);
    header->addWidget(m_spinner, 0, Qt::AlignTop);
    m_hide = new PlainButton(QStringLiteral("xmark"), QStringLiteral("Hide answer"), m_suggestionForm);
    m_hide->setLabelFont(10, QFont::DemiBold);
    m_hide->setPadding(QMargins(2, 2, 2, 2));
    // Only the coach is reset here; the view returns to the empty form through refresh, once it
    // finds no suggestion.
    connect(m_hide, &PlainButton::clicked, this, [this] { m_coach.reset(); });
    header->addWidget(m_hide, 0, Qt::AlignTop);
    form->addLayout(header);

    m_body = new QStackedWidget(m_suggestionForm);
    // The stretch gives the body all the height the header leaves, so a short answer still fills
    // the panel.
    form->addWidget(m_body, 1);

    m_errorPage = new QWidget(m_body);
    auto* errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->setContentsMargins(14, 0, 14, 0);
    errorColumn->setSpacing(8);
    m_error = new TextLabel(QString(), 13, QFont::Normal, Palette::rose(), m_errorPage);
    m_error->setObjectName(QStringLiteral("answerError"));
    m_error->setSelectable(true);
    errorColumn->addWidget(m_error);
    m_openSettings =
        new FillButton(QStringLiteral("Open Settings"), FillButton::Variant::secondary, m_errorPage);
    m_openSettings->setLabelFont(12);
    m_openSettings->setMinimumHeight(26);
    m_openSettings->setCornerRadius(6);
    connect(m_openSettings, &FillButton::clicked, this, &AnswerView::settingsRequested);
    errorColumn->addWidget(m_openSettings, 0, Qt::AlignLeading);
    errorColumn->addStretch(1);
    m_body->addWidget(m_errorPage);

    m_linesPage = new QWidget(m_body);
    auto* linesColumn = new QVBoxLayout(m_linesPage);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(0);
    m_lines = new PrompterLines(m_linesPage);
    m_lines->setObjectName(QStringLiteral("prompterLines"));
    linesColumn->addWidget(m_lines, 1);
    // The row works with the coach itself; refresh only has to tell it whether the answer is still
    // streaming.
    m_rating = new RatingRow(m_coach, m_linesPage);
    m_rating->setObjectName(QStringLiteral("ratingRow"));
    linesColumn->addWidget(m_rating);
    m_body->addWidget(m_linesPage);

    m_writingPage = new QWidget(m_body);
    auto* writingColumn = new QVBoxLayout(m_writingPage);
    writingColumn->setContentsMargins(14, 0, 14, 0);
    // No pointer is kept to this label because its text does not change.
    writingColumn->addWidget(new TextLabel(QStringLiteral("Writing your answer…"), 19, QFont::Normal,
                                           Palette::textSecondary(), m_writingPage));
    writingColumn->addStretch(1);
    m_body->addWidget(m_writingPage);

    // The form was created without a parent; from here the scroll area owns it.
    m_suggestionScroll->setWidget(m_suggestionForm);
    m_forms->addWidget(m_suggestionScroll);

    // Each of these signals alters something refresh shows: the answer, the text size, the
    // highlighted line, the question's style or the empty form's hint. As refresh reads everything
    // again, the order in which they arrive does not matter.
    connect(&m_coach, &Coach::suggestionChanged, this, &AnswerView::refresh);
    connect(&m_coach, &Coach::setupChanged, this, &AnswerView::refresh);
    connect(&m_coach, &Coach::currentLineChanged, this, &AnswerView::refresh);
    connect(&m_session, &SessionModel::isMockChanged, this, &AnswerView::refresh);
    connect(&m_session, &SessionModel::isRunningChanged, this, &AnswerView::refresh);
    // Segments change while people speak, so they are kept away from refresh, which would lay out
    // the answer's lines again each time.
    connect(&m_session, &SessionModel::segmentsChanged, this, &AnswerView::refreshHeard);
    refresh();
}

// Works from one copy of the suggestion, so the question, the body and the spinner all describe
// the same state. Safe to call at any time after construction, with or without a suggestion.
void AnswerView::refresh() {
    const std::optional<Coach::Suggestion> suggestion = m_coach.suggestion();
    const AnswerViewState::Body body = AnswerViewState::body(suggestion);
    // The empty form needs both of its texts brought up to date, since refreshHeard does nothing
    // while a suggestion exists.
    if (!suggestion) {
        m_hint->setText(AnswerViewState::hint(m_session.isRunning()));
        refreshHeard();
        m_forms->setCurrentWidget(m_emptyForm);
        return;
    }

    m_question->setText(suggestion->question);
    // Restyled only when the kind of session changes, not at every word.
    const bool mock = m_session.isMock();
    const QFont questionFont = mock ? AppStyle::font(14, QFont::DemiBold) : AppStyle::font(12);
    // Font and colour both depend on the mock flag alone and change together, so comparing the
    // font is enough to decide on both.
    if (m_question->font() != questionFont) {
        m_question->setFont(questionFont);
        m_question->setColour(mock ? Palette::text() : Palette::textSecondary());
    }
    // Follows streaming rather than the body, so the spinner shows before the first words as well
    // as while they arrive.
    m_spinner->setVisible(suggestion->isStreaming);

    switch (body) {
    case AnswerViewState::Body::error:
        m_error->setText(AnswerViewState::errorText(*suggestion));
        // The test is given the text on display rather than the suggestion's own error, which is
        // not set when an answer ended without words.
        m_openSettings->setVisible(AnswerViewState::offersSettings(AnswerViewState::errorText(*suggestion)));
        m_body->setCurrentWidget(m_errorPage);
        break;
    case AnswerViewState::Body::lines:
        // The whole text is split into lines again on each refresh. The highlighted line and the
        // text size travel in the same call, which is how currentLineChanged and setupChanged take
        // effect.
        m_lines->setLines(prompterLines(suggestion->text).lines, m_coach.highlightedLine(),
                          prompterTextSize(m_coach.setup().textSize));
        m_lines->setOpacity(AnswerViewState::linesOpacity(*suggestion));
        m_rating->setStreaming(suggestion->isStreaming);
        m_body->setCurrentWidget(m_linesPage);
        break;
    case AnswerViewState::Body::writing:
    // A missing suggestion has already returned above; the case is listed so that the switch names
    // every body.
    case AnswerViewState::Body::empty:
        m_body->setCurrentWidget(m_writingPage);
        break;
    }
    m_forms->setCurrentWidget(m_suggestionScroll);
}

// Skips the search while a suggestion covers the empty form; refresh calls this again when the
// suggestion goes, so the text catches up then.
void AnswerView::refreshHeard() {
    if (m_coach.suggestion())
        return;
    const std::optional<QString> heard = AnswerViewState::lastInterviewerText(m_session.segments());
    m_heard->setText(heard.value_or(QString()));
    // With nothing heard the label is hidden, so it takes no room in the column.
    m_heard->setVisible(heard.has_value());
}
