/*
 * Plays the machine under a session in tests: the test fills the maps and switches, the engine's
 * calls read them, and the fake logs what was asked so the test can check it afterwards.
 * Permission calls share the granted map, which request() may change before it reads its answer.
 * With holdRequests set, request() suspends until finishRequest() wakes it. Both transcriber
 * factories go through make(), which records the new object so that transcriber() can find it for
 * the test to play.
 */
#include "FakeSessionPlatform.h"

FakeSessionPlatform::FakeSessionPlatform() {
    for (const Permissions::Kind kind : Permissions::allCases)
        granted.insert(kind, true);
}

QCoro::Task<bool> FakeSessionPlatform::isGranted(Permissions::Kind kind) {
    probed.append(kind);
    co_return granted.value(kind, true);
}

QCoro::Task<QList<Permissions::Kind>> FakeSessionPlatform::missing() {
    ++missingCalls;
    QList<Permissions::Kind> kinds;
    for (const Permissions::Kind kind : Permissions::allCases)
        if (!granted.value(kind, true))
            kinds.append(kind);
    co_return kinds;
}

QCoro::Task<Permissions::Outcome> FakeSessionPlatform::request(Permissions::Kind kind) {
    requested.append(kind);
    if (holdRequests) {
        // The member keeps a copy of the local result, and completing that copy in finishRequest()
        // resumes this wait.
        SharedResult<bool> pending;
        m_pendingRequest = pending;
        m_pendingKind = kind;
        co_await pending;
    }
    // Read after the wait, so a test can still choose the answer while the request is held. With
    // granted false and grantedOnRequest true, the map turns true, the outcome is granted and no
    // settings open.
    if (grantedOnRequest.contains(kind))
        granted.insert(kind, grantedOnRequest.value(kind));
    Permissions::Outcome outcome;
    outcome.granted = granted.value(kind, true);
    if (!outcome.granted)
        outcome.settingsOpened = openSettings(kind);
    co_return outcome;
}

bool FakeSessionPlatform::canOpenSettings(Permissions::Kind kind) const {
    return Permissions::hasSettings(kind) && settingsToolInstalled;
}

bool FakeSessionPlatform::openSettings(Permissions::Kind kind) {
    if (!canOpenSettings(kind))
        return false;
    openedSettings.append(kind);
    return true;
}

void FakeSessionPlatform::finishRequest() {
    if (!m_pendingRequest)
        return;
    // The member is reset before completing, because completing may resume request() and lead to
    // another held request; a reset afterwards would wipe that one. The value true only wakes the
    // waiter, as the answer comes from the maps.
    SharedResult<bool> pending = *m_pendingRequest;
    m_pendingRequest.reset();
    pending.complete(true);
}

std::shared_ptr<FakeTranscriber> FakeSessionPlatform::make(Speaker speaker, const QString& localeId,
                                                           bool analyzer) {
    auto transcriber = std::make_shared<FakeTranscriber>(speaker, QStringLiteral("on-device"));
    transcriber->localeId = localeId;
    transcriber->isAnalyzer = analyzer;
    // take() removes the error, so it strikes one transcriber and the next one made for that
    // speaker starts normally.
    if (startErrors.contains(speaker))
        transcriber->startError = startErrors.take(speaker);
    made.append(transcriber);
    return transcriber;
}

std::shared_ptr<LiveTranscriber> FakeSessionPlatform::makeAnalyzer(Speaker speaker, const QString& localeId,
                                                                   std::optional<double> silenceToEndTurn) {
    auto transcriber = make(speaker, localeId, true);
    transcriber->silenceToEndTurn = silenceToEndTurn;
    return transcriber;
}

std::shared_ptr<LiveTranscriber> FakeSessionPlatform::makeRecognizer(Speaker speaker,
                                                                     const QString& localeId) {
    if (!recognizerAvailable)
        return nullptr;
    return make(speaker, localeId, false);
}

std::shared_ptr<FakeTranscriber> FakeSessionPlatform::transcriber(Speaker speaker) const {
    for (qsizetype i = made.size() - 1; i >= 0; --i)
        if (made.at(i)->speaker() == speaker)
            return made.at(i);
    return nullptr;
}
