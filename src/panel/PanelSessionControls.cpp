/*
 * Turns clicks and shortcuts into calls on the session and the coach, and redraws the buttons from
 * what those two publish. An action changes no button itself: the engine's change signals lead to
 * the show methods, which read the state again. Shortcuts belong to the whole widget and so work
 * past a hidden or disabled button, which is why the actions behind them check the state for
 * themselves.
 */
#include "panel/PanelSessionControls.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "panel/PanelTexts.h"
#include "platform/Detach.h"
#include "ui/FillButton.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// The keys of Next and "Answer now", written as the help texts name them.
const QString kPrimaryKeys = QStringLiteral("Ctrl+Enter");
} // namespace

PanelSessionControls::PanelSessionControls(SessionModel& session, Coach& coach, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_coach(coach) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    m_status = new TextLabel(QString(), 11, QFont::Normal, Palette::textSecondary());
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setMaxLines(2);
    column->addWidget(m_status);

    m_mockRow = new QWidget;
    auto* mockRow = new QHBoxLayout(m_mockRow);
    mockRow->setContentsMargins(0, 0, 0, 0);
    mockRow->setSpacing(6);
    m_repeat = new FillButton(PanelTexts::repeatLabel(false), FillButton::Variant::secondary);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    m_repeat->setSymbol(QStringLiteral("speaker.wave.2"));
    m_repeat->setLabelFont(12, QFont::Medium);
    m_repeat->setHelpText(QStringLiteral("Ask this question again"));
    m_next = new FillButton(QString(), FillButton::Variant::primary);
    m_next->setObjectName(QStringLiteral("next"));
    m_next->setHelpText(kPrimaryKeys);
    // Equal stretch and an expanding width share the row evenly, whatever the length of the
    // labels.
    for (FillButton* button : {m_repeat, m_next}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        mockRow->addWidget(button, 1);
    }
    column->addWidget(m_mockRow);

    m_answerNow = new FillButton(QStringLiteral("Answer now"), FillButton::Variant::primary);
    m_answerNow->setObjectName(QStringLiteral("answerNow"));
    m_answerNow->setSymbol(QStringLiteral("bolt.fill"));
    m_answerNow->setHelpText(
        QStringLiteral("Answer what the panel has said so far, without waiting (%1)").arg(kPrimaryKeys));
    column->addWidget(m_answerNow);

    auto* sessionRow = new QHBoxLayout;
    sessionRow->setSpacing(6);
    m_startStop = new FillButton;
    m_startStop->setObjectName(QStringLiteral("startStop"));
    m_startStop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_clear = new FillButton(QStringLiteral("Clear"), FillButton::Variant::secondary);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setLabelFont(12, QFont::Medium);
    // The size is fixed below, so padding would only take room from the label.
    m_clear->setPadding(QMargins());
    m_clear->setFixedSize(54, 34);
    m_keepOnTop = new FillButton(QStringLiteral("On top"), FillButton::Variant::toggle);
    m_keepOnTop->setObjectName(QStringLiteral("keepOnTop"));
    m_keepOnTop->setLabelFont(12, QFont::Medium);
    m_keepOnTop->setPadding(QMargins());
    m_keepOnTop->setFixedSize(60, 34);
    sessionRow->addWidget(m_startStop, 1);
    sessionRow->addWidget(m_clear);
    sessionRow->addWidget(m_keepOnTop);
    column->addLayout(sessionRow);

    connect(m_repeat, &FillButton::clicked, this, &PanelSessionControls::repeatQuestion);
    connect(m_next, &FillButton::clicked, this, &PanelSessionControls::nextQuestion);
    connect(m_answerNow, &FillButton::clicked, this, &PanelSessionControls::answerNow);
    connect(m_startStop, &FillButton::clicked, this, &PanelSessionControls::toggleSession);
    // Clear needs no check of its own here: the button is its only way in, and showClear disables
    // that when there is nothing to clear.
    connect(m_clear, &FillButton::clicked, &m_session, &SessionModel::clear);
    connect(m_keepOnTop, &FillButton::toggled, &m_session, &SessionModel::setKeepOnTop);

    // Qt tells the main Return key from the keypad's Enter, so each needs a shortcut of its own
    // for Ctrl+Enter to work on both.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &PanelSessionControls::pressPrimary);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), &PanelSessionControls::pressPrimary);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), &PanelSessionControls::toggleSession);

    m_status->setText(m_session.status());
    connect(&m_session, &SessionModel::statusChanged, this, [this] {
        m_status->setText(m_session.status());
        // A stop closes the panel before the event loop turns again (the home window takes
        // its place): painted now, the stop shows at once, with the Stop button given up.
        if (m_session.isStopping())
            repaint();
    });
    // These two decide which of the mock row and "Answer now" is visible. showRunning goes on to
    // refresh Start/Stop and the mock row, so the lists below leave these signals out.
    for (auto signal : {&SessionModel::isRunningChanged, &SessionModel::isMockChanged})
        connect(&m_session, signal, this, &PanelSessionControls::showRunning);
    for (auto signal : {&SessionModel::isStartingChanged, &SessionModel::isStoppingChanged})
        connect(&m_session, signal, this, &PanelSessionControls::showStartStop);
    // The label of Next depends on the place in the question list and on the follow-up state; the
    // coach's setup adds the number of questions and the follow-up setting, hence the connection
    // to setupChanged as well.
    for (auto signal : {&SessionModel::isPreparingFollowUpChanged, &SessionModel::isFollowUpChanged,
                        &SessionModel::questionIndexChanged})
        connect(&m_session, signal, this, &PanelSessionControls::showMockRow);
    connect(&m_coach, &Coach::setupChanged, this, &PanelSessionControls::showMockRow);
    // A follow-up in preparation holds back Repeat as well as Next, so its signal appears in both
    // lists.
    for (auto signal : {&SessionModel::isSpeakingQuestionChanged, &SessionModel::isPreparingFollowUpChanged})
        connect(&m_session, signal, this, &PanelSessionControls::showRepeat);
    connect(&m_session, &SessionModel::segmentsChanged, this, &PanelSessionControls::showClear);
    connect(&m_coach, &Coach::suggestionChanged, this, &PanelSessionControls::showClear);
    connect(&m_session, &SessionModel::keepOnTopChanged, this, &PanelSessionControls::showKeepOnTop);

    // Brings the buttons to the current state, as the signals report only later changes. Next was
    // made without a text and gets it here, through showRunning and showMockRow.
    showRunning();
    showRepeat();
    showClear();
    showKeepOnTop();
}

// The window context lets the keys work wherever the focus is in the panel's window. Auto-repeat
// is off so that holding Ctrl+Enter doesn't run through several questions, nor holding
// Ctrl+Shift+Space start and stop in turn.
QShortcut* PanelSessionControls::shortcut(const QKeySequence& keys, void (PanelSessionControls::*action)()) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, action);
    return shortcut;
}

// Serves both the button and Ctrl+Shift+Space; the shortcut still arrives while the button is
// disabled.
void PanelSessionControls::toggleSession() {
    // The engine would ignore it too; the button shows the same rule by being disabled.
    if (m_session.isStarting() || m_session.isStopping())
        return;
    detach(&m_session, m_session.toggle());
}

// The shortcut reaches this through pressPrimary even when the mock row is hidden or Next is
// disabled, so the conditions for both are checked again.
void PanelSessionControls::nextQuestion() {
    if (!m_session.isMock() || !m_session.isRunning() || m_session.isPreparingFollowUp())
        return;
    m_session.nextQuestion();
}

void PanelSessionControls::answerNow() {
    // A second press for the question already being answered is the coach's to ignore: it
    // knows which question its answer is for.
    if (m_session.isMock() || !m_session.isRunning())
        return;
    m_coach.answerNow();
}

// Does nothing without a current question, a case that showRepeat doesn't cover by disabling the
// button. A question being spoken is not started over.
void PanelSessionControls::repeatQuestion() {
    if (!m_session.isMock() || !m_session.isRunning() || m_session.currentQuestion().isEmpty())
        return;
    if (m_session.isSpeakingQuestion() || m_session.isPreparingFollowUp())
        return;
    m_session.speakQuestion(m_session.currentQuestion());
}

// Only the kind of session is decided here. With nothing running, both branches end in the
// callee's own check, so the key does nothing.
void PanelSessionControls::pressPrimary() {
    if (m_session.isMock())
        nextQuestion();
    else
        answerNow();
}

// At most one of the two is visible: the mock row in a running mock, "Answer now" in another
// running session, neither when nothing runs.
void PanelSessionControls::showRunning() {
    const bool running = m_session.isRunning();
    m_mockRow->setVisible(running && m_session.isMock());
    m_answerNow->setVisible(running && !m_session.isMock());
    showStartStop();
    showMockRow();
}

// The text follows the running flag alone, and the button is disabled during a change. A session
// that is starting but not yet running therefore shows a disabled "Start", and one that is
// stopping but still running a disabled "Stop".
void PanelSessionControls::showStartStop() {
    const bool running = m_session.isRunning();
    m_startStop->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    m_startStop->setVariant(running ? FillButton::Variant::stop : FillButton::Variant::primary);
    m_startStop->setEnabled(!m_session.isStarting() && !m_session.isStopping());
}

// Runs while the row is hidden too, so the label is already right when the row appears. Whether
// this is the last step is worked out by PanelTexts::isFinishing from the index, the number of
// questions and the follow-up state, and the result goes into the label. Only a follow-up in
// preparation disables Next.
void PanelSessionControls::showMockRow() {
    const SessionSetup setup = m_coach.setup();
    const qsizetype count = setup.questionList().size();
    const bool finishing =
        PanelTexts::isFinishing(m_session.questionIndex(), count, m_session.isFollowUp(), setup.followUps);
    m_next->setText(PanelTexts::nextLabel(m_session.isPreparingFollowUp(), finishing, m_session.isFollowUp(),
                                          setup.followUps));
    m_next->setEnabled(!m_session.isPreparingFollowUp());
}

void PanelSessionControls::showRepeat() {
    m_repeat->setText(PanelTexts::repeatLabel(m_session.isSpeakingQuestion()));
    m_repeat->setEnabled(!m_session.isSpeakingQuestion() && !m_session.isPreparingFollowUp());
}

// Either one is enough: a suggestion can be cleared with no segments heard, and segments with no
// suggestion.
void PanelSessionControls::showClear() {
    m_clear->setEnabled(!m_session.segments().isEmpty() || m_coach.suggestion().has_value());
}

void PanelSessionControls::showKeepOnTop() {
    // The session is the source here. Without the blocker, setChecked would emit toggled, and the
    // value would go straight back to setKeepOnTop as if the user had pressed the button. Signals
    // resume when the blocker leaves scope.
    const QSignalBlocker quiet(m_keepOnTop);
    m_keepOnTop->setChecked(m_session.keepOnTop());
}
