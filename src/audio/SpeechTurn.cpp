#include "audio/SpeechTurn.h"

#include "platform/Clock.h"

SpeechTurn::Step SpeechTurn::hear(float level, const QDateTime& now, float speechThreshold,
                                  double silenceToEndTurn, double maxTurnLength) {
    Step step;
    if (level >= speechThreshold) { // false for NaN
        if (!m_heardSpeech)
            m_started = now;
        m_heardSpeech = true;
        m_lastSpeech = now;
        step.speech = true;
    }
    if (!m_heardSpeech)
        return step;
    step.inTurn = true;
    step.quietFor = secondsBetween(m_lastSpeech, now);
    step.quiet = step.quietFor > silenceToEndTurn;
    step.isLong = m_started && secondsBetween(*m_started, now) > maxTurnLength;
    if (step.ended()) {
        m_heardSpeech = false;
        m_started.reset();
    }
    return step;
}
