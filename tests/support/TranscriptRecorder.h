#pragma once

#include "audio/LiveTranscriber.h"

#include <QList>
#include <QMutex>
#include <QStringList>

// Keeps what a transcriber reports, from any thread, as "partial:…", "final:…", "error:…",
// "pause:…" and "pauseRead:…" events in arrival order, and when each error came by the clock.
class TranscriptRecorder {
public:
    void attach(LiveTranscriber& transcriber);
    void add(const QString& event);
    QStringList events() const;
    // The events so far, which are then forgotten.
    QStringList take();
    // Clock::instance().monotonicMs() at each error, in order.
    QList<qint64> errorTimes() const;
    // Forgets the events and the error times.
    void clear();
    QStringList finals() const;
    // The position of the first event with this prefix at or after from; -1 when none.
    int indexOf(const QString& prefix, int from = 0) const;
    // Whether each final is preceded by a partial since the final before it.
    bool partialsBeforeEachFinal() const;

private:
    mutable QMutex m_mutex;
    QStringList m_events;
    QList<qint64> m_errorTimes;
};
