/*
 * Lays out the sound check and keeps it in step with the session. Level signals go straight to the
 * bars, while every change of the session's state or status, and the wizard's own starting flag,
 * leads to showState, which works out the lower part afresh. Because nothing there is updated
 * piecemeal, the order in which the signals arrive does not matter.
 */
#include "wizard/CheckStep.h"

#include "engine/SessionModel.h"
#include "platform/Detach.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/LevelRow.h"
#include "wizard/StepIntro.h"
#include "wizard/SymbolView.h"
#include "wizard/WizardButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Compared with the session's status as exact text: any other wording counts as a failure in
// statusLook.
const QString ready = QStringLiteral("Ready");
}

CheckStep::CheckStep(SessionModel& session, bool includeCallAudio, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_includeCallAudio(includeCallAudio)
    , m_mic(new LevelRow(QStringLiteral("Your microphone"), QStringLiteral("Say something"), this))
    , m_hint(new QWidget(this))
    , m_status(new TextLabel({}, 12, QFont::Normal, Palette::textSecondary(), this))
    , m_retry(new WizardButton(QStringLiteral("Try again"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new StepIntro(
        QStringLiteral("Sound check"),
        includeCallAudio
            ? QStringLiteral("Both bars should move. Say something for your microphone, and play "
                             "something on your computer, such as a YouTube video, for the call audio.")
            : QStringLiteral("Say something: the bar should move. Kestrova uses your microphone to "
                             "follow your answers."),
        this));
    column->addWidget(m_mic);
    if (includeCallAudio) {
        // Made only when call audio is checked; otherwise m_call stays null, so each use of it
        // needs a guard.
        m_call =
            new LevelRow(QStringLiteral("Call audio"), QStringLiteral("Play a video or join the call"), this);
        column->addWidget(m_call);
    }

    auto* hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(6);
    hint->addWidget(new SymbolView(QStringLiteral("info.circle"), 12, Palette::textSecondary(), m_hint), 0,
                    Qt::AlignTop);
    hint->addWidget(new TextLabel(includeCallAudio
                                      ? QStringLiteral("When you press Start, this window steps aside "
                                                       "and the panel appears under your camera.")
                                      : QStringLiteral("When you press Start, the panel appears and "
                                                       "asks the first question."),
                                  12, QFont::Normal, Palette::textSecondary(), m_hint),
                    1);
    column->addWidget(m_hint);

    auto* failed = new QVBoxLayout;
    failed->setSpacing(8);
    failed->addWidget(m_status);
    failed->addWidget(m_retry, 0, Qt::AlignLeading);
    column->addLayout(failed);
    column->addStretch();

    // Retries with the same choice of call audio the step was built with, so the check matches the
    // bars on show.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { detach(this, m_session.startSoundCheck(m_includeCallAudio)); });
    connect(&m_session, &SessionModel::micLevelChanged, this,
            [this] { m_mic->setLevel(m_session.micLevel()); });
    if (m_call)
        connect(&m_session, &SessionModel::systemLevelChanged, this,
                [this] { m_call->setLevel(m_session.systemLevel()); });
    connect(&m_session, &SessionModel::isCheckingChanged, this, &CheckStep::showState);
    connect(&m_session, &SessionModel::isCheckStartingChanged, this, &CheckStep::showState);
    connect(&m_session, &SessionModel::isStartingChanged, this, &CheckStep::showState);
    connect(&m_session, &SessionModel::statusChanged, this, &CheckStep::showState);
    // The signals report only later changes, so the current levels and state are read once here.
    m_mic->setLevel(m_session.micLevel());
    if (m_call)
        m_call->setLevel(m_session.systemLevel());
    showState();
}

// Covers the wizard's part of a start; showState combines it with the session's own flags, so the
// retry stays hidden while any of them is set.
void CheckStep::setStarting(bool starting) {
    if (m_starting == starting)
        return;
    m_starting = starting;
    showState();
}

// Decides the look from its arguments alone. With underWay true, any status is plain and has no
// retry. Otherwise "Ready" gives amber false and retry true, and any other text, an empty one
// included, gives both true.
CheckStep::StatusLook CheckStep::statusLook(bool underWay, const QString& status) {
    if (underWay)
        return {};
    return {status != ready, true};
}

// The hint and the status line share the lower part: exactly one of them is meant to show,
// depending on whether the check runs.
void CheckStep::showState() {
    const bool checking = m_session.isChecking();
    const QString status = m_session.status();
    const StatusLook look =
        statusLook(m_starting || m_session.isStarting() || m_session.isCheckStarting(), status);
    m_hint->setVisible(checking);
    m_status->setVisible(!checking);
    // While the check runs, look.retry can still be true, so checking has to be tested here as
    // well.
    m_retry->setVisible(!checking && look.retry);
    m_status->setText(status);
    m_status->setColour(look.amber ? Palette::amber() : Palette::textSecondary());
}
