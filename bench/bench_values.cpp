// The prompter and read-along work done on every update of the user's speech, and the
// encoding and decoding of a long session file.

#include "engine/PrompterText.h"
#include "model/SavedSession.h"

#include <benchmark/benchmark.h>

namespace {

// A suggested answer of 400 words: a heading, bullets and paragraphs of sentences.
QString answer400() {
    // The index below wraps at 18, the number of entries here, so the two must change together.
    static const char* vocabulary[] = {"pipeline",    "latency",   "customers", "reliable",  "deploy",
                                       "metrics",     "incident",  "review",    "ownership", "roadmap",
                                       "stakeholder", "scale",     "budget",    "quality",   "release",
                                       "testing",     "migration", "cache"};
    QStringList paragraphs{QStringLiteral("Situation:"), QStringLiteral("- Led the platform team of eight"),
                           QStringLiteral("- Owned the release process end to end")};
    // The dashes of the two bullets are not counted, which leaves one word for the heading, six
    // for the first bullet and seven for the second.
    int words = 1 + 6 + 7; // as normalizedWords counts them
    int n = 0;
    // Each pass adds one paragraph of up to five sentences. Both loops test the count, so at least
    // one word is left when a sentence starts.
    while (words < 400) {
        QStringList sentences;
        for (int s = 0; s < 5 && words < 400; ++s) {
            QStringList sentence;
            // Sentences run from 9 to 15 words, and the last is cut to what is left, so the total
            // ends at exactly 400.
            const int length = std::min(9 + (n % 7), 400 - words);
            for (int w = 0; w < length; ++w)
                sentence << QString::fromLatin1(vocabulary[(n * 7 + w * 3) % 18]);
            sentence[0][0] = sentence[0][0].toUpper();
            sentences << sentence.join(' ') + '.';
            words += length;
            ++n;
        }
        paragraphs << sentences.join(' ');
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// One update as the coach makes it when the user has said `spokenCount` more words: cut
// the answer, find the reading position over the whole spoken text, find the line.
void BM_ReadAlongUpdate(benchmark::State& state) {
    const QString answer = answer400();
    // This copy only supplies the spoken words and the counters. The timed loop cuts the answer
    // again on each update.
    const PrompterText reference = prompterLines(answer);
    // The user reads the answer aloud with a filler now and then.
    QStringList spoken;
    for (int i = 0; i < reference.words.size(); ++i) {
        spoken << reference.words.at(i);
        // The filler follows words 0, 11, 22 and so on, so the matching has to get past words that
        // are not in the answer.
        if (i % 11 == 0)
            spoken << QStringLiteral("um");
    }
    QList<QString> prefixes;
    // Every prefix is joined before timing starts, so the loop does not pay for building the
    // growing speech. Prefix 0 holds one word and the last holds the whole speech.
    for (int k = 1; k <= spoken.size(); ++k)
        prefixes << QStringList(spoken.mid(0, k)).join(' ');

    qsizetype k = 0;
    int line = 0;
    for (auto _ : state) {
        const PrompterText text = prompterLines(answer);
        const int position = readAlongPosition(prefixes.at(k), text);
        // Taking the maximum keeps the line from moving back within one reading, even if a longer
        // prefix gives an earlier position.
        line = std::max(line, lineIndex(position, text.lines, text.lineEnds));
        benchmark::DoNotOptimize(line);
        // After the full speech the reading starts again. The line must be reset with the index,
        // or the maximum from the last reading would hold it at the end. The reported time is thus
        // an average over short and long prefixes.
        if (++k == prefixes.size()) {
            k = 0;
            line = 0;
        }
    }
    state.counters["words"] = double(reference.words.size());
    state.counters["lines"] = double(reference.lines.size());
    // One item is one update, so the item rate reads as updates per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAlongUpdate)->Unit(benchmark::kMicrosecond);

// The parts of an update on their own.
void BM_PrompterLines(benchmark::State& state) {
    const QString answer = answer400();
    for (auto _ : state)
        benchmark::DoNotOptimize(prompterLines(answer));
}
BENCHMARK(BM_PrompterLines)->Unit(benchmark::kMicrosecond);

void BM_ReadAlongPositionWholeAnswer(benchmark::State& state) {
    // The text is cut once outside the loop, so only the search for the position is timed, here
    // with all words spoken and no fillers.
    const PrompterText text = prompterLines(answer400());
    const QString spoken = text.words.join(' ');
    for (auto _ : state)
        benchmark::DoNotOptimize(readAlongPosition(spoken, text));
}
BENCHMARK(BM_ReadAlongPositionWholeAnswer)->Unit(benchmark::kMicrosecond);

// A one-hour session: 1,500 turns, 60 answers, a setup and a debrief.
SavedSession oneHourSession() {
    SavedSession session;
    // The fixed id and the UTC start time keep the session the same on each run and in any time
    // zone.
    session.id = QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    session.startedAt = QDateTime(QDate(2025, 3, 1), QTime(14, 0), Qt::UTC);
    session.endedAt = session.startedAt.addSecs(3600);
    const QString sentence = QStringLiteral(
        "We moved the build/test pipeline to a new runner and cut the wait from twenty minutes to six");
    // Turns come 2,400 ms apart, so 1,500 of them fill the 3,600 seconds. Their texts are 40 to 89
    // characters long, within the 92 of the sentence.
    for (int i = 0; i < 1500; ++i)
        session.turns.append({i % 3 == 0 ? QStringLiteral("Panel") : QStringLiteral("You"),
                              sentence.left(40 + (i % 50)), session.startedAt.addMSecs(i * 2400)});
    const QString answer = answer400();
    for (int i = 0; i < 60; ++i)
        session.answers.append({QStringLiteral("Question %1?").arg(i), answer,
                                session.startedAt.addSecs(i * 60), session.startedAt.addSecs(i * 60 - 2),
                                QStringLiteral("turn end"), 850 + i, 1200});
    // The setup has to hold a value before the arrow can write into it.
    session.setup = SessionSetup();
    session.setup->roleTitle = QStringLiteral("Staff Engineer / Platform");
    SessionFeedback feedback;
    feedback.overall = {SessionFeedback::Rating::good, QStringLiteral("Clear and concrete."), {"Numbers"}};
    for (int i = 0; i < 20; ++i)
        feedback.items.append({QStringLiteral("Question %1?").arg(i),
                               sentence,
                               SessionFeedback::Rating::strong,
                               {"Clear"},
                               {"Impact"},
                               QStringLiteral("Quantify."),
                               std::nullopt});
    feedback.createdAt = session.endedAt;
    session.feedback = feedback;
    session.account = QStringLiteral("user@example.com");
    return session;
}

void BM_EncodeSessionFile(benchmark::State& state) {
    const SavedSession session = oneHourSession();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray file = session.encode();
        // The size is kept from the last pass for the counters after the loop. Each pass encodes
        // the same session.
        bytes = file.size();
        benchmark::DoNotOptimize(file.constData());
    }
    state.counters["fileKiB"] = double(bytes) / 1024.0;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EncodeSessionFile)->Unit(benchmark::kMillisecond);

void BM_DecodeSessionFile(benchmark::State& state) {
    // The input comes from the encoder, made once before timing, so a change to the file format
    // changes what is decoded here too.
    const QByteArray file = oneHourSession().encode();
    for (auto _ : state) {
        const SavedSession session = SavedSession::decode(file);
        benchmark::DoNotOptimize(session.turns.size());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_DecodeSessionFile)->Unit(benchmark::kMillisecond);

} // namespace

// This defines main, so it has to stand outside the unnamed namespace. It runs the benchmarks
// registered above.
BENCHMARK_MAIN();
