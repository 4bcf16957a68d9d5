#include "TranscriptRecorder.h"

void TranscriptRecorder::attach(LiveTranscriber& transcriber) {
    transcriber.onPartial = [this](const QString& text) { add(QStringLiteral("partial:") + text); };
    transcriber.onFinal = [this](const QString& text) { add(QStringLiteral("final:") + text); };
    transcriber.onError = [this](const QString& text) { add(QStringLiteral("error:") + text); };
    transcriber.onPause = [this](const QString& text) { add(QStringLiteral("pause:") + text); };
}

void TranscriptRecorder::add(const QString& event) {
    QMutexLocker lock(&m_mutex);
    m_events << event;
}

QStringList TranscriptRecorder::events() const {
    QMutexLocker lock(&m_mutex);
    return m_events;
}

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
            partialSeen = false;
        }
    }
    return true;
}
