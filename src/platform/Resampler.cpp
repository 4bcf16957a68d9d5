/*
 * Feeds mono blocks through one soxr stream whose state lasts from process() to flush(); equal
 * rates skip soxr and only quantize, leaving nothing to flush.
 */
#include "platform/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

Resampler::Resampler(double inputRate, double outputRate)
    : m_inputRate(inputRate)
    , m_outputRate(outputRate) {
    // Written as negations so that a NaN rate is turned away too; the object then stays invalid.
    if (!(inputRate > 0) || !(outputRate > 0))
        return;
    if (inputRate == outputRate) {
        m_passThrough = true;
        return;
    }
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    // No dither: silence stays silent, and the same input always gives the same samples.
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    m_soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error) {
        soxr_delete(m_soxr);
        m_soxr = nullptr;
    }
}

Resampler::~Resampler() {
    soxr_delete(m_soxr);
}

std::vector<qint16> Resampler::quantize(const float* samples, std::size_t count) {
    std::vector<qint16> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        float value = samples[i];
        // Clamping lets NaN through, and rounding it to an integer has no defined result.
        if (std::isnan(value))
            value = 0.0f;
        value = std::clamp(value, -1.0f, 1.0f);
        // Symmetric scale: 1 gives 32767, -1 gives -32767 and 0.5 gives 16384; -32768 is never
        // produced.
        out[i] = qint16(std::lround(value * 32767.0f));
    }
    return out;
}

std::vector<qint16> Resampler::process(const float* samples, std::size_t count) {
    if (m_passThrough)
        return quantize(samples, count);
    if (!m_soxr || count == 0)
        return {};
    // Room for the block at the new rate plus a margin for samples held back earlier: 480 samples
    // from 48000 to 16000 Hz give 160 + 32 = 192.
    const auto capacity = std::size_t(std::ceil(double(count) * m_outputRate / m_inputRate)) + 32;
    return run(samples, count, capacity);
}

std::vector<qint16> Resampler::flush() {
    if (!m_soxr)
        return {};
    // Room for a tenth of a second of output: 1632 samples at 16000 Hz.
    return run(nullptr, 0, std::size_t(std::ceil(m_outputRate / 10.0)) + 32);
}

std::vector<qint16> Resampler::run(const float* samples, std::size_t count, std::size_t capacity) {
    std::vector<qint16> out(capacity);
    std::size_t done = 0;
    std::size_t produced = 0;
    // A null input tells soxr that the input has ended, so it releases what its filter holds.
    const soxr_error_t error =
        soxr_process(m_soxr, samples, count, samples ? &done : nullptr, out.data(), out.size(), &produced);
    if (error)
        return {};
    out.resize(produced);
    return out;
}
