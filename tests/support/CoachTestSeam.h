/*
 * Forwards calls from tests to a Coach and holds no state of its own beyond a reference to it.
 * Each getter asks the coach at the moment of the call, so a test can drive the coach, then read
 * what changed. Only answer() and setContinuationWindow() are meant to act on it; the rest are
 * const and read.
 */
#pragma once

#include "engine/Coach.h"

// The coach's inner state and steps, which its windows never see, for the tests that check
// them. Nothing outside tests reaches these.
class CoachTestSeam {
public:
    explicit CoachTestSeam(Coach& coach)
        : m_coach(coach) {}

    void answer(const QString& question, const std::optional<QString>& avoid, const QString& trigger) {
        m_coach.answer(question, avoid, trigger);
    }
    bool coveredByPress(const QString& question) const { return m_coach.coveredByPress(question); }
    bool isGenerating() const { return m_coach.isGenerating(); }

    QDateTime sessionStarted() const { return m_coach.sessionStarted(); }
    // Handed on by reference, without a copy made here: a test that compares before and after
    // should copy the list first.
    const QList<SavedSession::Answer>& answerLog() const { return m_coach.answerLog(); }

    double continuationWindow() const { return m_coach.continuationWindow(); }
    void setContinuationWindow(double seconds) { m_coach.setContinuationWindow(seconds); }
    const QList<AnswerRequest::Turn>& history() const { return m_coach.history(); }
    const QStringList& questionParts() const { return m_coach.questionParts(); }
    bool youSpokeSinceQuestion() const { return m_coach.youSpokeSinceQuestion(); }
    QString panelPartial() const { return m_coach.panelPartial(); }
    QDateTime lastPanelTurn() const { return m_coach.lastPanelTurn(); }
    QDateTime lastPanelHeard() const { return m_coach.lastPanelHeard(); }
    std::optional<QStringList> pressed() const { return m_coach.pressed(); }
    QString lastMeTurn() const { return m_coach.lastMeTurn(); }
    std::optional<QString> generatedFor() const { return m_coach.generatedFor(); }
    QDateTime questionAskedAt() const { return m_coach.questionAskedAt(); }
    QUuid feedbackId() const { return m_coach.feedbackId(); }
    QStringList spokenTurns() const { return m_coach.spokenTurns(); }
    QString spokenPartial() const { return m_coach.spokenPartial(); }

private:
    // Not owned: the coach must outlive this object.
    Coach& m_coach;
};
