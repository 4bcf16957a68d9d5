#pragma once

#include <QtGlobal>
#include <vector>

// A block of captured audio: 32-bit float samples, one vector per channel (not
// interleaved). A buffer without float data has no channels.
struct AudioBuffer {
    double sampleRate = 0;
    quint32 frameLength = 0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    bool hasFloatData() const { return !channels.empty(); }

    static AudioBuffer mono(std::vector<float> samples, double sampleRate) {
        AudioBuffer buffer;
        buffer.sampleRate = sampleRate;
        buffer.frameLength = quint32(samples.size());
        buffer.channels.push_back(std::move(samples));
        return buffer;
    }
};
