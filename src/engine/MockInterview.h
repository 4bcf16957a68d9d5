#pragma once

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "model/SessionSetup.h"
#include "platform/SharedResult.h"
#include <QCoroTask>
#endif
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

class Coach;
class QuestionSpeaker;
class TurnHandOff;

// The question flow of a mock interview, once its session runs: it presents the setup's
// questions one by one (into the transcript, to the coach for a suggested answer, aloud when
// the setup asks for it), asks the service for one follow-up about the user's answer when
// follow-ups are on, and asks for the session to stop after the last question. While a
// question is read aloud, and for half a second after, the microphone's text is ignored.
//
// The questions are always read anew from the coach's setup. Main thread only; no
// operation throws. Times come from Clock::instance().
class MockInterview : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 micMuteAfterQuestionMs = 500;
    static constexpr qint64 followUpTimeoutMs = 12000;
    static constexpr int followUpMinWords = 15;

    MockInterview(Coach& coach, TurnHandOff& handOff, QObject* parent = nullptr);

    // The voice that reads the questions.
    QuestionSpeaker& questionSpeaker() const { return *m_questionSpeaker; }

    // ---- published state ----

    // The zero-based index of the question in the setup's list; kept after the end.
    int questionIndex() const { return m_questionIndex; }
    // A question is being read aloud.
    bool isSpeakingQuestion() const { return m_isSpeakingQuestion; }
    // The question being asked is a follow-up.
    bool isFollowUp() const { return m_isFollowUp; }
    // A follow-up question is being asked of the service.
    bool isPreparingFollowUp() const { return m_isPreparingFollowUp; }
    // The question or follow-up being asked, as spoken; empty when none.
    QString currentQuestion() const { return m_currentQuestion; }

    // ---- the flow ----

    // The session `sessionId` runs: fetches every question's voice at once (when read aloud)
    // and presents the first question.
    void begin(QUuid sessionId);
    // Next: finishes the user's open turn, then asks for a follow-up (follow-ups on, the
    // question is not one) or moves to the next question; after the last one it asks for the
    // session to stop. Nothing while a follow-up is being prepared or no interview runs.
    void next();
    // Reads the text aloud in the setup's language; the microphone's text is ignored until
    // 0.5 s after the voice has ended.
    void speakQuestion(const QString& text);
    // The session stops: the voice is silenced, and a follow-up still on its way is dropped.
    void end();

Q_SIGNALS:
    void questionIndexChanged();
    void isSpeakingQuestionChanged();
    void isFollowUpChanged();
    void isPreparingFollowUpChanged();
    // The one-line status of the flow ("Question 2 of 8", …).
    void statusReported(const QString& text);
    // The last question is done: the session should stop.
    void finished();

private:
    friend class MockInterviewTestSeam;

    // The reply of "api/follow-up": an absent key or null reads as no follow-up; other keys
    // are ignored.
    struct Reply {
        std::optional<QString> followUp;
        // Throws JsonError when the body is not a JSON object or "followUp" is neither text
        // nor null.
        static Reply fromJson(const QByteArray& body);
    };

    void presentQuestion();
    void presentFollowUp(const QString& text);
    void advance();
    // What the user said since the last question or follow-up presented: the texts of the
    // user's segments after it, joined with one space.
    QString answerSinceQuestion() const;

    // The follow-up the service suggests for the answer, or none: answers under 15 words
    // are not sent, and every failure is none. Never throws.
    static QCoro::Task<std::optional<QString>> requestFollowUp(QString question, QString answer,
                                                               std::optional<SessionSetup> setup);
    static QCoro::Task<void> followUpStep(QPointer<MockInterview> self, QUuid sessionId, quint64 generation,
                                          QString question, QString answer,
                                          std::optional<SessionSetup> setup);
    static QCoro::Task<void> runFollowUpRequest(SharedResult<std::optional<QString>> result, QString question,
                                                QString answer, std::optional<SessionSetup> setup);

    void setQuestionIndex(int index);
    void setSpeakingQuestion(bool speaking);
    void setFollowUp(bool followUp);
    void setPreparingFollowUp(bool preparing);

    Coach& m_coach;
    TurnHandOff& m_handOff;
    QuestionSpeaker* m_questionSpeaker = nullptr;

    int m_questionIndex = 0;
    bool m_isSpeakingQuestion = false;
    bool m_isFollowUp = false;
    bool m_isPreparingFollowUp = false;
    QString m_currentQuestion;
    // The session being interviewed; absent before the first begin and after end.
    std::optional<QUuid> m_sessionId;
    // Counts follow-up requests; a reply for an older one, or for another session, is dropped.
    quint64 m_followUpGeneration = 0;
};
