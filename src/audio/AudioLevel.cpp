/*
 * Averages the squared samples of the first channel and turns the result into a meter level; an
 * RMS of 0.1 is -20 dB and gives (-20 + 60) / 60, about 0.67.
 */
#include "audio/AudioLevel.h"

#include <cmath>

float audioLevel(const AudioBuffer& buffer) {
    if (!buffer.hasFloatData() || buffer.frameLength == 0)
        return 0.0f;
    const std::vector<float>& samples = buffer.channels.front();
    const std::size_t count = std::min<std::size_t>(buffer.frameLength, samples.size());
    if (count == 0)
        return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    float rms = std::sqrt(sum / float(buffer.frameLength));
    // Keeps log10 away from zero: silence becomes -120 dB, so a level of -1, returned as 0.
    rms = std::max(rms, 0.000001f);
    const float decibels = 20.0f * std::log10(rms);
    const float level = (decibels + 60.0f) / 60.0f;
    if (std::isnan(level) || level < 0.0f)
        return 0.0f;
    return std::min(level, 1.0f);
}
