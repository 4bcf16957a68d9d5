// The fake service's spoken questions: "/api/speech" answers every question with a short
// tone as a WAV clip, so that the question voice has real audio to play.

#include "CannedReplies.h"
#include "FakeService.h"

#include <QJsonObject>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace {
void appendLe32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
} // namespace

namespace CannedReplies {

QByteArray toneWav(double seconds, double hz, int sampleRate) {
    const int frames = std::max(0, int(std::lround(seconds * sampleRate)));
    QByteArray samples(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double value = 0.25 * std::sin(2.0 * std::numbers::pi * hz * i / sampleRate);
        qToLittleEndian(qint16(std::lround(value * 32767.0)), samples.data() + 2 * i);
    }
    QByteArray wav;
    wav.reserve(44 + samples.size());
    wav.append("RIFF");
    appendLe32(wav, quint32(36 + samples.size()));
    wav.append("WAVE");
    wav.append("fmt ");
    appendLe32(wav, 16);                      // size of the format chunk
    appendLe16(wav, 1);                       // PCM
    appendLe16(wav, 1);                       // mono
    appendLe32(wav, quint32(sampleRate));     // frames per second
    appendLe32(wav, quint32(sampleRate * 2)); // bytes per second
    appendLe16(wav, 2);                       // bytes per frame
    appendLe16(wav, 16);                      // bits per sample
    wav.append("data");
    appendLe32(wav, quint32(samples.size()));
    wav.append(samples);
    return wav;
}

void speech(FakeService& service) {
    const QByteArray clip = toneWav();
    api(service, "POST", QStringLiteral("/api/speech"), [clip](const FakeRequest& request, const QString&) {
        const QJsonObject body = request.json();
        const QJsonValue text = body.value(QStringLiteral("text"));
        const QJsonValue english = body.value(QStringLiteral("english"));
        if (!text.isString() || text.toString().trimmed().isEmpty() || !english.isString())
            return FakeReply::json(400,
                                   QJsonObject{{QStringLiteral("error"),
                                                QStringLiteral("Say which text and language to speak.")}});
        return FakeReply::raw(200, clip, "audio/wav");
    });
}

} // namespace CannedReplies
