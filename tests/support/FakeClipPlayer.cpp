/*
 * Mimics a clip player by turning the test's calls into the player's signals. Refusals and
 * automatic starts are posted to the event loop with the serial number of their play(); a later
 * play(), stop() or ending raises the number, so an outdated signal is dropped.
 */
#include "FakeClipPlayer.h"

#include <QTimer>

namespace {
bool looksLikeWav(const QByteArray& data) {
    return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WAVE";
}
} // namespace

void FakeClipPlayer::play(const QByteArray& data) {
    m_playing = false;
    const quint64 serial = ++m_serial;
    played.append(data);
    if (!looksLikeWav(data)) {
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == m_serial)
                Q_EMIT unplayable(QStringLiteral("Could not determine type of stream."));
        });
        return;
    }
    m_playing = true;
    if (autoStart) {
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == m_serial && m_playing)
                Q_EMIT started(durationMs);
        });
    }
}

void FakeClipPlayer::stop() {
    // Raised even when nothing plays, which also cancels a refusal still waiting in the event
    // loop.
    ++m_serial;
    if (m_playing)
        ++stops;
    m_playing = false;
}

void FakeClipPlayer::start() {
    if (m_playing)
        Q_EMIT started(durationMs);
}

void FakeClipPlayer::finish() {
    if (!m_playing)
        return;
    // State changes before the signal, so a slot may call play() at once without having the new
    // clip's state overwritten.
    m_playing = false;
    ++m_serial;
    Q_EMIT finished();
}

void FakeClipPlayer::breakOff(const QString& reason) {
    if (!m_playing)
        return;
    m_playing = false;
    ++m_serial;
    Q_EMIT failed(reason);
}

void FakeClipPlayer::refuse(const QString& reason) {
    if (!m_playing)
        return;
    m_playing = false;
    ++m_serial;
    Q_EMIT unplayable(reason);
}
