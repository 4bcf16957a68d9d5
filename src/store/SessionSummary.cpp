/*
 * Reduces a saved session to the few fields kept in memory. The other two builders go through the
 * two-argument one, which copies the fields and digests the bytes: one encodes the session first,
 * the other passes no bytes and then replaces both times.
 */
#include "store/SessionSummary.h"

#include <QHash>

SessionSummary SessionSummary::of(const SavedSession& session, const QByteArray& bytes) {
    SessionSummary summary;
    summary.id = session.id;
    summary.startedAt = session.startedAt;
    summary.endedAt = session.endedAt;
    summary.account = session.account;
    if (session.setup)
        summary.kind = session.setup->kind;
    summary.title = session.title();
    summary.answerCount = session.answers.size();
    summary.content = qHash(bytes);
    return summary;
}

SessionSummary SessionSummary::of(const SavedSession& session) {
    return of(session, session.encode());
}

namespace {
// A session file keeps times to the second.
QDateTime wholeSeconds(const QDateTime& time) {
    // Drops the milliseconds: 10:15:30.750 becomes 10:15:30 in UTC. An invalid time stays invalid,
    // where the conversion would make a real date of it.
    return time.isValid() ? QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC) : time;
}
} // namespace

SessionSummary SessionSummary::unwritten(const SavedSession& session) {
    SessionSummary summary = of(session, QByteArray());
    summary.startedAt = wholeSeconds(session.startedAt);
    summary.endedAt = wholeSeconds(session.endedAt);
    return summary;
}
