#pragma once

#include "model/SessionSetup.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "platform/Clock.h"
#include "platform/SharedResult.h"
#include <QCoroTask>
#endif
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ClipPlayer;
class SpeechSynthesizer;

// Reads the questions of a mock interview aloud. It prefers the service's voice: a clip
// from "api/speech" per question text, fetched once and kept until reset(), played from
// memory. Signed out, when the request fails, or when the clip cannot be played, the
// system voice speaks the text in the session's language instead.
//
// Only the most recent speak() ever makes a sound, and its completion runs once, on a
// later turn of the event loop, when the sound has ended: played or spoken to the end,
// broken off by an error, or still not ended 30 s after it started (a clip longer than
// that gets its own length and 5 s more), so that a caller that mutes the microphone while
// a question is read never waits for ever. stop() and reset() drop the completion without
// calling it.
//
// All on the main thread.
class QuestionSpeaker : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void()>;

    enum class State { idle, waitingForClip, playingClip, speakingWithSystemVoice };

    // The service request for one clip.
    static inline const QString speechPath = QStringLiteral("api/speech");
    static constexpr qint64 requestTimeoutMs = 20000;
    // A sound that has not ended this long after it started counts as ended.
    static constexpr qint64 soundTimeoutMs = 30000;
    // What a clip of known length gets beyond that length before it counts as ended.
    static constexpr qint64 clipGraceMs = 5000;
    // The system voice's speed, as a fraction of its normal speed.
    static constexpr double systemVoiceRate = 0.95;

    // The platform's player and system voice are made on first use.
    explicit QuestionSpeaker(QObject* parent = nullptr);
    ~QuestionSpeaker() override;

    // Replaces the sound outputs (tests use fakes); any sound stops first, without its
    // completion. Either may be null: the platform's own is then made on first use.
    void setOutputs(std::unique_ptr<ClipPlayer> player, std::unique_ptr<SpeechSynthesizer> synthesizer);

    // Starts a fetch for every text that has none yet; all run at once.
    void prefetch(const QStringList& texts, SessionSetup::English language);
    // Stops any sound, then reads text aloud: its clip when the fetch brings one the player
    // accepts, else the system voice. onFinish runs once when the sound has ended.
    void speak(const QString& text, SessionSetup::English language, Completion onFinish);
    // Silences everything; the pending completion is dropped, and a clip that arrives later
    // makes no sound.
    void stop();
    // stop(), then forgets every clip and fetch: the next speak() of a text fetches anew.
    void reset();
    // Speaks text with the best system voice whose language code is exactly localeCode
    // (highest quality, the first listed among equals), else with the system's voice for
    // that language, else with its default voice; at 0.95 of the normal speed.
    void speakWithSystemVoice(const QString& text, const QString& localeCode);

    // The service's clip for text, or absent: signed out (no request, nothing logged), or
    // the request failed (logged). Never throws; uses nothing of a speaker.
    static QCoro::Task<std::optional<QByteArray>> fetchAudio(QString text, SessionSetup::English language);

    State state() const;
    // Whether a fetch is kept for the text (running or ended).
    bool hasFetch(const QString& text) const;
    // Whether the fetch kept for the text has ended, with a clip or without.
    bool isFetched(const QString& text) const;

private:
    using Fetch = SharedResult<std::optional<QByteArray>>;
    enum class Sound { none, clip, voice };

    static QCoro::Task<void> runFetch(Fetch fetch, QString text, SessionSetup::English language);
    static QCoro::Task<void> playWhenReady(QPointer<QuestionSpeaker> self, quint64 number, Fetch fetch);
    // The clip is ready (or absent) for request number.
    void startSound(std::optional<QByteArray> audio);

    ClipPlayer& player();
    SpeechSynthesizer& synthesizer();
    void connectPlayer();
    void connectSynthesizer();

    // The player's and the synthesizer's reports.
    void clipStarted(qint64 durationMs);
    void clipUnplayable();
    void soundEnded(Sound which);
    void soundFailed(Sound which, const QString& reason);

    void armTimeout(qint64 ms);
    void cancelTimeout();
    void timedOut(quint64 number);
    // Silences the engine that is sounding, keeping the completion.
    void silence();
    // Hands the end of the current sound to the completion, on the next turn of the loop.
    void finishLater();

    std::unique_ptr<ClipPlayer> m_player;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    Completion m_onFinish;
    // One fetch per distinct text (compared in NFC), whatever the language.
    QHash<QString, Fetch> m_audio;
    quint64 m_generation = 0;

    // The request being served: its text and system-voice locale, for the fall-back.
    QString m_text;
    QString m_locale;
    bool m_waiting = false;
    Sound m_sound = Sound::none;
    // The clock's timer of the time-out (Clock::TimerId).
    std::optional<quint64> m_timeout;
    qint64 m_timeoutMs = 0;
};
