// The live panel under load, offscreen with the real widgets: a 400-word answer streamed word
// by word into the answer tab while the transcript holds 1,500 segments and the interviewer's
// last segment keeps growing, as an hour into a busy interview.
//
// BM_AnswerWordToRepaint: from a word reaching the coach (the answer stream's chunk, as the
// service's reply delivers it; the network itself is left out) to the panel having repainted,
// with a partial transcript update every word in the hidden transcript. Goal: p99 under 16 ms.
// BM_PartialTranscriptUpdate: from the call transcriber's partial text (raised on the main
// thread; the hop from its worker is left out) to the transcript tab having repainted the
// growing segment. Turns hold up to 80 words; the first word after one opens a new segment,
// and the end of the turn itself is left out. Goal: under 2 ms.
//
// Each reports the median, the 99th percentile and the extremes in microseconds. Run it pinned
// to one core, e.g. taskset -c 0 build/bench/bench_panel.

#include "BenchSupport.h"
#include "FakeTranscriber.h"
#include "ViewFixture.h"
#include "WidgetBench.h"

#include "engine/AnswerProvider.h"
#include "engine/AnswerStream.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "panel/LivePanelView.h"
#include "panel/PanelWindow.h"
#include "panel/TranscriptView.h"
#include "platform/Detach.h"
#include "service/Account.h"
#include "ui/AppStyle.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using BenchSupport::reportSamples;
using BenchSupport::timedSamples;

constexpr int kSegments = 1500;
constexpr int kAnswerWords = 400;
constexpr int kTurnWords = 80;

// Answers with a stream the benchmark feeds by hand.
class ManualProvider : public AnswerProvider {
public:
    QString name() const override { return QStringLiteral("bench"); }
    std::unique_ptr<AnswerStream> stream(const AnswerRequest&) override {
        auto stream = std::make_unique<AnswerStream>();
        current = stream.get();
        return stream;
    }
    QPointer<AnswerStream> current;
};

// Counts the paints of a widget and its children.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Handles events until the panel has painted something since `before` (a second at most).
void untilPainted(const PaintCounter& paints, int before) {
    QElapsedTimer limit;
    limit.start();
    while (paints.paints == before && limit.elapsed() < 1000)
        BenchSupport::processPending();
}

// The user's words share none with the interviewers', so none of theirs is taken for an echo
// of the call.
QString userWord(int i) {
    static const char* words[] = {"sure",    "honestly", "my",     "first",  "job", "there",  "was",
                                  "mostly",  "shipping", "small",  "fixes",  "but", "later",  "eventually",
                                  "started", "owning",   "bigger", "pieces", "of",  "design", "work"};
    return QString::fromLatin1(words[i % 21]);
}

QString word(int i) {
    static const char* words[] = {"we",    "moved",  "every", "invoice", "to",       "events,", "then",
                                  "cut",   "errors", "by",    "forty",   "percent.", "The",     "team",
                                  "owned", "the",    "plan,", "and",     "I",        "led",     "reviews."};
    return QString::fromLatin1(words[i % 21]);
}

// A session an hour in: the transcript holds kSegments segments of both speakers, and the
// interviewer is still speaking.
struct BusyPanel {
    ViewFixture fx;
    Windows windows;
    std::unique_ptr<PanelWindow> panel;
    std::shared_ptr<ManualProvider> provider = std::make_shared<ManualProvider>();
    std::shared_ptr<FakeTranscriber> them;
    std::shared_ptr<FakeTranscriber> me;
    QString growing = QStringLiteral("and how did you");

    BusyPanel() {
        fx.coach().setProvider(provider);
        SessionSetup setup;
        setup.roleTitle = QStringLiteral("Staff Engineer");
        fx.coach().setSetup(setup);
        panel = std::make_unique<PanelWindow>(fx.session(), windows, fx.library(), Account::shared());
        panel->show();
        BenchSupport::waitUntil([this] { return panel->isVisible(); });
        detach(&fx.session(), fx.session().start());
        BenchSupport::waitUntil([this] { return fx.session().isRunning(); });
        them = fx.platform().transcriber(Speaker::them);
        me = fx.platform().transcriber(Speaker::me);
        for (int i = 0; i < kSegments; ++i) {
            QStringList text;
            for (int w = 0; w < 12 + i % 30; ++w)
                text << (i % 2 ? userWord(i + w) : word(i + w));
            (i % 2 ? me : them)->final(text.join(QLatin1Char(' ')));
            if (i % 50 == 0)
                BenchSupport::processPending();
        }
        BenchSupport::waitUntil([this] { return fx.session().segments().size() >= kSegments; });
        them->partial(growing);
        BenchSupport::waitUntil([this] { return fx.session().segments().size() > kSegments; });
        settle();
    }

    // One more word of the interviewer's growing segment (the first word of a new one after
    // endTurn).
    void grow(int i) {
        growing += (growing.isEmpty() ? QString() : QStringLiteral(" ")) + word(i);
        them->partial(growing);
    }

    // Ends the interviewer's turn once it holds kTurnWords words.
    void endLongTurn() {
        if (growing.count(QLatin1Char(' ')) < kTurnWords)
            return;
        them->final(growing);
        growing.clear();
        settle();
    }

    static void settle() {
        for (int i = 0; i < 20; ++i)
            BenchSupport::processPending();
    }
};

void BM_AnswerWordToRepaint(benchmark::State& state) {
    BusyPanel busy;
    busy.panel->view().setMode(LivePanelView::Mode::answer);
    PaintCounter paints(busy.panel.get());
    int words = kAnswerWords;
    int grown = 0;
    const auto sample = [&]() -> double {
        if (words == kAnswerWords) {
            // A new answer once the last one is complete.
            if (busy.provider->current)
                busy.provider->current->finish();
            busy.fx.coach().answerNow();
            BusyPanel::settle();
            words = 0;
        }
        busy.grow(grown++);
        QElapsedTimer timer;
        const int before = paints.paints;
        timer.start();
        busy.provider->current->deliver(word(words++) + QLatin1Char(' '));
        untilPainted(paints, before);
        return double(timer.nsecsElapsed()) / 1e9;
    };
    reportSamples(state, timedSamples(state, sample));
}
BENCHMARK(BM_AnswerWordToRepaint)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_PartialTranscriptUpdate(benchmark::State& state) {
    BusyPanel busy;
    busy.panel->view().setMode(LivePanelView::Mode::transcript);
    auto* transcript = busy.panel->findChild<TranscriptView*>();
    BusyPanel::settle();
    PaintCounter paints(busy.panel.get());
    int grown = 0;
    const auto sample = [&]() -> double {
        // The slide towards the newest text of the last update has ended, as between two
        // partial results of a real recognizer.
        BenchSupport::waitUntil([&] { return !transcript->isFollowing(); });
        // A turn that ends is no partial update; the coach answers it, which is none of this
        // measure's business either, and the tab it brings forward is put back.
        busy.endLongTurn();
        busy.fx.coach().reset();
        busy.panel->view().setMode(LivePanelView::Mode::transcript);
        BusyPanel::settle();
        QElapsedTimer timer;
        const int before = paints.paints;
        timer.start();
        busy.grow(grown++);
        untilPainted(paints, before);
        return double(timer.nsecsElapsed()) / 1e9;
    };
    reportSamples(state, timedSamples(state, sample));
}
BENCHMARK(BM_PartialTranscriptUpdate)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const auto app = WidgetBench::makeApp(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
