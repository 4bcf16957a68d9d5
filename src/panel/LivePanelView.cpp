/*
 * Builds the panel's widgets once and then keeps them in step with the session and the coach:
 * their change signals lead to the show methods, which read the current values again. The
 * constructor connects first and then calls the same methods itself, so the first display takes
 * the same path as later ones. The elapsed time runs on a one-shot timer that showElapsed arms
 * again each time, with m_ticking telling whether m_tick is pending. Stopping and closing meet in
 * onRunningChanged and panelClosed, which share m_handingOver.
 */
#include "panel/LivePanelView.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "panel/AnswerOptions.h"
#include "panel/AnswerView.h"
#include "panel/ElidingLabel.h"
#include "panel/MiniMeter.h"
#include "panel/ModeBar.h"
#include "panel/PanelSessionControls.h"
#include "panel/PanelTexts.h"
#include "panel/SettingsView.h"
#include "panel/TranscriptView.h"
#include "platform/Detach.h"
#include "ui/AppStyle.h"
#include "ui/Divider.h"
#include "ui/LogoMark.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Popover.h"
#include "ui/SegmentedPicker.h"
#include "ui/Sheet.h"
#include "ui/TextLabel.h"
#include "ui/Windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Window ids for Windows: a stop opens the first and dismisses the second.
const QString kHome = QStringLiteral("home");
const QString kLive = QStringLiteral("live");

// A short text of the panel's own (the counter, the elapsed time), medium weight, cut short
// with "…" where the row has no room for all of it.
ElidingLabel* statusLabel(qreal px, const QColor& colour) {
    auto* label = new ElidingLabel;
    label->setFont(AppStyle::font(px, QFont::Medium));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}
} // namespace

LivePanelView::LivePanelView(SessionModel& session, Coach& coach, Windows& windows, LibraryStore& library,
                             Account& account, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_coach(coach)
    , m_windows(windows)
    , m_library(library)
    , m_account(account) {
    setObjectName(QStringLiteral("livePanel"));
    // Without auto-fill a child widget leaves its background to its parent, and the Window colour
    // set below would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Palette::background());
    p.setColor(QPalette::WindowText, Palette::text());
    setPalette(p);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header block creates m_tabs, the meters and the title, which the last lines of the
    // constructor fill in; setMode there needs both m_tabs and m_body.
    column->addWidget(makeHeaderBlock());
    column->addWidget(new Divider);
    m_body = new QStackedWidget;
    m_body->addWidget(makeAnswerPage());
    m_transcript = new TranscriptView(m_session);
    m_body->addWidget(m_transcript);
    column->addWidget(m_body, 1);
    column->addWidget(new Divider);
    m_controls = new PanelSessionControls(m_session, m_coach);
    column->addWidget(m_controls);

    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settingsKey->setContext(Qt::WindowShortcut);
    settingsKey->setAutoRepeat(false);
    connect(settingsKey, &QShortcut::activated, this, &LivePanelView::openSettings);

    connect(&m_coach, &Coach::setupChanged, this, &LivePanelView::showTitle);
    connect(&m_coach, &Coach::setupChanged, this, &LivePanelView::showModeBar);
    // The list deduces a single pointer type, so a signal added here needs the same signature as
    // the others. showModeBar reads all four values afresh, so it doesn't matter which one
    // changed.
    for (auto signal : {&SessionModel::isMockChanged, &SessionModel::isRunningChanged,
                        &SessionModel::questionIndexChanged, &SessionModel::isFollowUpChanged})
        connect(&m_session, signal, this, &LivePanelView::showModeBar);
    connect(&m_session, &SessionModel::systemLevelChanged, this,
            [this] { m_panelMeter->setLevel(m_session.systemLevel()); });
    connect(&m_session, &SessionModel::micLevelChanged, this,
            [this] { m_youMeter->setLevel(m_session.micLevel()); });
    // Both are needed: the time shows only with a start time and a running session, and this way
    // their order of change doesn't matter.
    for (auto signal : {&SessionModel::startedAtChanged, &SessionModel::isRunningChanged})
        connect(&m_session, signal, this, &LivePanelView::showElapsed);
    connect(&m_session, &SessionModel::isRunningChanged, this, &LivePanelView::onRunningChanged);
    connect(&m_coach, &Coach::suggestionChanged, this, &LivePanelView::onSuggestionChanged);

    // The values found now are the starting point: only later changes count.
    if (const auto suggestion = m_coach.suggestion())
        m_question = suggestion->question;
    // If the session already runs when the view is built, this must be true, or onRunningChanged
    // would not see the first stop as one.
    m_wasRunning = m_session.isRunning();
    m_panelMeter->setLevel(m_session.systemLevel());
    m_youMeter->setLevel(m_session.micLevel());
    showTitle();
    showModeBar();
    showElapsed();
    setMode(Mode::answer);
}

LivePanelView::~LivePanelView() {
    // The pending tick's callback uses this view, so it must not outlive it.
    if (m_ticking)
        Clock::instance().cancel(m_tick);
}

QWidget* LivePanelView::makeHeaderBlock() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(14, dragStripHeight, 14, 10);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new LogoMark(20));
    m_title = new TextLabel(QString(), 13, QFont::DemiBold, Palette::text());
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    // Ignored keeps the title's own width out of the layout, so a long role title can't widen the
    // panel; with stretch 1 it gets what the other items leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_elapsed = statusLabel(12, Palette::textSecondary());
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    header->addWidget(m_elapsed);
    m_optionsButton =
        new PlainButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Answer options"));
    m_optionsButton->setLabelFont(13);
    m_optionsButton->setPadding(QMargins(2, 2, 2, 2));
    connect(m_optionsButton, &PlainButton::clicked, this, &LivePanelView::toggleOptions);
    header->addWidget(m_optionsButton);
    m_settingsButton = new PlainButton(QStringLiteral("gearshape"), QStringLiteral("Settings"));
    m_settingsButton->setLabelFont(13);
    m_settingsButton->setPadding(QMargins(2, 2, 2, 2));
    connect(m_settingsButton, &PlainButton::clicked, this, &LivePanelView::openSettings);
    header->addWidget(m_settingsButton);
    column->addLayout(header);

    auto* heard = new QWidget;
    auto* heardRow = new QHBoxLayout(heard);
    heardRow->setContentsMargins(0, 0, 0, 0);
    heardRow->setSpacing(ModeBar::spacing);
    m_counter = statusLabel(11, Palette::accentSoft());
    m_counter->setObjectName(QStringLiteral("counter"));
    heardRow->addWidget(m_counter);
    m_panelMeter = new MiniMeter(QStringLiteral("Panel"), Palette::accentSoft());
    heardRow->addWidget(m_panelMeter);
    m_youMeter = new MiniMeter(QStringLiteral("You"), Palette::text());
    heardRow->addWidget(m_youMeter);
    QStringList titles;
    // The tabs follow the order of allCases, so the picker's index leads back to a mode through
    // the same list: index 1 is "Transcript" and gives Mode::transcript.
    for (const Mode mode : allCases<Mode>())
        titles << rawValue(mode);
    m_tabs = new SegmentedPicker(titles);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setControlSize(SegmentedPicker::ControlSize::small);
    connect(m_tabs, &SegmentedPicker::activated, this,
            [this](int index) { setMode(allCases<Mode>()[index]); });
    auto* modeBar = new ModeBar(heard, m_tabs);
    modeBar->setObjectName(QStringLiteral("modeBar"));
    column->addWidget(modeBar);
    return block;
}

QWidget* LivePanelView::makeAnswerPage() {
    auto* answer = new AnswerView(m_session);
    connect(answer, &AnswerView::settingsRequested, this, &LivePanelView::openSettings);
    return answer;
}

// Sets the picker and the stack together, whether a click or the code asks for the mode. The
// indexes rely on the order in which the constructor adds the pages and on that of the tabs. A
// further mode needs a change here, as whatever isn't answer maps to 1.
void LivePanelView::setMode(Mode mode) {
    m_mode = mode;
    const int index = mode == Mode::answer ? 0 : 1;
    m_tabs->setCurrentIndex(index);
    m_body->setCurrentIndex(index);
}

void LivePanelView::showTitle() {
    m_title->setText(PanelTexts::title(m_coach.setup().roleTitle));
}

// The counter and the panel meter take turns, while the "You" meter is left as it is. Outside a
// mock the counter's text may go stale: a change of isMock comes through here and sets it again.
void LivePanelView::showModeBar() {
    const bool mock = m_session.isMock();
    m_counter->setVisible(mock);
    m_panelMeter->setVisible(!mock);
    if (mock)
        m_counter->setText(PanelTexts::mockCounter(m_session.isRunning(), m_session.questionIndex(),
                                                   m_coach.setup().questionList().size(),
                                                   m_session.isFollowUp()));
}

void LivePanelView::showElapsed() {
    const std::optional<QDateTime> started = m_session.startedAt();
    const bool shown = started && m_session.isRunning();
    m_elapsed->setVisible(shown);
    // Hiding the time also ends the chain of ticks; a later start arms it again through the
    // signals.
    if (!shown) {
        if (m_ticking)
            Clock::instance().cancel(m_tick);
        m_ticking = false;
        return;
    }
    // Whole seconds, cut and not rounded: 61,900 ms gives 61.
    const qint64 ms = started->msecsTo(Clock::instance().now());
    m_elapsed->setText(PanelTexts::elapsed(ms / 1000));
    scheduleElapsedTick();
}

// Replaces a pending tick, so at most one is armed even when several signals call showElapsed in a
// row. The caller must have checked that startedAt() holds a value, as it is dereferenced here.
void LivePanelView::scheduleElapsedTick() {
    if (m_ticking)
        Clock::instance().cancel(m_tick);
    // The wait is 1 to 1000 ms, never 0: with 2300 ms gone it is 700, at exactly 3000 it is 1000.
    // For a start still ahead, -2500 gives 501, which lands on -1999, where the division by 1000
    // turns from -2 to -1.
    const qint64 ms = m_session.startedAt()->msecsTo(Clock::instance().now());
    // The next whole second since the start, so the seconds turn over on time.
    const qint64 untilNext = ms < 0 ? -ms % 1000 + 1 : 1000 - ms % 1000;
    m_ticking = true;
    m_tick = Clock::instance().schedule(untilNext, this, [this] {
        // This tick has fired, so the flag goes down first; otherwise scheduleElapsedTick would
        // cancel an id that is no longer pending.
        m_ticking = false;
        showElapsed();
    });
}

void LivePanelView::onSuggestionChanged() {
    std::optional<QString> question;
    if (const auto suggestion = m_coach.suggestion())
        question = suggestion->question;
    // A further change to the answer of the same question leaves the chosen tab alone. A cleared
    // answer does too, but it empties m_question, so the same question coming after it counts as
    // new.
    const bool newQuestion = question && question != m_question;
    m_question = question;
    if (newQuestion)
        setMode(Mode::answer);
}

// Acts only on the step from running to not running, so a start changes nothing but m_wasRunning.
void LivePanelView::onRunningChanged() {
    const bool running = m_session.isRunning();
    const bool stopped = m_wasRunning && !running;
    m_wasRunning = running;
    if (!stopped)
        return;
    // The flag spans both calls, so a panelClosed that comes while the panel is being dismissed
    // doesn't open home a second time. Home is opened before the panel goes.
    m_handingOver = true;
    m_windows.open(kHome);
    m_windows.dismiss(kLive);
    m_handingOver = false;
}

void LivePanelView::toggleOptions() {
    if (m_options && m_options->isOpen()) {
        m_options->close();
        return;
    }
    auto* popover = new Popover(m_optionsButton);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 0, 0, 0);
    auto* options = new AnswerOptions(m_coach, m_library);
    connect(options, &AnswerOptions::settingsRequested, this, &LivePanelView::openSettings);
    column->addWidget(options);
    // Deletion is deferred because a settings request from AnswerOptions closes the popover around
    // it while that signal is still being delivered. Once the popover is deleted, the QPointer
    // m_options reads as null.
    connect(popover, &Popover::closed, this, [this, popover] {
        m_optionsButton->setColour(Palette::textSecondary());
        popover->deleteLater();
    });
    m_options = popover;
    m_optionsButton->setColour(Palette::accentSoft());
    popover->open();
}

void LivePanelView::openSettings() {
    // A dismissed sheet lives on until its deferred deletion, so visibility, not the pointer
    // alone, decides whether one is open.
    if (m_settings && m_settings->isVisible())
        return;
    if (m_options)
        m_options->close();
    auto* sheet = new SettingsView(m_account, m_session, this);
    sheet->setObjectName(QStringLiteral("settingsSheet"));
    connect(sheet, &Sheet::dismissed, sheet, &QObject::deleteLater);
    m_settings = sheet;
    sheet->present();
}

Sheet* LivePanelView::settingsSheet() const {
    return m_settings;
}

Popover* LivePanelView::optionsPopover() const {
    return m_options;
}

void LivePanelView::closeOverlays() {
    if (m_options)
        m_options->close();
    if (m_settings)
        m_settings->close();
}

// Also copes with a call from within the hand-over in onRunningChanged: the session no longer runs
// then, so the last check is reached and m_handingOver stops it.
void LivePanelView::panelClosed() {
    closeOverlays();
    setMode(Mode::answer);
    if (m_session.isRunning()) {
        // The stop clears the running flag, which brings the home window back.
        detach(&m_session, m_session.stop());
        return;
    }
    // Nothing runs (a start that failed, or no start yet): without the home window nothing of
    // the program would be left on screen.
    if (!m_handingOver && !m_session.isStopping())
        m_windows.open(kHome);
}
