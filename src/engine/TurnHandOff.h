#pragma once

#include "model/Segment.h"
#include "model/Speaker.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

class Coach;
class LiveTranscriber;

// The receiving side of a session's transcribers: it keeps the running transcript (one
// growing segment per speaker, closed when the speaker's turn ends) and hands the text on to
// the coach: the growing text of each turn, the call side's pauses and each finished turn.
// A pause the coach answered is tied to the recognizer's final reading of it: the answer's
// question takes that reading, or, where the reading drops the words answered, the turn
// keeps them.
// The microphone's text is filtered first: text heard while a mock question is read aloud,
// and text that only repeats what the call said a moment ago, reach neither the transcript
// nor the coach.
//
// Main thread only. The transcribers' callbacks hop here from their own threads (wire), and
// do nothing once this object is gone. Times come from Clock::instance().
class TurnHandOff : public QObject {
    Q_OBJECT

public:
    // A call-side pause is offered to the coach with this many words, or a question mark.
    static constexpr int pauseQuestionWords = 10;

    explicit TurnHandOff(Coach& coach, QObject* parent = nullptr);

    // The running transcript, oldest segment first.
    const QList<Segment>& segments() const { return m_segments; }

    // Installs the transcriber's callbacks: each hops to the main thread with its text in NFC.
    // Only the call side's pauses are taken.
    void wire(LiveTranscriber& transcriber);

    // Microphone text is dropped while muted (a mock question is read aloud) and until the
    // given time (just after it).
    void setMicrophoneMuted(bool muted) { m_micMuted = muted; }
    void muteMicrophoneUntil(const QDateTime& until) { m_micMutedUntil = until; }
    QDateTime micMutedUntil() const { return m_micMutedUntil; }

    // Adds a finished segment of the speaker that no transcriber text changes: a question the
    // mock interview asks.
    void appendFinished(Speaker speaker, const QString& text);
    // Ends the user's open turn where it stands, for the next question: its segment becomes
    // final and is not handed on as a finished turn. What the transcriber still says of that
    // turn stays in its segment, never under the next question, never with the coach.
    void closeTurnForNextQuestion();
    // Makes every open segment final, as the end of a session does.
    void closeOpenSegments();
    // The transcript with its open segments marked final, as a session that ends keeps it.
    QList<Segment> closedCopy() const;
    // Empties the transcript for a new session.
    void clear();
    // A session begins: nothing a transcriber says any more belongs to a turn of the last one
    // (one the next question closed, or one answered at its pause).
    void beginSession();

Q_SIGNALS:
    // The transcript, change by change, as SessionModel passes it on to the windows (its
    // signals of the same names say when each comes).
    void segmentAboutToBeAppended(int index);
    void segmentAppended(int index);
    void segmentChanged(int index);
    void segmentAboutToBeRemoved(int index);
    void segmentRemoved(int index);
    void segmentsAboutToBeReset();
    void segmentsReset();
    void segmentsChanged();
    // A transcriber's error or status line, for the session's status.
    void errorReported(const QString& text);

private:
    // The engine's tests reach the steps below through this seam (tests/support).
    friend class TurnHandOffTestSeam;

    void handlePartial(Speaker speaker, const QString& text);
    void handleFinal(Speaker speaker, const QString& text);
    void handlePause(const QString& text);
    // Whether a pause with this text is offered to the coach.
    static bool asksAtPause(const QString& text);
    // The recognizer's final reading of the call side's turn up to its last pause.
    void handlePauseRead(const QString& reading);
    void handleError(const QString& text);
    // Whether microphone text only repeats what the call (in a mock: the questions) said.
    bool isEcho(const QString& text) const;
    void updateSegment(Speaker speaker, const QString& text);
    void closeSegment(Speaker speaker);
    // The speaker's turn ended without text: its open segment goes, since a turn that ends
    // empty said nothing.
    void dropOpenSegment(Speaker speaker);
    // Forgets the speaker's open segment; its index in segments, -1 when there is none.
    qsizetype takeOpenSegment(Speaker speaker);
    // Whether microphone text is the rest of the user's turn that the next question closed
    // while the transcriber went on with it; forgets that turn once a text is not.
    bool continuesClosedTurn(const QString& text);
    // The rest of that turn goes to its own segment; muted text is dropped. Its final text
    // ends the turn.
    void handleRestOfClosedTurn(const QString& text, bool isFinal);
    bool isMicMuted() const;
    // The call side's text with what the coach answered at the pause in place of a final
    // reading that dropped it.
    QString withKeptText(const QString& text) const;
    // Whether the reading keeps at least half of the distinct words heard.
    static bool keepsMostWordsOf(const QString& reading, const QString& heard);

    // Every change of the transcript goes through these, which tell it precisely.
    void appendSegment(const Segment& segment);
    // Sets the text (updatedAt to `at`); emits only when the text changed.
    void setSegmentText(qsizetype index, const QString& text, const QDateTime& at);
    void setSegmentFinal(qsizetype index);
    void removeSegment(qsizetype index);
    void resetSegments(QList<Segment> segments);

    Coach& m_coach;
    QList<Segment> m_segments;
    QHash<Speaker, QUuid> m_openSegment;
    // The user's segment that the next question closed while its utterance went on; its rest
    // is awaited.
    std::optional<QUuid> m_closedForNext;
    bool m_micMuted = false;
    QDateTime m_micMutedUntil;
    // What the call side's last pause in the open turn reported, until its reading comes.
    std::optional<QString> m_pauseHeard;
    // The open call turn keeps what the coach answered at its pause (heard) where the
    // recognizer's final reading (reading, at the start of every later text) dropped it.
    struct Kept {
        QString reading;
        QString heard;
    };
    std::optional<Kept> m_kept;
};
