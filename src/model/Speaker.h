#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>

// Who speaks: the interviewers on the call, or the user at the microphone. The raw value
// labels transcripts, saved turns, history sent to the service and log lines.
enum class Speaker { them, me };

template <> struct RawValues<Speaker> {
    static constexpr std::array values{std::pair{Speaker::them, "Panel"}, std::pair{Speaker::me, "You"}};
};

inline size_t qHash(Speaker speaker, size_t seed = 0) {
    return qHash(rawValue(speaker), seed);
}
