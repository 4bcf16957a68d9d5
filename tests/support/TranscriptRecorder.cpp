/*
 * Turns a transcriber's callbacks into prefixed strings in one list, which the queries then search
 * by prefix. One mutex guards both that list and the error times, so callbacks can arrive on one
 * thread while a test reads on another. The queries that scan work on a copy from events(), so
 * they see one moment and hold no lock while looping.
 */
#include "TranscriptRecorder.h"

#include "platform/Clock.h"

#include <utility>

void TranscriptRecorder::attach(LiveTranscriber& transcriber) {
    // The callbacks capture this, so the recorder must outlive their use.
    transcriber.onPartial = [this](const QString& text) { add(QStringLiteral("partial:") + text); };
    transcriber.onFinal = [this](const QString& text) { add(QStringLiteral("final:") + text); };
    transcriber.onError = [this](const QString& text) {
        add(QStringLiteral("error:") + text);
        // Taken only after add() has released it: QMutex is not recursive by default.
        QMutexLocker lock(&m_mutex);
        m_errorTimes << Clock::instance().monotonicMs();
    };
    transcriber.onPause = [this](const QString& text) { add(QStringLiteral("pause:") + text); };
    transcriber.onPauseRead = [this](const QString& text) { add(QStringLiteral("pauseRead:") + text); };
}

void TranscriptRecorder::add(const QString& event) {
    QMutexLocker lock(&m_mutex);
    m_events << event;
}

QStringList TranscriptRecorder::events() const {
    QMutexLocker lock(&m_mutex);
    return m_events;
}

QStringList TranscriptRecorder::take() {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_events, {});
}

QList<qint64> TranscriptRecorder::errorTimes() const {
    QMutexLocker lock(&m_mutex);
    return m_errorTimes;
}

void TranscriptRecorder::clear() {
    QMutexLocker lock(&m_mutex);
    m_events.clear();
    m_errorTimes.clear();
}

// Cuts the six characters of the prefix: "final:yes" gives "yes".
QStringList TranscriptRecorder::finals() const {
    QStringList out;
    for (const QString& event : events())
        if (event.startsWith(QLatin1String("final:")))
            out << event.mid(6);
    return out;
}

int TranscriptRecorder::indexOf(const QString& prefix, int from) const {
    const QStringList list = events();
    for (int i = std::max(from, 0); i < list.size(); ++i)
        if (list[i].startsWith(prefix))
            return i;
    return -1;
}

bool TranscriptRecorder::partialsBeforeEachFinal() const {
    bool partialSeen = false;
    for (const QString& event : events()) {
        if (event.startsWith(QLatin1String("partial:"))) {
            partialSeen = true;
        } else if (event.startsWith(QLatin1String("final:"))) {
            if (!partialSeen)
                return false;
            // Each final uses up the partials before it: partial, final, final gives false.
            partialSeen = false;
        }
    }
    return true;
}
