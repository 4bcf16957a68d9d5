#include "app/DebriefPlan.h"

#include "store/FeedbackService.h"

namespace DebriefPlan {

Section section(const SavedSession& session, bool analysing, const std::optional<QString>& error) {
    if (session.feedback)
        return Section::result;
    if (analysing)
        return Section::analysing;
    return error ? Section::failed : Section::invite;
}

QString resultTitle(const SavedSession& session) {
    const bool mock = session.setup && session.setup->kind == SessionSetup::Kind::mock;
    return mock ? QStringLiteral("Practice report") : QStringLiteral("Interview debrief");
}

QList<Card> cards(const SavedSession& session) {
    const QList<FeedbackService::QuestionPair> pairs = FeedbackService::questionPairs(session);
    QList<Card> cards;
    cards.reserve(pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        Card card;
        card.number = int(i) + 1;
        card.question = pairs.at(i).question;
        card.answer = pairs.at(i).answer;
        if (session.feedback && i < session.feedback->items.size())
            card.feedback = session.feedback->items.at(i);
        for (auto answer = session.answers.crbegin(); answer != session.answers.crend(); ++answer) {
            if (answer->question == card.question) {
                card.suggested = answer->text;
                break;
            }
        }
        cards.append(card);
    }
    return cards;
}

QStringList suggestedLines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace DebriefPlan
