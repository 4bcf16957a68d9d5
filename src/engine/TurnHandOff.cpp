#include "engine/TurnHandOff.h"

#include "audio/AnalyzerTranscriber.h"
#include "audio/LiveTranscriber.h"
#include "engine/Coach.h"
#include "engine/EchoFilter.h"
#include "model/TextNormal.h"
#include "model/Words.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"

#include <QSet>
#include <utility>

TurnHandOff::TurnHandOff(Coach& coach, QObject* parent)
    : QObject(parent)
    , m_coach(coach)
    , m_micMutedUntil(Coach::distantPast()) {}

// ---- the transcribers' callbacks ----

void TurnHandOff::wire(LiveTranscriber& transcriber) {
    const Speaker speaker = transcriber.speaker();
    const QPointer<TurnHandOff> self(this);
    transcriber.onError = [self](const QString& text) {
        onMainThread(self, [text = nfc(text)](TurnHandOff& handOff) { handOff.handleError(text); });
    };
    transcriber.onPartial = [self, speaker](const QString& text) {
        onMainThread(self, [speaker, text = nfc(text)](TurnHandOff& handOff) {
            handOff.handlePartial(speaker, text);
        });
    };
    if (speaker == Speaker::them) {
        transcriber.onPause = [self](const QString& text) {
            onMainThread(self, [text = nfc(text)](TurnHandOff& handOff) { handOff.handlePause(text); });
        };
        transcriber.onPauseRead = [self](const QString& text) {
            onMainThread(self, [text = nfc(text)](TurnHandOff& handOff) { handOff.handlePauseRead(text); });
        };
    }
    transcriber.onFinal = [self, speaker](const QString& text) {
        onMainThread(
            self, [speaker, text = nfc(text)](TurnHandOff& handOff) { handOff.handleFinal(speaker, text); });
    };
}

bool TurnHandOff::isMicMuted() const {
    return m_micMuted || Clock::instance().now() < m_micMutedUntil;
}

void TurnHandOff::handleError(const QString& text) {
    Q_EMIT errorReported(text);
}

void TurnHandOff::handlePartial(Speaker speaker, const QString& text) {
    if (speaker == Speaker::me && continuesClosedTurn(text)) {
        handleRestOfClosedTurn(text, false);
        return;
    }
    if (speaker == Speaker::me && isMicMuted())
        return;
    updateSegment(speaker, speaker == Speaker::them ? withKeptText(text) : text);
}

void TurnHandOff::handlePause(const QString& text) {
    const QString heard = withKeptText(text);
    m_pauseHeard = heard;
    if (asksAtPause(heard))
        m_coach.considerQuestion(heard, Coach::triggerPause);
}

bool TurnHandOff::asksAtPause(const QString& text) {
    return hasQuestionMark(text) || wordCount(text) >= pauseQuestionWords;
}

void TurnHandOff::handlePauseRead(const QString& reading) {
    if (!m_pauseHeard)
        return;
    const QString heard = *std::exchange(m_pauseHeard, std::nullopt);
    const QString read = withKeptText(reading);
    if (!m_coach.answeredAtPause(heard)) {
        // Unanswered, the pause's text was only shown: the recognizer's final reading stands.
        // A recognizer behind the audio had not heard the speech up to the pause when it was
        // noticed; its reading of it is then what the pause offers.
        if (!asksAtPause(heard) && asksAtPause(read))
            m_coach.considerQuestion(read, Coach::triggerPause);
        return;
    }
    if (keepsMostWordsOf(read, heard)) {
        m_coach.takeReading(heard, read);
        return;
    }
    // The final reading drops what the coach answered (it may be empty): the turn keeps the
    // words answered, and goes on from them.
    m_kept = Kept{reading, heard};
}

QString TurnHandOff::withKeptText(const QString& text) const {
    if (!m_kept || !text.startsWith(m_kept->reading))
        return text;
    return joinTranscript(m_kept->heard, text.mid(m_kept->reading.size()));
}

bool TurnHandOff::keepsMostWordsOf(const QString& reading, const QString& heard) {
    const QStringList heardWords = normalizedWords(heard);
    const QStringList readWords = normalizedWords(reading);
    const QSet<QString> heardSet(heardWords.cbegin(), heardWords.cend());
    QSet<QString> kept(readWords.cbegin(), readWords.cend());
    kept.intersect(heardSet);
    return 2 * kept.size() >= heardSet.size();
}

void TurnHandOff::handleFinal(Speaker speaker, const QString& text) {
    if (speaker == Speaker::them) {
        const QString said = withKeptText(text);
        m_kept.reset();
        m_pauseHeard.reset();
        if (said.isEmpty()) {
            dropOpenSegment(speaker);
        } else {
            updateSegment(speaker, said);
            closeSegment(speaker);
        }
        m_coach.turnEnded(speaker, said);
        return;
    }
    if (continuesClosedTurn(text)) {
        handleRestOfClosedTurn(text, true);
        return;
    }
    if (isMicMuted())
        return;
    // Decided before the transcript changes, which the echo test reads.
    const bool echo = isEcho(text);
    if (text.isEmpty()) {
        dropOpenSegment(speaker);
    } else {
        updateSegment(speaker, text);
        closeSegment(speaker);
    }
    // A turn the recognizer took back said nothing: the user has not spoken.
    if (!echo && !text.isEmpty())
        m_coach.turnEnded(speaker, text);
}

// ---- the user's turn that the next question closed ----

void TurnHandOff::closeTurnForNextQuestion() {
    const auto open = m_openSegment.constFind(Speaker::me);
    if (open == m_openSegment.cend())
        return;
    // The user may still be speaking: the transcriber goes on with this turn, and what it
    // still says of it belongs here, not under the next question.
    const QUuid id = open.value();
    m_openSegment.remove(Speaker::me);
    const qsizetype index = indexOfSegment(m_segments, id);
    if (index >= 0)
        setSegmentFinal(index);
    m_closedForNext = id;
}

bool TurnHandOff::continuesClosedTurn(const QString& text) {
    if (!m_closedForNext)
        return false;
    // The transcriber reports a turn's whole text so far, so its rest repeats what the
    // closed segment shows; a turn that says something else is the next one (the closed
    // turn may also have ended without a final text).
    const qsizetype index = indexOfSegment(m_segments, *m_closedForNext);
    if (index >= 0 && repeatsWords(normalizedWords(m_segments.at(index).text), normalizedWords(text)))
        return true;
    m_closedForNext.reset();
    return false;
}

void TurnHandOff::handleRestOfClosedTurn(const QString& text, bool isFinal) {
    const QUuid id = *m_closedForNext;
    if (isFinal)
        m_closedForNext.reset();
    // While the next question is read aloud, the microphone hears the voice too.
    if (isMicMuted())
        return;
    const qsizetype index = indexOfSegment(m_segments, id);
    if (index >= 0)
        setSegmentText(index, text, Clock::instance().now());
}

// ---- segments ----

qsizetype TurnHandOff::takeOpenSegment(Speaker speaker) {
    const auto open = m_openSegment.constFind(speaker);
    if (open == m_openSegment.cend())
        return -1;
    const qsizetype index = indexOfSegment(m_segments, open.value());
    m_openSegment.remove(speaker);
    return index;
}

void TurnHandOff::dropOpenSegment(Speaker speaker) {
    const qsizetype index = takeOpenSegment(speaker);
    if (index >= 0)
        removeSegment(index);
}

void TurnHandOff::updateSegment(Speaker speaker, const QString& text) {
    if (text.isEmpty())
        return;
    if (speaker == Speaker::me && isEcho(text)) {
        dropOpenSegment(Speaker::me);
        return;
    }
    m_coach.heard(speaker, text);
    const QDateTime now = Clock::instance().now();
    const auto open = m_openSegment.constFind(speaker);
    if (open != m_openSegment.cend()) {
        const qsizetype index = indexOfSegment(m_segments, open.value());
        if (index >= 0) {
            setSegmentText(index, text, now);
            return;
        }
    }
    const Segment segment = Segment::make(speaker, text, now);
    m_openSegment.insert(speaker, segment.id);
    appendSegment(segment);
}

void TurnHandOff::closeSegment(Speaker speaker) {
    const qsizetype index = takeOpenSegment(speaker);
    if (index >= 0)
        setSegmentFinal(index);
}

bool TurnHandOff::isEcho(const QString& text) const {
    return isEchoOfCall(text, m_segments, Clock::instance().now());
}

void TurnHandOff::appendFinished(Speaker speaker, const QString& text) {
    appendSegment(Segment::make(speaker, text, Clock::instance().now(), true));
}

void TurnHandOff::closeOpenSegments() {
    const QList<QUuid> open = m_openSegment.values();
    m_openSegment.clear();
    for (const QUuid& id : open) {
        const qsizetype index = indexOfSegment(m_segments, id);
        if (index >= 0)
            setSegmentFinal(index);
    }
}

QList<Segment> TurnHandOff::closedCopy() const {
    QList<Segment> closed = m_segments;
    for (auto it = m_openSegment.cbegin(); it != m_openSegment.cend(); ++it) {
        const qsizetype index = indexOfSegment(closed, it.value());
        if (index >= 0)
            closed[index].isFinal = true;
    }
    return closed;
}

void TurnHandOff::clear() {
    m_openSegment.clear();
    beginSession();
    resetSegments(QList<Segment>());
}

void TurnHandOff::beginSession() {
    m_closedForNext.reset();
    m_pauseHeard.reset();
    m_kept.reset();
}

// ---- every change of the transcript ----

void TurnHandOff::appendSegment(const Segment& segment) {
    const int index = int(m_segments.size());
    Q_EMIT segmentAboutToBeAppended(index);
    m_segments.append(segment);
    Q_EMIT segmentAppended(index);
    Q_EMIT segmentsChanged();
}

void TurnHandOff::setSegmentText(qsizetype index, const QString& text, const QDateTime& at) {
    Segment& segment = m_segments[index];
    // The time moves on also for the same text: the echo filter asks when the call side
    // last reported, not what it said. Views show neither, so that alone is not told.
    segment.updatedAt = at;
    if (segment.text == text)
        return;
    segment.text = text;
    Q_EMIT segmentChanged(int(index));
    Q_EMIT segmentsChanged();
}

void TurnHandOff::setSegmentFinal(qsizetype index) {
    Segment& segment = m_segments[index];
    if (segment.isFinal)
        return;
    segment.isFinal = true;
    Q_EMIT segmentChanged(int(index));
    Q_EMIT segmentsChanged();
}

void TurnHandOff::removeSegment(qsizetype index) {
    Q_EMIT segmentAboutToBeRemoved(int(index));
    m_segments.removeAt(index);
    Q_EMIT segmentRemoved(int(index));
    Q_EMIT segmentsChanged();
}

void TurnHandOff::resetSegments(QList<Segment> segments) {
    if (m_segments.isEmpty() && segments.isEmpty())
        return;
    Q_EMIT segmentsAboutToBeReset();
    m_segments = std::move(segments);
    Q_EMIT segmentsReset();
    Q_EMIT segmentsChanged();
}
