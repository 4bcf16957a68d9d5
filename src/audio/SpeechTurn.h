#pragma once

#include "model/AudioBuffer.h"

#include <QDateTime>
#include <QtGlobal>
#include <optional>

// A speaker's turn as the levels of the speaker's audio show it. Levels are judged over
// windows of a tenth of a second of audio, whatever the size of the pieces the capture hands
// over: a window whose level (over all its samples) is at or above the speech threshold is
// speech. Once speech was heard, the turn ends after more than the quiet that ends a turn,
// or once it has lasted longer than the longest turn, and the next speech begins a new one.
// Keeps no lock: the transcriber holds it under its own.
class SpeechTurn {
public:
    // The length of audio whose level is judged at once.
    static constexpr qint64 windowNs = 100'000'000;

    struct Step {
        // A window was judged with this buffer; nothing below holds otherwise.
        bool judged = false;
        // This buffer completed a window of speech.
        bool speech = false;
        // Speech was heard in the turn so far (this buffer's turn, when it ended here).
        bool inTurn = false;
        // Seconds since the turn's last speech, while in a turn.
        double quietFor = 0;
        // The turn ended here: after too long a quiet, or after too long a turn.
        bool quiet = false;
        bool isLong = false;

        bool ended() const { return quiet || isLong; }
    };

    // Takes one buffer with its level (audioLevel); judges every window it completes, at now.
    Step hear(const AudioBuffer& buffer, float level, const QDateTime& now, float speechThreshold,
              double silenceToEndTurn, double maxTurnLength);

    // Ends the turn here: the next window of speech begins a new one.
    void restart() {
        m_heardSpeech = false;
        m_started.reset();
    }

private:
    Step judge(float level, const QDateTime& now, float speechThreshold, double silenceToEndTurn,
               double maxTurnLength);

    // The window being filled: its audio so far, and the sum of its mean squares weighted by
    // their length.
    qint64 m_windowFilledNs = 0;
    double m_windowEnergy = 0;
    // Every piece of the window so far had this level.
    bool m_windowUniform = true;
    float m_windowLevel = 0;

    bool m_heardSpeech = false;
    std::optional<QDateTime> m_started;
    QDateTime m_lastSpeech;
};
