/*
 * Turns session state into the panel's wording with functions that keep nothing between calls. The
 * mock interview's values are plain arguments, and nextLabel is handed the finishing verdict that
 * isFinishing computes, so the two must be given the same state to agree.
 */
#include "panel/PanelTexts.h"

QString PanelTexts::title(const QString& roleTitle) {
    return roleTitle.isEmpty() ? QStringLiteral("Interview") : roleTitle;
}

QString PanelTexts::elapsed(qint64 seconds) {
    // Clamped before the arithmetic, because division and remainder keep the sign: -5 would
    // otherwise leave -5 as the seconds.
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = seconds / 3600;
    // For 3723 seconds this is 62 % 60 = 2, giving "1:02:03".
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 rest = seconds % 60;
    const QString secondsText = QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText);
}

QString PanelTexts::mockCounter(bool isRunning, int questionIndex, qsizetype questionCount, bool isFollowUp) {
    if (!isRunning)
        return QStringLiteral("Mock interview");
    // Widened before adding one, so the largest int can't overflow.
    QString text = QStringLiteral("Question %1 of %2").arg(qint64(questionIndex) + 1).arg(questionCount);
    if (isFollowUp)
        text += QStringLiteral(" · Follow-up");
    return text;
}

QString PanelTexts::transcriptHint(bool isRunning) {
    return isRunning ? QStringLiteral("Listening. Play a video or start talking.")
                     : QStringLiteral("Press Start, then play an interview video and talk back to it.");
}

bool PanelTexts::isFinishing(int questionIndex, qsizetype questionCount, bool isFollowUp, bool followUps) {
    // With 8 questions, index 7 gives 8 >= 8; with follow-ups on, that finishes only once the
    // follow-up itself is showing.
    return qint64(questionIndex) + 1 >= questionCount && (isFollowUp || !followUps);
}

QString PanelTexts::nextLabel(bool isPreparingFollowUp, bool isFinishing, bool isFollowUp, bool followUps) {
    if (isPreparingFollowUp)
        return QStringLiteral("Thinking…");
    // Tested before isFollowUp, since the last question's follow-up satisfies both.
    if (isFinishing)
        return QStringLiteral("Finish");
    if (isFollowUp)
        return QStringLiteral("Next question");
    if (followUps)
        return QStringLiteral("Next");
    return QStringLiteral("Next question");
}

QString PanelTexts::repeatLabel(bool isSpeakingQuestion) {
    return isSpeakingQuestion ? QStringLiteral("Asking…") : QStringLiteral("Repeat");
}
