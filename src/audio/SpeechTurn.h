#pragma once

#include <QDateTime>
#include <optional>

// A speaker's turn as the levels of the speaker's audio show it: a buffer whose level is at
// or above the speech threshold is speech; once speech was heard, the turn ends after more
// than the quiet that ends a turn, or once it has lasted longer than the longest turn, and
// the next speech begins a new one. Keeps no lock: the transcriber holds it under its own.
class SpeechTurn {
public:
    struct Step {
        // This buffer was speech.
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

    Step hear(float level, const QDateTime& now, float speechThreshold, double silenceToEndTurn,
              double maxTurnLength);

private:
    bool m_heardSpeech = false;
    std::optional<QDateTime> m_started;
    QDateTime m_lastSpeech;
};
