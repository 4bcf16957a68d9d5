/*
 * Plays one clip at a time from memory, each through a fresh QMediaPlayer, and turns that player's
 * signals into started, finished, unplayable or failed. The signal handlers ignore any sender but
 * the current m_player, and an ending releases the player before it is reported. Outcomes go
 * through report(), which emits them later and drops those that a newer play() or stop() has
 * overtaken.
 */
#include "platform/MediaClipPlayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QTimer>
#include <QUrl>

namespace {
// The GStreamer backend of Qt 6.4 reads a device only when it also has a source name; the
// name carries no extension, so the format is found from the data.
const QUrl kSourceName(QStringLiteral("question-clip"));
} // namespace

MediaClipPlayer::MediaClipPlayer(QObject* parent)
    : ClipPlayer(parent) {}

MediaClipPlayer::~MediaClipPlayer() {
    release();
}

void MediaClipPlayer::play(const QByteArray& data) {
    release();
    // Counted up before the empty check, so that the report for an empty clip carries the new
    // number while reports still queued for the previous clip are dropped.
    ++m_serial;
    if (data.isEmpty()) {
        report(Outcome::unplayable, QStringLiteral("The clip is empty."));
        return;
    }

    auto* player = new QMediaPlayer(this);
    auto* output = new QAudioOutput(player);
    auto* buffer = new QBuffer(player);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    player->setAudioOutput(output);
    // Signals are connected, and m_player and m_started set, before the source is given: a status
    // or error raised during setSourceDevice() or play() would otherwise be missed or ignored.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &MediaClipPlayer::mediaStatusChanged);
    connect(player, &QMediaPlayer::errorOccurred, this, &MediaClipPlayer::errorOccurred);
    m_player = player;
    m_started = false;
    player->setSourceDevice(buffer, kSourceName);
    player->play();
}

void MediaClipPlayer::stop() {
    ++m_serial;
    release();
}

void MediaClipPlayer::release() {
    if (!m_player)
        return;
    QMediaPlayer* player = m_player;
    // Forgotten and disconnected before stop(), so that the status changes stop() itself causes
    // are not taken for an outcome of the clip.
    m_player = nullptr;
    player->disconnect(this);
    player->stop();
    // Not deleted at once: this may run inside one of the player's own signals.
    player->deleteLater();
}

void MediaClipPlayer::mediaStatusChanged(QMediaPlayer::MediaStatus status) {
    if (!m_player || sender() != m_player)
        return;
    switch (status) {
    case QMediaPlayer::BufferedMedia:
        // The status can return to buffered during playback; m_started keeps started to one report
        // per clip. A duration of 0 is passed on as -1, one of 2500 as it is.
        if (!m_started && m_player->playbackState() == QMediaPlayer::PlayingState) {
            m_started = true;
            const qint64 duration = m_player->duration();
            report(Outcome::started, {}, duration > 0 ? duration : -1);
        }
        break;
    case QMediaPlayer::EndOfMedia:
        release();
        report(Outcome::finished);
        break;
    case QMediaPlayer::InvalidMedia: {
        // Taken before release(), which clears m_player.
        const QString reason = m_player->errorString().isEmpty()
                                   ? QStringLiteral("The clip is not audio that can be played.")
                                   : m_player->errorString();
        const bool started = m_started;
        release();
        report(started ? Outcome::failed : Outcome::unplayable, reason);
        break;
    }
    default:
        break;
    }
}

void MediaClipPlayer::errorOccurred(QMediaPlayer::Error error, const QString& text) {
    if (!m_player || sender() != m_player || error == QMediaPlayer::NoError)
        return;
    const QString reason = text.isEmpty() ? QStringLiteral("The clip could not be played.") : text;
    // An error before the start means unplayable, one after it failed. Once released, the player
    // can't report the same fault again as InvalidMedia.
    const bool started = m_started;
    release();
    report(started ? Outcome::failed : Outcome::unplayable, reason);
}

void MediaClipPlayer::report(Outcome outcome, const QString& reason, qint64 durationMs) {
    // If play() made the count 1 and stop() then makes it 2, a report queued at 1 is dropped.
    // release() leaves the count alone, so an ending reported right after it still gets through.
    const quint64 serial = m_serial;
    QTimer::singleShot(0, this, [this, serial, outcome, reason, durationMs] {
        if (serial != m_serial)
            return;
        switch (outcome) {
        case Outcome::started:
            Q_EMIT started(durationMs);
            break;
        case Outcome::finished:
            Q_EMIT finished();
            break;
        case Outcome::unplayable:
            Q_EMIT unplayable(reason);
            break;
        case Outcome::failed:
            Q_EMIT failed(reason);
            break;
        }
    });
}
