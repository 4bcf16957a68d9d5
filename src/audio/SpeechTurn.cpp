#include "audio/SpeechTurn.h"

#include "platform/Clock.h"

#include <cmath>

namespace {

// A level (audioLevel: -60 dB to 0 dB as 0 to 1) as the mean square of its samples. Silence,
// and a level that is not a number, hold no energy.
double meanSquare(float level) {
    if (!(level > 0.0f))
        return 0.0;
    const double decibels = double(std::min(level, 1.0f)) * 60.0 - 60.0;
    return std::pow(10.0, decibels / 10.0);
}

// The level of audio with that mean square, as audioLevel measures it.
float levelOf(double meanSquare) {
    const double rms = std::max(std::sqrt(meanSquare), 1e-6);
    const double level = (20.0 * std::log10(rms) + 60.0) / 60.0;
    return float(std::clamp(level, 0.0, 1.0));
}

} // namespace

SpeechTurn::Step SpeechTurn::hear(const AudioBuffer& buffer, float level, const QDateTime& now,
                                  float speechThreshold, double silenceToEndTurn, double maxTurnLength) {
    Step step;
    if (!(buffer.sampleRate > 0) || buffer.frameLength == 0)
        return step;
    const double energy = meanSquare(level);
    qint64 left = std::llround(double(buffer.frameLength) * 1e9 / buffer.sampleRate);
    // A long buffer completes several windows at the same moment: the step tells what any of
    // them found, and how the last left the turn.
    while (left > 0) {
        const qint64 taken = std::min(left, windowNs - m_windowFilledNs);
        m_windowUniform = m_windowFilledNs == 0 || (m_windowUniform && m_windowLevel == level);
        m_windowLevel = level;
        m_windowFilledNs += taken;
        m_windowEnergy += energy * double(taken);
        left -= taken;
        if (m_windowFilledNs < windowNs)
            break;
        // A window of one level keeps it exactly, so that a level at the threshold stays speech.
        const float windowLevel = m_windowUniform ? level : levelOf(m_windowEnergy / double(windowNs));
        m_windowFilledNs = 0;
        m_windowEnergy = 0;
        const Step judged = judge(windowLevel, now, speechThreshold, silenceToEndTurn, maxTurnLength);
        step.speech = step.speech || judged.speech;
        step.quiet = step.quiet || judged.quiet;
        step.isLong = step.isLong || judged.isLong;
        step.inTurn = judged.inTurn;
        step.quietFor = judged.quietFor;
        step.judged = true;
    }
    return step;
}

SpeechTurn::Step SpeechTurn::judge(float level, const QDateTime& now, float speechThreshold,
                                   double silenceToEndTurn, double maxTurnLength) {
    Step step;
    step.judged = true;
    if (level >= speechThreshold) {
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
