#pragma once

#include "engine/TurnHandOff.h"

// The hand-off's inner steps, which its callers never see, for the tests that check them.
// Nothing outside tests reaches these.
class TurnHandOffTestSeam {
public:
    explicit TurnHandOffTestSeam(TurnHandOff& handOff)
        : m_handOff(handOff) {}

    const QHash<Speaker, QUuid>& openSegments() const { return m_handOff.m_openSegment; }
    void handleFinal(Speaker speaker, const QString& text) { m_handOff.handleFinal(speaker, text); }
    bool isEcho(const QString& text) const { return m_handOff.isEcho(text); }

private:
    TurnHandOff& m_handOff;
};
