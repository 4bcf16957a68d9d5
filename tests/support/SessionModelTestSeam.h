#pragma once

#include "TurnHandOffTestSeam.h"

#include "engine/MockInterview.h"
#include "engine/SessionModel.h"

// The session engine's inner state and steps, which its windows never see, for the tests
// that check them. Nothing outside tests reaches these.
class SessionModelTestSeam {
public:
    explicit SessionModelTestSeam(SessionModel& model)
        : m_model(model) {}

    // Id of the running session; after it ends, the last session's id.
    std::optional<QUuid> sessionId() const { return m_model.sessionId(); }
    std::shared_ptr<LiveTranscriber> themTranscriber() const { return m_model.m_themTranscriber; }
    std::shared_ptr<LiveTranscriber> meTranscriber() const { return m_model.m_meTranscriber; }
    TurnHandOff& handOff() const { return *m_model.m_handOff; }
    MockInterview& mock() const { return *m_model.m_mock; }
    QDateTime micMutedUntil() const { return handOff().micMutedUntil(); }
    const QHash<Speaker, QUuid>& openSegment() const { return TurnHandOffTestSeam(handOff()).openSegments(); }
    QuestionSpeaker& questionSpeaker() const { return m_model.m_mock->questionSpeaker(); }

    void setStatus(const QString& text) { m_model.setStatus(text); }
    void handleFinal(Speaker speaker, const QString& text) {
        TurnHandOffTestSeam(handOff()).handleFinal(speaker, text);
    }
    bool isEcho(const QString& text) const { return TurnHandOffTestSeam(handOff()).isEcho(text); }

    // The status of a refusal; the fake platform opens a settings tool unless told otherwise.
    static QString refusalText(Permissions::Kind kind, bool settingsOpened = true) {
        return Permissions::refusalText(kind, settingsOpened);
    }

private:
    SessionModel& m_model;
};
