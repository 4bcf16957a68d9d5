/*
 * Works out which questions of a session get rated, asks the service about them and builds the
 * debrief from its reply. requestFeedback drives it: questionPairs picks the pairs,
 * feedbackRequest wraps their body in an authorised request, Reply::fromJson checks the answer and
 * mergeReply joins ratings to pairs. Ratings are matched by position alone, so the same list of
 * pairs has to serve both the request and the merge.
 */
#include "store/FeedbackService.h"

#include "model/Error.h"
#include "model/JsonFields.h"
#include "model/RawValue.h"
#include "model/TextNormal.h"
#include "model/Words.h"
#include "platform/Clock.h"
#include "service/Account.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <algorithm>

namespace FeedbackService {

namespace {

constexpr int kMinQuestionWords = 4;
constexpr int kMinAnswerWords = 3;
constexpr qint64 kQuickNextQuestionMs = 20000;

bool isMock(const SavedSession& session) {
    return session.setup && session.setup->kind == SessionSetup::Kind::mock;
}

// Turns before the first "Panel" turn belong to no question and are dropped. After it, any other
// speaker adds to the open answer. Two "Panel" turns in a row leave the first with an empty
// answer, which is still sent.
QList<QuestionPair> mockPairs(const SavedSession& session) {
    QList<QuestionPair> pairs;
    for (const SavedSession::Turn& turn : session.turns) {
        if (turn.speaker == QLatin1String("Panel")) {
            pairs.append(QuestionPair{turn.text, QString()});
        } else if (!pairs.isEmpty()) {
            QString& answer = pairs.last().answer;
            if (!answer.isEmpty())
                answer += QLatin1Char(' ');
            answer += turn.text;
        }
    }
    return pairs;
}

struct AskedQuestion {
    QString question;
    QDateTime at;
};

// A question's window ends where the next one in the sorted list begins, so sorting has to finish
// before any turn is matched. What the user said before the first question falls in no window.
QList<QuestionPair> livePairs(const SavedSession& session) {
    const QHash<QString, QDateTime> table = firstAskTimes(session.answers);

    // The last suggested answer of each question decides its place before the sort.
    QList<AskedQuestion> asked;
    QSet<QString> taken;
    for (auto it = session.answers.crbegin(); it != session.answers.crend(); ++it) {
        // A short prompt such as "Tell me more" (3 words) never bounds a window, so what the user
        // says after it still counts towards the question before it.
        if (spaceSeparatedWordCount(it->question) < kMinQuestionWords)
            continue;
        const QString key = nfc(it->question);
        if (taken.contains(key))
            continue;
        taken.insert(key);
        // The wording comes from the last answer, the time from the earliest ask: a question asked
        // at 10:05 and again at 10:20 sorts at 10:05.
        const auto [question, at] = firstAskedTime(*it, table);
        asked.append(AskedQuestion{question, at});
    }
    // Of two questions with the same time, the first gets an empty window, so its answer is empty
    // and the gap of 0 ms drops it below.
    std::stable_sort(asked.begin(), asked.end(),
                     [](const AskedQuestion& a, const AskedQuestion& b) { return a.at < b.at; });

    QList<QuestionPair> pairs;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const std::optional<QDateTime> end =
            i + 1 < asked.size() ? std::optional<QDateTime>(asked.at(i + 1).at) : std::nullopt;
        QStringList said;
        for (const SavedSession::Turn& turn : session.turns)
            if (isAnswerTurn(turn, asked.at(i).at, end))
                said.append(turn.text);
        // Two words and a next question 15 s later (15000 < 20000) drop the pair; three words, or
        // a gap of exactly 20 s, keep it. Windows come from the full asked list, so a dropped
        // question's words do not pass to a neighbour.
        const QString answer = said.join(QLatin1Char(' '));
        // A question the panel moved on from within moments, with hardly a word from the
        // user, was not really put to them; the last question always stays.
        if (end && spaceSeparatedWordCount(answer) < kMinAnswerWords &&
            asked.at(i).at.msecsTo(*end) < kQuickNextQuestionMs)
            continue;
        pairs.append(QuestionPair{asked.at(i).question, answer});
    }
    return pairs;
}

} // namespace

QString noQuestionsText() {
    return QStringLiteral("This session has no questions to give feedback on.");
}

bool QuestionPair::operator==(const QuestionPair& other) const {
    return canonicallyEqual(question, other.question) && canonicallyEqual(answer, other.answer);
}

QHash<QString, QDateTime> firstAskTimes(const QList<SavedSession::Answer>& answers) {
    QHash<QString, QDateTime> table;
    for (const SavedSession::Answer& answer : answers) {
        const QDateTime time = answer.askedAt.value_or(answer.at);
        const QString key = nfc(answer.question);
        const auto it = table.find(key);
        if (it == table.end())
            table.insert(key, time);
        else if (time < *it)
            *it = time;
    }
    return table;
}

std::pair<QString, QDateTime> firstAskedTime(const SavedSession::Answer& answer,
                                             const QHash<QString, QDateTime>& table) {
    const auto it = table.constFind(nfc(answer.question));
    // livePairs builds the table from the same answers, so its lookup finds an entry; the fallback
    // matters for a table made from other answers.
    return {answer.question, it != table.constEnd() ? *it : answer.at};
}

bool isAnswerTurn(const SavedSession::Turn& turn, const QDateTime& start,
                  const std::optional<QDateTime>& end) {
    // The end is exclusive, so a turn at the very moment of the next question counts for that one
    // only.
    return turn.speaker == QLatin1String("You") && start <= turn.at && (!end || turn.at < *end);
}

QList<QuestionPair> questionPairs(const SavedSession& session) {
    return isMock(session) ? mockPairs(session) : livePairs(session);
}

QJsonObject requestBody(const SavedSession& session, const QList<QuestionPair>& pairs) {
    QJsonArray items;
    for (const QuestionPair& pair : pairs) {
        QJsonObject item;
        item.insert(QStringLiteral("question"), pair.question);
        item.insert(QStringLiteral("answer"), pair.answer);
        items.append(item);
    }
    QJsonObject body;
    body.insert(QStringLiteral("items"), items);
    // A session without a setup goes out as "live" in Australian English, with none of the setup's
    // choices.
    const SessionSetup::English english =
        session.setup ? session.setup->english : SessionSetup::English::australian;
    body.insert(QStringLiteral("english"), rawValue(english));
    body.insert(QStringLiteral("kind"), isMock(session) ? QStringLiteral("mock") : QStringLiteral("live"));
    if (session.setup)
        session.setup->insertChoices(body);
    return body;
}

Reply::Item Reply::Item::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "A debrief item");
    Item item;
    item.rating = SessionFeedback::ratingField(object, "rating");
    item.strengths = JsonFields::textList(object, "strengths");
    item.missing = JsonFields::textList(object, "missing");
    item.tip = JsonFields::text(object, "tip");
    item.skipped = JsonFields::optionalBool(object, "skipped");
    return item;
}

Reply Reply::fromJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonError(QStringLiteral("The debrief reply is not JSON: %1.").arg(error.errorString()));
    if (!document.isObject())
        throw JsonError(QStringLiteral("The debrief reply is not a JSON object."));
    const QJsonObject object = document.object();
    Reply reply;
    reply.overall = SessionFeedback::Overall::fromJson(object.value(QLatin1String("overall")));
    // One item that does not fit fails the whole reply; skipping it would shift later ratings onto
    // the wrong questions.
    for (const QJsonValue& item : JsonFields::array(object, "items"))
        reply.items.append(Item::fromJson(item));
    return reply;
}

QList<SessionFeedback::Item> mergeReply(const QList<QuestionPair>& pairs, const QList<Reply::Item>& items) {
    QList<SessionFeedback::Item> merged;
    // With 5 pairs and 4 rated items, 4 are stored and the fifth question is left out; surplus
    // items are ignored.
    const qsizetype count = std::min(pairs.size(), items.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Reply::Item& rated = items.at(i);
        SessionFeedback::Item item;
        item.question = pairs.at(i).question;
        item.answer = pairs.at(i).answer;
        item.rating = rated.rating;
        item.strengths = rated.strengths;
        item.missing = rated.missing;
        item.tip = rated.tip;
        if (rated.skipped.value_or(false))
            item.skipped = true;
        merged.append(item);
    }
    return merged;
}

namespace {
SessionFeedback makeFeedback(const Reply& reply, const QList<QuestionPair>& pairs, const QDateTime& now) {
    SessionFeedback feedback;
    feedback.overall = reply.overall;
    feedback.items = mergeReply(pairs, reply.items);
    feedback.createdAt = now;
    return feedback;
}
} // namespace

QCoro::Task<ServiceRequest> feedbackRequest(SavedSession session, QList<QuestionPair> pairs) {
    const std::optional<QJsonValue> body = QJsonValue(requestBody(session, pairs));
    const QString path = QStringLiteral("api/feedback");
    const std::optional<QUuid> sessionId = session.id;
    ServiceRequest request = co_await Account::shared().authorizedRequest(path, "POST", body, sessionId);
    request.request.setTransferTimeout(timeoutMs);
    co_return request;
}

QCoro::Task<SessionFeedback> requestFeedback(SavedSession session) {
    // Worked out once and held across both awaits, because the merge needs the very order that was
    // sent.
    const QList<QuestionPair> pairs = questionPairs(session);
    if (pairs.isEmpty())
        throw AccountError::server(noQuestionsText());
    ServiceRequest request = co_await feedbackRequest(session, pairs);
    const QByteArray replyBody = co_await Account::shared().send(std::move(request));
    const Reply reply = Reply::fromJson(replyBody);
    co_return makeFeedback(reply, pairs, Clock::instance().now());
}

} // namespace FeedbackService
