#pragma once

#include "audio/LiveTranscriber.h"

#include <QMutex>
#include <QStringList>

// Keeps what a transcriber reports, from any thread, as "partial:…", "final:…", "error:…"
// and "pause:…" events in arrival order.
class TranscriptRecorder {
public:
    void attach(LiveTranscriber& transcriber);
    void add(const QString& event);
    QStringList events() const;
    QStringList finals() const;
    // The position of the first event with this prefix at or after from; -1 when none.
    int indexOf(const QString& prefix, int from = 0) const;
    // Whether each final is preceded by a partial since the final before it.
    bool partialsBeforeEachFinal() const;

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};
