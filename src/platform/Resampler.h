#pragma once

#include <QtGlobal>
#include <cstddef>
#include <vector>

struct soxr;

// Streaming conversion of mono 32-bit float audio at one sample rate to 16-bit integers at
// another (libsoxr). Keeps the filter's state between calls, so consecutive blocks join
// without clicks. Not thread-safe: one caller at a time.
class Resampler {
public:
    Resampler(double inputRate, double outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool isValid() const { return m_soxr != nullptr || m_passThrough; }
    double inputRate() const { return m_inputRate; }
    double outputRate() const { return m_outputRate; }

    // Converts the next block; may return fewer samples than the ratio suggests while the
    // filter fills. Empty on failure.
    std::vector<qint16> process(const float* samples, std::size_t count);
    // The samples still held in the filter, at the end of the input.
    std::vector<qint16> flush();

    // Clips and rounds float samples (-1 to 1) to 16-bit integers.
    static std::vector<qint16> quantize(const float* samples, std::size_t count);

private:
    std::vector<qint16> run(const float* samples, std::size_t count, std::size_t capacity);

    double m_inputRate;
    double m_outputRate;
    bool m_passThrough = false;
    soxr* m_soxr = nullptr;
};
