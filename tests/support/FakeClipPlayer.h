#pragma once

#include "platform/ClipPlayer.h"

#include <QByteArrayList>

// A clip player the test drives. play() records the clip; data that is not a RIFF/WAVE
// file is refused (unplayable) on the next turn of the event loop, as a real player refuses
// what it cannot decode. Any other clip plays until the test ends it with finish(),
// breakOff() or refuse(); unless autoStart is off, started() follows on the next turn.
class FakeClipPlayer final : public ClipPlayer {
    Q_OBJECT

public:
    using ClipPlayer::ClipPlayer;

    void play(const QByteArray& data) override;
    void stop() override;

    // ---- seen by the test ----
    QByteArrayList played;
    int stops = 0;
    bool isPlaying() const { return m_playing; }

    // ---- set by the test ----
    // The length started() reports; -1 for unknown.
    qint64 durationMs = 300;
    bool autoStart = true;

    // ---- the player's side: each ends the clip that is playing, at once ----
    void start();
    void finish();
    void breakOff(const QString& reason = QStringLiteral("The sound device went away."));
    void refuse(const QString& reason = QStringLiteral("Could not determine type of stream."));

private:
    bool m_playing = false;
    quint64 m_serial = 0;
};
