/*
 * Makes speech with flite and sox as child processes and turns it into audio data for a
 * recognizer. speak() writes a WAV file, concatenate() joins several, readSamples() decodes one
 * into floats and buffers() cuts those into pieces; wordRecall() scores the heard text against the
 * spoken one. A tool that fails shows up as false or an empty vector, so callers check before
 * going on.
 */
#include "SpeechFixture.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>

namespace {
// Blocks for up to 60 s. A program that cannot start gives false as well, and one still running
// then is killed when the QProcess is destroyed.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList words(const QString& text) {
    // Apostrophes stay inside words while digits and other signs separate them: "Don't stop, OK?"
    // gives don't, stop, ok.
    static const QRegularExpression nonWord(QStringLiteral("[^a-z']+"));
    return text.toLower().split(nonWord, Qt::SkipEmptyParts);
}
} // namespace

namespace SpeechFixture {

bool toolsAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

bool speak(const QString& text, const QString& path, double silenceBefore, double silenceAfter) {
    const QString raw = path + QStringLiteral(".flite.wav");
    if (!run(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                                       text, QStringLiteral("-o"), raw}))
        return false;
    const bool ok =
        run(QStringLiteral("sox"), {QStringLiteral("-D"), raw, path, QStringLiteral("pad"),
                                    QString::number(silenceBefore), QString::number(silenceAfter),
                                    QStringLiteral("rate"), QStringLiteral("-v"), QStringLiteral("48000")});
    // The unpadded speech is removed whether or not sox succeeded; only the file at path is left
    // for the caller.
    QFile::remove(raw);
    return ok;
}

bool concatenate(const QStringList& inputs, const QString& output) {
    return run(QStringLiteral("sox"), QStringList{QStringLiteral("-D")} + inputs + QStringList{output});
}

std::vector<float> readSamples(const QString& path, int sampleRate) {
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("samples.f32"));
    // Raw f32 output has no header, so the file holds nothing but samples and can be copied
    // straight into floats.
    if (!run(QStringLiteral("sox"),
             {path, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-e"),
              QStringLiteral("floating-point"), QStringLiteral("-c"), QStringLiteral("1"),
              QStringLiteral("-r"), QString::number(sampleRate), raw}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<AudioBuffer> buffers(const std::vector<float>& samples, int sampleRate, int frames) {
    std::vector<AudioBuffer> out;
    // 2500 samples with frames 1000 give buffers of 1000, 1000 and 500. frames must be at least 1,
    // or the position would never move on.
    for (std::size_t at = 0; at < samples.size(); at += std::size_t(frames)) {
        const std::size_t end = std::min(samples.size(), at + std::size_t(frames));
        out.push_back(AudioBuffer::mono(
            std::vector<float>(samples.begin() + qsizetype(at), samples.begin() + qsizetype(end)),
            sampleRate));
    }
    return out;
}

double wordRecall(const QString& expected, const QString& heard) {
    const QStringList want = words(expected);
    // No expected words count as full recall, which also avoids dividing by zero.
    if (want.isEmpty())
        return 1.0;
    QHash<QString, int> have;
    for (const QString& word : words(heard))
        ++have[word];
    int found = 0;
    for (const QString& word : want) {
        auto it = have.find(word);
        if (it != have.end() && it.value() > 0) {
            // Each heard word can match once: expecting "the cat the dog" and hearing "the cat"
            // finds 2 of 4, so 0.5. Extra heard words do not lower the share.
            --it.value();
            ++found;
        }
    }
    return double(found) / double(want.size());
}

} // namespace SpeechFixture
