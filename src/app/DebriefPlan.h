#pragma once

#include "model/SavedSession.h"
#include "model/SessionFeedback.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the debrief of one session shows, from the session and the store's debrief state.
namespace DebriefPlan {

// The panel at the top of the debrief.
enum class Section {
    // No debrief yet and one is being prepared: the progress row, no button.
    analysing,
    // No debrief yet: the invitation and "Get feedback".
    invite,
    // No debrief yet and the last request failed: its reason and "Try again".
    failed,
    // A debrief: the overall verdict and "Analyse again" (whatever runs or failed since).
    result,
};

Section section(const SavedSession& session, bool analysing, const std::optional<QString>& error);

// "Practice report" for a mock interview, "Interview debrief" otherwise.
QString resultTitle(const SavedSession& session);

// One question card: the question pair at its position, the debrief item at the same
// position (matched by position alone, never by text) and the suggested answer last given
// for exactly that question.
struct Card {
    int number = 0;
    QString question;
    QString answer;
    std::optional<SessionFeedback::Item> feedback;
    std::optional<QString> suggested;
    bool operator==(const Card&) const = default;
};

// One card per question pair the debrief rates (FeedbackService::questionPairs), in order.
QList<Card> cards(const SavedSession& session);

// A suggested answer as the lines a card draws: cut at line feeds, empty pieces dropped,
// the others unchanged.
QStringList suggestedLines(const QString& text);

// The suggested answer as one rich-text document of its lines, drawn as the prompter draws
// them (PrompterLine: headings, bullets, bold lead labels) at px logical pixels, its text
// escaped, so that the whole answer can be selected and copied in one go.
QString suggestedHtml(const QString& text, qreal px);

} // namespace DebriefPlan
