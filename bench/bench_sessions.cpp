// The home window's saved sessions with 1,000 sessions in the store (another count through
// KESTROVA_BENCH_SESSIONS, e.g. 5000), on real widgets (offscreen): the list shown once the
// store's sessions are loaded (goal: under 100 ms, also at 5,000), a save arriving while it is shown
// (goal: the list updated in under 5 ms), and a click on a long interview among as many
// (goal: its review shown in under 50 ms, no stall of the main thread over 16 ms, also with a
// busy loop on the same core). A save also runs the store's own work (file write, listing the
// session, upload start; the folder is read again on a worker thread), measured alone for comparison; the
// difference is what the windows add. Run it pinned, e.g. taskset -c 0 build/bench/bench_sessions.

#include "BenchSupport.h"
#include "BusyLoop.h"
#include "MainThreadGaps.h"
#include "ReviewSamples.h"
#include "ServiceFixture.h"
#include "TestEnv.h"
#include "WidgetBench.h"

#include "app/SessionList.h"
#include "app/SessionReview.h"
#include "app/SessionSelection.h"
#include "app/SessionsPane.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"
#include "ui/AppStyle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

const int kSessions = BenchSupport::sessionCount();

std::unique_ptr<ServiceFixture> services;
int saved = 0;

// The sessions of both kinds, a third with a debrief, one every few hours.
void fillStore() {
    QList<SavedSession> sessions;
    for (int n = 0; n < kSessions; ++n) {
        SavedSession s = n % 2 ? ReviewSamples::mock(n + 1, -n * 5) : ReviewSamples::live(n + 1, -n * 5);
        sessions << (n % 3 == 0 ? ReviewSamples::withFeedback(s) : s);
    }
    ReviewSamples::storeWith(sessions);
}

// Everything the window has to do before the user sees it: layout, then a paint.
void settleAndPaint(QWidget& window) {
    BenchSupport::processPending();
    window.repaint();
}

// A new session, newer than all, as the engine saves one when an interview ends.
SavedSession nextSession() {
    ++saved;
    return ReviewSamples::live(kSessions + saved, 24 + saved);
}

void BM_ListShown(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    const bool withReview = state.range(0) != 0;
    const auto samples = BenchSupport::timedSamples(state, [&] {
        QElapsedTimer timer;
        timer.start();
        SessionsPane pane(store);
        pane.resize(1000, 720);
        if (withReview)
            pane.select(store.sessions().first().id);
        pane.show();
        // The review's session is read on a worker thread: the time runs until it shows.
        if (withReview)
            BenchSupport::waitUntil([&pane] { return pane.review() != nullptr; });
        settleAndPaint(pane);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (pane.list()->view()->model()->rowCount() != store.sessions().size())
            state.SkipWithError("the list is incomplete");
        return seconds;
    });
    BenchSupport::reportSamples(state, samples);
}
BENCHMARK(BM_ListShown)
    ->ArgName("selected")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->UseManualTime();

// A save while the window shows the list; the new session becomes the selection, so its
// review is built too.
void BM_SaveWhileShown(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    const bool shown = state.range(0) != 0;
    std::unique_ptr<SessionsPane> pane;
    if (shown) {
        pane = std::make_unique<SessionsPane>(store);
        pane->resize(1000, 720);
        pane->select(store.sessions().at(3).id);
        pane->show();
        settleAndPaint(*pane);
    }
    const auto samples = BenchSupport::timedSamples(state, [&] {
        const SavedSession session = nextSession();
        QElapsedTimer timer;
        timer.start();
        const auto saved = BenchSupport::started(store.save(session));
        if (pane) {
            BenchSupport::waitUntil(
                [&pane, &session] { return pane->review() && pane->review()->session().id == session.id; });
            settleAndPaint(*pane);
        } else
            BenchSupport::processPending();
        const double seconds = timer.nsecsElapsed() / 1e9;
        BenchSupport::waitUntil([&saved] { return saved->has_value(); });
        if (!(*saved)->saved())
            state.SkipWithError("not saved");
        return seconds;
    });
    BenchSupport::reportSamples(state, samples);
}
BENCHMARK(BM_SaveWhileShown)
    ->ArgName("shown")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseManualTime();

// The list alone taking in one more row, which becomes the selection: the time spent in the
// list's handlers of the store's row signal and of its new last saved session, plus laying
// the rows out again and painting. The store's own work around them (writing the file,
// listing the session, starting the upload) and the review the pane builds are left out.
void BM_ListTakesARow(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    qint64 inList = 0;
    QElapsedTimer segment;
    const auto begin = [&segment] { segment.start(); };
    const auto end = [&segment, &inList] { inList += segment.nsecsElapsed(); };
    QObject context;
    // The list's handlers run between the two connections of each signal.
    QObject::connect(&store, &SessionStore::sessionAboutToBeInserted, &context, begin);
    QObject::connect(&store, &SessionStore::lastSavedIDChanged, &context, begin);
    SessionSelection selection(store);
    SessionList list(store, selection);
    QObject::connect(&store, &SessionStore::sessionInserted, &context, end);
    QObject::connect(&store, &SessionStore::lastSavedIDChanged, &context, end);
    list.resize(250, 720);
    list.show();
    settleAndPaint(list);
    const auto samples = BenchSupport::timedSamples(state, [&] {
        inList = 0;
        const auto saved = BenchSupport::started(store.save(nextSession()));
        segment.start();
        list.view()->doItemsLayout();
        list.repaint();
        end();
        BenchSupport::waitUntil([&saved] { return saved->has_value(); });
        if (!(*saved)->saved())
            state.SkipWithError("not saved");
        return inList / 1e9;
    });
    BenchSupport::reportSamples(state, samples);
}
BENCHMARK(BM_ListTakesARow)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

// An hour-long live interview: 300 turns, 20 suggested answers of several paragraphs, and
// a debrief of its 20 questions.
SavedSession longSession() {
    SavedSession s = ReviewSamples::live(kSessions * 10);
    s.endedAt = s.startedAt.addSecs(3600);
    s.turns.clear();
    s.answers.clear();
    const QString spoken = QStringLiteral(
        "so we moved the build and test pipeline to a new runner and cut the wait from twenty "
        "minutes to six and after that the team shipped twice as often without more incidents");
    for (int i = 0; i < 300; ++i)
        s.turns.append({i % 3 == 0 ? QStringLiteral("Panel") : QStringLiteral("You"),
                        spoken.left(60 + (i * 7) % 110), s.startedAt.addSecs(i * 12)});
    const QString answer = QStringLiteral(
        "Situation:\n- Builds took twenty minutes, so people batched their changes\nAction:\n- Measured "
        "where "
        "the time went\n- Moved the slowest suite to parallel runners\nResult:\n- Six minutes, twice the "
        "releases");
    for (int i = 0; i < 20; ++i) {
        SavedSession::Answer a;
        a.question = QStringLiteral("Tell me about a time you made your team faster, part %1").arg(i + 1);
        a.text = answer;
        a.at = s.startedAt.addSecs(i * 180 + 5);
        s.answers.append(a);
    }
    return ReviewSamples::withFeedback(s);
}

// Choosing an hour-long session: its whole review built, laid out and painted. A long review
// is made over several turns of the event loop: this is all of their work together, not what
// one of them holds the window (BM_InterviewClicked measures that).
void BM_LongReviewShown(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    const SavedSession session = longSession();
    const auto samples = BenchSupport::timedSamples(state, [&] {
        QElapsedTimer timer;
        timer.start();
        SessionReview review(store, session);
        review.resize(750, 720);
        review.show();
        BenchSupport::waitUntil([&review] { return review.isComplete() && review.isFilled(); });
        settleAndPaint(review);
        return timer.nsecsElapsed() / 1e9;
    });
    BenchSupport::reportSamples(state, samples);
}
BENCHMARK(BM_LongReviewShown)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

// The store switched to a folder of long live interviews, as many as the other cases list:
// 40 turns and 20 suggested answers each, every third with a debrief of its 20 questions.
SessionStore& storeOfInterviews() {
    SessionStore& store = SessionStore::shared();
    const QString folder = QDir(TestEnv::dataDir()).filePath(QStringLiteral("interviews"));
    if (!QDir(folder).exists()) {
        SessionFiles::makeFolder(folder);
        for (int n = 0; n < kSessions; ++n) {
            const SavedSession s = ReviewSamples::interview(n + 1, -n * 5, 40, 20);
            const SavedSession written = n % 3 == 0 ? ReviewSamples::withFeedback(s) : s;
            SessionFiles::write(written, QDir(folder).filePath(SessionFiles::newFileName(written)));
        }
    }
    store.setFolder(folder);
    BenchSupport::waitUntil([&store] { return store.sessions().size() == kSessions; });
    return store;
}

// A click on a session of the list, as the user makes it, until its review is shown: the
// session read from its file (on a worker thread), the part of its review in view made, laid
// out and painted. The sessions clicked are long interviews with a debrief, among kSessions
// of the same length (storeOfInterviews). The stall counters are the longest the main thread
// could not answer a 1-ms timer in a click (as bench_store measures), from the click until the
// whole review is made and the previous one is gone: their median and largest, and how many
// clicks held it over 16 ms. With busy=1 a busy loop shares the core (run it pinned to one
// core).
void BM_InterviewClicked(benchmark::State& state) {
    SessionStore& store = storeOfInterviews();
    SessionsPane pane(store);
    pane.resize(1000, 720);
    pane.show();
    settleAndPaint(pane);
    const BusyLoop busy(state.range(0) != 0);
    QListView* view = pane.list()->view();
    std::vector<double> stalls;
    int clicks = 0;
    const auto samples = BenchSupport::timedSamples(state, [&] {
        // Rows 0 and 3 in turn: both have a debrief, and each click changes the review.
        const int row = clicks++ % 2 == 0 ? 0 : 3;
        const QUuid id = store.sessions().at(row).id;
        MainThreadGaps gaps;
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
        BenchSupport::waitUntil([&pane, &id] {
            return pane.review() && pane.review()->session().id == id && pane.review()->isFilled();
        });
        // Laid out and painted.
        BenchSupport::processPending();
        const double seconds = timer.nsecsElapsed() / 1e9;
        BenchSupport::waitUntil([&pane] { return pane.review()->isComplete(); });
        // The previous review is taken apart meanwhile.
        QEventLoop idle;
        QTimer::singleShot(200, &idle, &QEventLoop::quit);
        idle.exec();
        stalls.push_back(gaps.longestMs());
        return seconds;
    });
    BenchSupport::reportSamples(state, samples);
    std::sort(stalls.begin(), stalls.end());
    state.counters["stallMs_median"] = stalls.at(stalls.size() / 2);
    state.counters["stallMs_max"] = stalls.back();
    state.counters["clicksOver16ms"] =
        double(std::count_if(stalls.cbegin(), stalls.cend(), [](double ms) { return ms > 16; }));
}
BENCHMARK(BM_InterviewClicked)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    const auto app = WidgetBench::makeApp(argc, argv);
    TestEnv::reset();
    services = std::make_unique<ServiceFixture>();
    services->signIn(ReviewSamples::account());
    fillStore();
    const int result = BenchSupport::runBenchmarks(argc, argv);
    services.reset();
    return result;
}
