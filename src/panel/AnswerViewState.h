#pragma once

#include "engine/Coach.h"
#include "model/Segment.h"
#include "model/SessionSetup.h"

#include <QList>
#include <QString>
#include <optional>

// What the answer tab shows of the coach's suggestion and the session: which body, which
// texts, at which size. AnswerView lays out what this decides.
class AnswerViewState {
public:
    enum class Body {
        // No suggestion: a hint and what the interviewers said last.
        empty,
        // The answer failed: the error instead of any text.
        error,
        // The answer's lines with the rating row.
        lines,
        // Asked, words still to come: "Writing your answer…".
        writing,
    };

    // An answer that has stopped streaming without a word is an error, never "Writing your
    // answer…", which would look busy for good.
    static Body body(const std::optional<Coach::Suggestion>& suggestion);
    // The error the error body shows: the suggestion's own, or the coach's error for an answer
    // that came back empty.
    static QString errorText(const Coach::Suggestion& suggestion);

    // The empty tab's hint.
    static QString hint(bool isRunning);
    // The text of the interviewers' latest segment, open or final; none when they have not
    // spoken.
    static std::optional<QString> lastInterviewerText(const QList<Segment>& segments);

    // Whether the settings can mend the error, so the error offers "Open Settings". They
    // cannot sign anybody in, so a signed-out error offers nothing.
    static bool offersSettings(const QString& error);

    // The lines of an answer being replaced stay, faded, until the new words come.
    static qreal linesOpacity(const Coach::Suggestion& suggestion);
};
