#pragma once

#include "model/SavedSession.h"
#include "model/SessionFeedback.h"
#include "service/Account.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The debrief: which questions of a session get rated, the request to the service and the
// stored debrief made from its reply.
namespace FeedbackService {

// Time limit of the debrief request; the service rates every question in one reply.
constexpr int timeoutMs = 90000;

// The text shown when a session has nothing to rate.
QString noQuestionsText();

// A question and what the user answered, possibly nothing.
struct QuestionPair {
    QString question;
    QString answer;
    bool operator==(const QuestionPair& other) const;
};

// The service's answer to "api/feedback". Keys other than these are ignored.
struct Reply {
    struct Item {
        SessionFeedback::Rating rating = SessionFeedback::Rating::good;
        QStringList strengths;
        QStringList missing;
        QString tip;
        std::optional<bool> skipped;

        // Throws JsonError.
        static Item fromJson(const QJsonValue& value);
    };

    SessionFeedback::Overall overall;
    QList<Item> items;

    // Throws JsonError naming what does not fit.
    static Reply fromJson(const QByteArray& body);
};

// The pairs a debrief rates, in the order the request sends them, so that the reply's
// items match them by position.
//
// A mock interview: every "Panel" turn opens a pair and the turns after it, joined by
// single spaces, are its answer. Otherwise the questions come from the suggested answers
// (those of at least 4 words, each question once, in the order they were first asked), and
// each is answered by the "You" turns from its ask time up to the next question's. A
// question answered in fewer than 3 words is dropped when the next one came within 20 s.
// Words here are pieces between spaces (U+0020) only (spaceSeparatedWordCount).
QList<QuestionPair> questionPairs(const SavedSession& session);

// Earliest ask time per question (askedAt, else at), keyed by the question in NFC.
QHash<QString, QDateTime> firstAskTimes(const QList<SavedSession::Answer>& answers);
// The answer's question with the earliest ask time the table holds for it, or the
// answer's own time when it holds none.
std::pair<QString, QDateTime> firstAskedTime(const SavedSession::Answer& answer,
                                             const QHash<QString, QDateTime>& table);
// A turn of the user ("You", exactly) that began in [start, end); no end: open-ended.
bool isAnswerTurn(const SavedSession::Turn& turn, const QDateTime& start,
                  const std::optional<QDateTime>& end);

// The request body: the pairs, the language, live or mock, and the setup's role, resume,
// provider and model when it has them.
QJsonObject requestBody(const SavedSession& session, const QList<QuestionPair>& pairs);

// One stored item per position present in both lists; question and answer come from the
// pair, never from the service. A "skipped" that is false is not kept.
QList<SessionFeedback::Item> mergeReply(const QList<QuestionPair>& pairs, const QList<Reply::Item>& items);

// The debrief request for these pairs: "api/feedback", the debriefed session's id as
// "X-Session-Id" (not the running session's), a 90 s limit. Fails like
// Account::authorizedRequest.
QCoro::Task<ServiceRequest> feedbackRequest(SavedSession session, QList<QuestionPair> pairs);

// Asks the service for the debrief of the session. Fails with the no-questions text when
// there is nothing to rate (nothing is sent), like Account::send when the request fails,
// and with JsonError when the reply does not fit.
QCoro::Task<SessionFeedback> requestFeedback(SavedSession session);

} // namespace FeedbackService
