#pragma once

#include "platform/ClipPlayer.h"

#include <QMediaPlayer>
#include <QPointer>

class QAudioOutput;

// ClipPlayer over Qt Multimedia (QMediaPlayer with the GStreamer backend) on the default
// sound output. The clip is read from memory; nothing is written to disk. Only the end of
// the media counts as finished.
class MediaClipPlayer final : public ClipPlayer {
    Q_OBJECT

public:
    explicit MediaClipPlayer(QObject* parent = nullptr);
    ~MediaClipPlayer() override;

    void play(const QByteArray& data) override;
    void stop() override;

private:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void errorOccurred(QMediaPlayer::Error error, const QString& text);
    enum class Outcome { started, finished, unplayable, failed };
    // Reports on the next turn of the event loop, never from inside play(), and only while
    // no play() or stop() has come since.
    void report(Outcome outcome, const QString& reason = {}, qint64 durationMs = -1);
    // Ends the clip: its player goes, and with it every report it still had to make.
    void release();

    // A new player per clip, so that nothing a stopped clip's pipeline still reports can
    // be taken for the next clip. Its audio output and the buffer it reads are its children.
    QPointer<QMediaPlayer> m_player;
    bool m_started = false;
    // Counts play() and stop() calls; a deferred report carries the count it was made at.
    quint64 m_serial = 0;
};
