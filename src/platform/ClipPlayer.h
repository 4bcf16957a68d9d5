#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Plays one encoded audio clip from memory (whatever the platform can decode: WAV, MP3,
// Ogg, ...). One clip at a time, on the main thread.
//
// After play() exactly one of finished(), unplayable() and failed() follows, never from
// inside play() itself, unless stop() or another play() comes first: a stopped clip
// reports nothing more.
class ClipPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ClipPlayer() override = default;

    // Stops the clip that is playing, if any, then starts this one.
    virtual void play(const QByteArray& data) = 0;
    // Silences the clip at once; nothing more is reported for it. Harmless when idle.
    virtual void stop() = 0;

Q_SIGNALS:
    // The clip is decoded and its sound starts; its length in milliseconds, or -1 when the
    // platform cannot tell.
    void started(qint64 durationMs);
    // The clip played to its end.
    void finished();
    // Nothing was heard: the data is not audio the platform can decode, or its sound could
    // not start.
    void unplayable(const QString& reason);
    // The sound broke off after it had started.
    void failed(const QString& reason);
};
