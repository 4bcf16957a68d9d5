#pragma once

// Recorded human speech for the tests and benchmarks that run the recognizer, with what was said:
// the recordings Debian's pocketsphinx-testdata ships. Made with sox.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace HumanSpeech {

inline const QString testData = QStringLiteral("/usr/share/pocketsphinx/test/data");

struct Utterance {
    QString file; // under testData
    QString said;
    // Where a new speaker begins: a longer pause before it.
    bool newSpeaker = false;
};

// Twelve utterances, 39.6 s of speech by five speakers: five sentences of a LibriVox reading
// of "Sense and Sensibility", five card names, a robot command and a string of digits,
// with the transcripts the package gives ("a more a amiable" is what the reader says).
inline const std::vector<Utterance>& utterances() {
    static const std::vector<Utterance> all{
        {QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0870.wav"),
         QStringLiteral("and mister john dashwood had then leisure to consider how much there might be "
                        "prudently in his power to do for them"),
         true},
        {QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0880.wav"),
         QStringLiteral("he was not an ill disposed young man")},
        {QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0890.wav"),
         QStringLiteral("unless to be rather cold hearted and rather selfish is to be ill disposed")},
        {QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav"),
         QStringLiteral("had he married a more a amiable woman he might have been made still more "
                        "respectable than he was")},
        {QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0930.wav"),
         QStringLiteral("he might even have been made amiable himself")},
        {QStringLiteral("cards/001.wav"), QStringLiteral("ten of clubs"), true},
        {QStringLiteral("cards/002.wav"), QStringLiteral("four queen of clubs")},
        {QStringLiteral("cards/003.wav"), QStringLiteral("seven of clubs")},
        {QStringLiteral("cards/004.wav"), QStringLiteral("five five")},
        {QStringLiteral("cards/005.wav"), QStringLiteral("eight of spades four of clubs seven of hearts")},
        {QStringLiteral("goforward.raw"), QStringLiteral("go forward ten meters"), true},
        {QStringLiteral("tidigits/dhd.2934z.raw"), QStringLiteral("two nine three four zero"), true},
    };
    return all;
}

// A recording as 16-bit mono samples at rate; empty when sox or the file is missing. ".raw"
// files are 16 kHz 16-bit mono.
inline std::vector<qint16> readSamples(const QString& path, int rate) {
    // No dither: its random noise would make every run hear slightly different words.
    QStringList arguments{QStringLiteral("-D")};
    if (path.endsWith(QLatin1String(".raw")))
        arguments << QStringLiteral("-t") << QStringLiteral("raw") << QStringLiteral("-r")
                  << QStringLiteral("16000") << QStringLiteral("-e") << QStringLiteral("signed")
                  << QStringLiteral("-b") << QStringLiteral("16") << QStringLiteral("-c")
                  << QStringLiteral("1");
    arguments << path << QStringLiteral("-t") << QStringLiteral("raw") << QStringLiteral("-r")
              << QString::number(rate) << QStringLiteral("-e") << QStringLiteral("signed")
              << QStringLiteral("-b") << QStringLiteral("16") << QStringLiteral("-c") << QStringLiteral("1")
              << QStringLiteral("-");
    QProcess sox;
    sox.start(QStringLiteral("sox"), arguments);
    if (!sox.waitForFinished(60000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return {};
    const QByteArray bytes = sox.readAllStandardOutput();
    std::vector<qint16> samples(std::size_t(bytes.size()) / 2);
    std::copy_n(bytes.constData(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

// Writes 16-bit mono samples at rate as a WAV file; false on failure.
inline bool writeWav(const std::vector<qint16>& samples, int rate, const QString& path) {
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(rate),
               QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
               QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-"), path});
    if (!sox.waitForStarted(10000))
        return false;
    sox.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * 2));
    sox.closeWriteChannel();
    return sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// The utterances one after another as a speaker's turns come in a call: 0.6 s between the
// sentences of one speaker, 1.5 s before a new speaker (long enough to end a turn), and
// 1.5 s of quiet at the end. 50.9 s in all.
struct Recording {
    std::vector<qint16> samples;
    int rate = 0;
    QString said;

    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
    bool isEmpty() const { return samples.empty(); }
};

inline Recording recording(int rate) {
    Recording out;
    out.rate = rate;
    QStringList said;
    out.samples.assign(std::size_t(rate / 2), 0);
    for (const Utterance& utterance : utterances()) {
        const std::vector<qint16> speech = readSamples(QDir(testData).filePath(utterance.file), rate);
        if (speech.empty())
            return Recording{};
        if (said.size() > 0)
            out.samples.resize(out.samples.size() + std::size_t(rate * (utterance.newSpeaker ? 1.5 : 0.6)),
                               0);
        out.samples.insert(out.samples.end(), speech.begin(), speech.end());
        said << utterance.said;
    }
    out.samples.resize(out.samples.size() + std::size_t(rate * 1.5), 0);
    out.said = said.join(QLatin1Char(' '));
    return out;
}

// The words of a text as the reference is written: lower case, no punctuation, "mr" as
// "mister".
inline QStringList words(const QString& text) {
    static const QRegularExpression notWord(QStringLiteral("[^a-z0-9']+"));
    QStringList out = text.toLower().split(notWord, Qt::SkipEmptyParts);
    for (QString& word : out)
        if (word == QLatin1String("mr"))
            word = QStringLiteral("mister");
    return out;
}

// Word error rate: substitutions, deletions and insertions over the words said.
inline double wordErrorRate(const QString& said, const QString& heard) {
    const QStringList reference = words(said);
    const QStringList hypothesis = words(heard);
    if (reference.isEmpty())
        return hypothesis.isEmpty() ? 0.0 : 1.0;
    std::vector<qsizetype> row(std::size_t(hypothesis.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = qsizetype(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        std::vector<qsizetype> previous = row;
        row[0] = i;
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const qsizetype substitution =
                previous[std::size_t(j - 1)] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            row[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, row[std::size_t(j - 1)] + 1, substitution});
        }
    }
    return double(row.back()) / double(reference.size());
}

} // namespace HumanSpeech
