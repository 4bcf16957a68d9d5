#pragma once

#include "platform/NetworkError.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QByteArray>
#include <QObject>
#include <QPointer>

class Cancellation;
class QNetworkReply;

// Reads one HTTP reply as it arrives, and never more of it than a limit set for its kind, so
// that no server, broken or hostile, can make the program hold more. Every reply the program
// reads goes through one: the Kestrova service's, the sign-in service's, the streamed answer
// and the update feed.
//
// A reply whose body passes the limit is stopped there, and the read ends at once with
// isTooLong() (tooLongError() is its failure).
//
// A reply has a deadline for the whole of it, from the request to its last byte: its
// request's time limit (QNetworkRequest::transferTimeout, which Qt only applies to the wait
// between two pieces), or defaultDeadlineMs when it names none. A reply that trickles, or
// whose header never ends (bytes no limit on the body sees), is stopped there: its connection
// is closed and what it held let go, and the read ends with isOutOfTime() (outOfTimeError()
// is its failure, "The request timed out."). The deadline runs on the injectable clock. A
// header sent faster than Qt reads it keeps Qt's network thread from ever seeing the drop:
// StuckConnection closes that connection.
//
// Stopping: a reply nobody wants any more (too long, called off, its reader gone) is never
// aborted. Its own failure may already be on its way from Qt's network thread, and Qt 6.4
// reports an abort on top of that as an internal error ("error must only be called once").
// stop() drops it instead: it stops listening and deletes it, which ends the transfer
// quietly.
//
// Reading a reply whole:
//
//     ReplyReader reader(manager.get(request), limit);
//     co_await reader.whenEnded(cancellation);      // the reply ended, or the call is off
//     if (reader.isTooLong()) throw reader.tooLongError();
//     … reader.reply()->error(), the status …, reader.takeBody()
//
// As it arrives: connect to received() and take the bytes with takeBody(); ended() follows
// the last of them. Receivers may delete the reader. Main thread only.
class ReplyReader : public QObject {
    Q_OBJECT

public:
    // Takes the reply over: it goes with the reader.
    ReplyReader(QNetworkReply* reply, qint64 limit, QObject* parent = nullptr);
    ~ReplyReader() override;

    static constexpr qint64 defaultDeadlineMs = 60000;

    // The reply, until it is stopped (too long, out of time, or by stop()); null afterwards.
    QNetworkReply* reply() const { return m_reply; }
    // The reply finished, or was stopped for being too long or out of time.
    bool hasEnded() const { return m_ended; }
    bool isTooLong() const { return m_tooLong; }
    // The failure of a read stopped for being too long; it names the limit.
    NetworkError tooLongError() const;
    bool isOutOfTime() const { return m_outOfTime; }
    NetworkError outOfTimeError() const;
    qint64 limit() const { return m_limit; }
    // Another limit for the rest of the read (a refusal is shorter than an answer); bytes
    // read so far count against it.
    void setLimit(qint64 limit);

    // The bytes read and not taken yet.
    QByteArray takeBody();

    // Until the reply has ended, or the cancellation (when given) has been called off.
    QCoro::Task<void> whenEnded(Cancellation* cancellation = nullptr);

    // Drops the reply (see above): nothing more is read or reported.
    void stop();

Q_SIGNALS:
    // Bytes arrived: takeBody() has them.
    void received();
    // Once: the reply finished, or it was stopped for being too long or out of time.
    void ended();

private:
    void holdBuffer();
    void readArrived();
    void finishArrived();
    void stopTooLong();
    void stopOutOfTime();
    void end();

    QPointer<QNetworkReply> m_reply;
    qint64 m_limit;
    qint64 m_read = 0;
    QByteArray m_body;
    bool m_ended = false;
    bool m_tooLong = false;
    bool m_outOfTime = false;
    quint64 m_deadline = 0;
};
