/*
 * Reads one text at a time aloud, as an audio clip from the service or, when there is none, with
 * the system voice. speak silences what came before, joins or starts the fetch for its text and
 * waits for it; startSound then picks the output. An end, a failure or a timeout leads to
 * finishLater, which runs the completion from the event loop. m_generation ties these steps
 * together: stop and speak raise it, and a step that finds its own number outdated does nothing.
 * Fetched audio is kept by text until reset.
 */
#include "engine/QuestionSpeaker.h"

#include "model/Error.h"
#include "platform/ClipPlayer.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "platform/MediaClipPlayer.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/SystemSpeechSynthesizer.h"
#include "service/Account.h"

#include <QJsonObject>
#include <QMetaObject>
#include <algorithm>

namespace {
// Texts that differ only in their Unicode form are one text.
QString fetchKey(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

std::optional<QJsonValue> speechBody(const QString& text, SessionSetup::English language) {
    QJsonObject body;
    body.insert(QStringLiteral("text"), text);
    body.insert(QStringLiteral("english"), rawValue(language));
    return QJsonValue(body);
}
} // namespace

QuestionSpeaker::QuestionSpeaker(QObject* parent)
    : QObject(parent) {}

QuestionSpeaker::~QuestionSpeaker() {
    stop();
}

void QuestionSpeaker::setOutputs(std::unique_ptr<ClipPlayer> player,
                                 std::unique_ptr<SpeechSynthesizer> synthesizer) {
    // The old outputs must fall silent while they still exist. An output passed as null is created
    // on first use.
    stop();
    m_player = std::move(player);
    m_synthesizer = std::move(synthesizer);
    if (m_player)
        connectPlayer();
    if (m_synthesizer)
        connectSynthesizer();
}

ClipPlayer& QuestionSpeaker::player() {
    if (!m_player) {
        m_player = std::make_unique<MediaClipPlayer>();
        connectPlayer();
    }
    return *m_player;
}

SpeechSynthesizer& QuestionSpeaker::synthesizer() {
    if (!m_synthesizer) {
        m_synthesizer = std::make_unique<SystemSpeechSynthesizer>();
        connectSynthesizer();
    }
    return *m_synthesizer;
}

void QuestionSpeaker::connectPlayer() {
    connect(m_player.get(), &ClipPlayer::started, this, &QuestionSpeaker::clipStarted);
    connect(m_player.get(), &ClipPlayer::finished, this, [this] { soundEnded(Sound::clip); });
    connect(m_player.get(), &ClipPlayer::unplayable, this, &QuestionSpeaker::clipUnplayable);
    connect(m_player.get(), &ClipPlayer::failed, this,
            [this](const QString& reason) { soundFailed(Sound::clip, reason); });
}

void QuestionSpeaker::connectSynthesizer() {
    connect(m_synthesizer.get(), &SpeechSynthesizer::finished, this, [this] { soundEnded(Sound::voice); });
    connect(m_synthesizer.get(), &SpeechSynthesizer::failed, this,
            [this](const QString& reason) { soundFailed(Sound::voice, reason); });
}

// ---- fetching ----

QCoro::Task<std::optional<QByteArray>> QuestionSpeaker::fetchAudio(QString text,
                                                                   SessionSetup::English language) {
    Account& account = Account::shared();
    if (!account.isSignedIn())
        co_return std::nullopt;
    const std::optional<QJsonValue> body = speechBody(text, language);
    try {
        ServiceRequest request = co_await account.authorizedRequest(speechPath, "POST", body);
        request.request.setTransferTimeout(int(requestTimeoutMs));
        const QByteArray audio = co_await account.send(std::move(request));
        co_return audio;
    } catch (const std::exception& error) {
        // Failures end here as an absent result, so runFetch still completes the fetch and a
        // waiting speak goes on with the system voice.
        klog("natural voice unavailable: %s", qPrintable(describe(error)));
    }
    co_return std::nullopt;
}

QCoro::Task<void> QuestionSpeaker::runFetch(Fetch fetch, QString text, SessionSetup::English language) {
    std::optional<QByteArray> audio = co_await fetchAudio(text, language);
    fetch.complete(std::move(audio));
}

void QuestionSpeaker::prefetch(const QStringList& texts, SessionSetup::English language) {
    for (const QString& text : texts) {
        const QString key = fetchKey(text);
        if (m_audio.contains(key))
            continue;
        Fetch fetch;
        // Stored before the request starts, so a repeated text or a speak during the wait joins
        // the pending fetch instead of sending another. A fetch that brought no audio stays too,
        // and is not tried again until reset.
        m_audio.insert(key, fetch);
        detach(this, runFetch(fetch, text, language));
    }
}

bool QuestionSpeaker::hasFetch(const QString& text) const {
    return m_audio.contains(fetchKey(text));
}

bool QuestionSpeaker::isFetched(const QString& text) const {
    const auto found = m_audio.constFind(fetchKey(text));
    return found != m_audio.constEnd() && found->isDone();
}

// ---- speaking ----

void QuestionSpeaker::speak(const QString& text, SessionSetup::English language, Completion onFinish) {
    stop();
    // stop has raised the number already; raising it again also cuts off a completion queued while
    // stop was silencing the outputs.
    const quint64 number = ++m_generation;
    m_onFinish = std::move(onFinish);
    m_text = text;
    m_locale = speechLocale(language);
    m_waiting = true;
    // Ensures an entry for this text, so the value read next is a fetch under way or done, not a
    // default one.
    prefetch(QStringList(text), language);
    detach(this, playWhenReady(QPointer<QuestionSpeaker>(this), number, m_audio.value(fetchKey(text))));
}

QCoro::Task<void> QuestionSpeaker::playWhenReady(QPointer<QuestionSpeaker> self, quint64 number,
                                                 Fetch fetch) {
    std::optional<QByteArray> audio = co_await fetch;
    // A later request to speak, a stop or a reset has replaced this one.
    if (!self || self->m_generation != number)
        co_return;
    self->startSound(std::move(audio));
}

void QuestionSpeaker::startSound(std::optional<QByteArray> audio) {
    m_waiting = false;
    if (audio) {
        // Sound and timeout are set before play: a signal raised during play is ignored unless
        // m_sound already names the clip, and clipStarted may have to lengthen the timeout.
        m_sound = Sound::clip;
        armTimeout(soundTimeoutMs);
        player().play(*audio);
        return;
    }
    speakWithSystemVoice(m_text, m_locale);
}

void QuestionSpeaker::speakWithSystemVoice(const QString& text, const QString& localeCode) {
    SpeechSynthesizer& voice = synthesizer();
    std::optional<SpeechSynthesizer::Voice> chosen;
    // The best quality among voices of exactly this language wins, the first listed on a tie.
    for (const SpeechSynthesizer::Voice& candidate : voice.voices(localeCode)) {
        if (candidate.language == localeCode && (!chosen || candidate.quality > chosen->quality))
            chosen = candidate;
    }
    if (!chosen)
        chosen = voice.voiceForLanguage(localeCode);
    m_sound = Sound::voice;
    armTimeout(soundTimeoutMs);
    voice.speak(text, localeCode, chosen, systemVoiceRate);
}

// ---- ending ----

void QuestionSpeaker::clipStarted(qint64 durationMs) {
    if (m_sound != Sound::clip || durationMs <= 0)
        return;
    // Counted anew from the start of playback, so a long clip is not cut off; a shorter one keeps
    // the timeout set before play.
    if (durationMs + clipGraceMs > soundTimeoutMs)
        armTimeout(durationMs + clipGraceMs);
}

void QuestionSpeaker::clipUnplayable() {
    if (m_sound != Sound::clip)
        return;
    // Nothing was heard: the system voice reads the text instead.
    m_sound = Sound::none;
    // The completion stays stored: it runs when the system voice ends, under a timeout of its own.
    cancelTimeout();
    speakWithSystemVoice(m_text, m_locale);
}

void QuestionSpeaker::soundEnded(Sound which) {
    if (m_sound != which)
        return;
    // Cleared first, so a second end signal for the same sound is ignored.
    m_sound = Sound::none;
    cancelTimeout();
    finishLater();
}

void QuestionSpeaker::soundFailed(Sound which, const QString& reason) {
    if (m_sound != which)
        return;
    klog("question voice: %s broke off: %s", which == Sound::clip ? "the service's clip" : "the system voice",
         qPrintable(reason));
    // A sound that breaks off counts as ended and is not read again, so the caller still gets its
    // completion.
    soundEnded(which);
}

void QuestionSpeaker::armTimeout(qint64 ms) {
    cancelTimeout();
    const quint64 number = m_generation;
    m_timeoutMs = ms;
    m_timeout = Clock::instance().schedule(ms, this, [this, number] { timedOut(number); });
}

void QuestionSpeaker::cancelTimeout() {
    if (m_timeout) {
        Clock::instance().cancel(*m_timeout);
        m_timeout.reset();
    }
}

void QuestionSpeaker::timedOut(quint64 number) {
    m_timeout.reset();
    if (number != m_generation || m_sound == Sound::none)
        return;
    klog("question voice: %s had not ended after %.0f s; going on",
         m_sound == Sound::clip ? "the service's clip" : "the system voice", m_timeoutMs / 1000.0);
    // Not stop, which would drop the completion that finishLater still has to run.
    silence();
    finishLater();
}

void QuestionSpeaker::silence() {
    if (m_sound == Sound::clip && m_player)
        m_player->stop();
    if (m_sound == Sound::voice && m_synthesizer)
        m_synthesizer->stop();
    m_sound = Sound::none;
}

// Queued so that the completion runs after the output's signal handler has returned and can start
// the next speak without re-entering that output. A stop or speak in between changes the number,
// and the completion is dropped.
void QuestionSpeaker::finishLater() {
    const quint64 number = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, number] {
            if (number != m_generation)
                return;
            // Moved out before the call, because done may call speak, which stores a new
            // completion that clearing afterwards would erase. A second queued run finds nothing
            // to call.
            Completion done = std::move(m_onFinish);
            m_onFinish = nullptr;
            if (done)
                done();
        },
        Qt::QueuedConnection);
}

void QuestionSpeaker::stop() {
    // Outdates the waiting playWhenReady, an armed timeout and a queued completion at once.
    // Fetches go on, and their audio is kept for a later speak.
    ++m_generation;
    m_onFinish = nullptr;
    m_waiting = false;
    cancelTimeout();
    if (m_player)
        m_player->stop();
    if (m_synthesizer && (m_sound == Sound::voice || m_synthesizer->isSpeaking()))
        m_synthesizer->stop();
    m_sound = Sound::none;
}

void QuestionSpeaker::reset() {
    stop();
    // The fetches still under way complete results nobody keeps any more.
    m_audio.clear();
}

QuestionSpeaker::State QuestionSpeaker::state() const {
    switch (m_sound) {
    case Sound::clip:
        return State::playingClip;
    case Sound::voice:
        return State::speakingWithSystemVoice;
    case Sound::none:
        break;
    }
    // Once the sound has ended this gives idle, even while the completion is still queued.
    return m_waiting ? State::waitingForClip : State::idle;
}
