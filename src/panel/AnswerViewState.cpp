/*
 * Decides from the suggestion and the segments what the answer tab shows, as functions without
 * state that AnswerView calls at each refresh.
 */
#include "panel/AnswerViewState.h"

#include "service/AccountError.h"

// The order of the tests matters: an error wins over words that had already arrived. Text of
// blanks alone counts as no words, so it is "writing" while streaming and an error afterwards.
AnswerViewState::Body AnswerViewState::body(const std::optional<Coach::Suggestion>& suggestion) {
    if (!suggestion)
        return Body::empty;
    if (suggestion->error)
        return Body::error;
    if (!suggestion->text.trimmed().isEmpty())
        return Body::lines;
    return suggestion->isStreaming ? Body::writing : Body::error;
}

QString AnswerViewState::errorText(const Coach::Suggestion& suggestion) {
    return suggestion.error.value_or(Coach::noAnswerError);
}

QString AnswerViewState::hint(bool isRunning) {
    return isRunning ? QStringLiteral("Your answer appears here when the panel asks a question.")
                     : QStringLiteral("Press Start before the interview begins.");
}

// Searches from the newest segment back and stops at the first one by the interviewers.
std::optional<QString> AnswerViewState::lastInterviewerText(const QList<Segment>& segments) {
    for (auto it = segments.crbegin(); it != segments.crend(); ++it)
        if (it->speaker == Speaker::them)
            return it->text;
    return std::nullopt;
}

bool AnswerViewState::offersSettings(const QString& error) {
    // Errors arrive here as text, so the signed-out one is recognised by its description, which is
    // built once at the first call.
    static const QString signedOut = AccountError::notSignedIn().description();
    return error != signedOut;
}

qreal AnswerViewState::linesOpacity(const Coach::Suggestion& suggestion) {
    return suggestion.replacing ? 0.4 : 1.0;
}
