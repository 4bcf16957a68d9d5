// Reloading a large sessions folder: 1,000 session files of about 100 kB each (another count
// through KESTROVA_BENCH_SESSIONS, e.g. 5000), the store's whole work on a reload (list,
// read, decode, sort, pick the account's sessions), the first time, after a change and at a
// save. Goals:
// under 1 s on one core for the first load of 1,000 and for a full reload; for 5,000, the
// store's resident memory under 20 MB and no stall of the main thread over 16 ms while the
// folder is read, at a save, or at a call made while the first read runs, also with the
// processor busy. Run it pinned to one core, e.g. taskset -c 7 build/bench/bench_store:
// the cases with busy:1 then share that core with a thread that spins at the ordinary
// priority (as a video call or the recognizers would), which leaves little to the store's
// reads at the lowest priority. BM_SaveAndUpload signs in (a fake service on a thread of its
// own) and saves with the upload that follows, every session recorded as uploaded already.

#include "AccountTestSeam.h"
#include "BenchSupport.h"
#include "BusyLoop.h"
#include "FakeService.h"
#include "MainThreadGaps.h"
#include "MemorySecretStore.h"
#include "RunTask.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Network.h"
#include "service/Account.h"
#include "service/Keychain.h"
#include "store/SessionFiles.h"
#include "store/SessionFolder.h"
#include "store/SessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

const int kFiles = BenchSupport::sessionCount();

// A session of roughly 100 kB as the engine writes one on this platform: a long interview
// whose transcript comes from the recognizer (lower case, no punctuation), with suggested
// answers in paragraphs, a setup and a debrief.
QUuid sessionId(int n) {
    return QUuid::createUuidV5(QUuid(), QStringLiteral("bench-%1").arg(n));
}

SavedSession session(int n) {
    SavedSession s;
    s.id = sessionId(n);
    s.startedAt = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(n) * 3 * 3600);
    s.endedAt = s.startedAt.addSecs(3600);
    const QString spoken = QStringLiteral(
        "so we moved the build and test pipeline to a new runner and cut the wait from twenty "
        "minutes to six and after that the team shipped twice as often without more incidents");
    for (int i = 0; i < 300; ++i) {
        SavedSession::Turn turn;
        turn.speaker = i % 3 == 0 ? QStringLiteral("Panel") : QStringLiteral("You");
        turn.text = spoken.left(60 + (i * 7) % 110);
        turn.at = s.startedAt.addSecs(i * 10);
        s.turns.append(turn);
    }
    const QString paragraph = QStringLiteral(
        "In my last role I owned the CI/CD pipeline for a team of eight. Builds took twenty "
        "minutes, so people batched their changes and releases slipped. I measured where the "
        "time went, moved the slowest \"integration\" suite to parallel runners and cached the "
        "dependencies; the wait fell to six minutes.");
    const QString answerText = QStringList{QStringLiteral("**Situation**"), paragraph, paragraph,
                                           QStringLiteral("- Result: twice the releases"), paragraph}
                                   .join(QStringLiteral("\n\n"));
    for (int i = 0; i < 20; ++i) {
        SavedSession::Answer answer;
        answer.question = QStringLiteral("tell me about a time you made your team faster part %1").arg(i);
        answer.text = answerText;
        answer.at = s.startedAt.addSecs(i * 150);
        answer.askedAt = answer.at.addSecs(-2);
        answer.trigger = QStringLiteral("turn end");
        answer.firstWordMs = 700 + i;
        answer.waitMs = 1100;
        s.answers.append(answer);
    }
    s.setup = SessionSetup();
    s.setup->roleTitle = QStringLiteral("Staff Engineer / Platform");
    s.setup->roleId = s.id;
    SessionFeedback feedback;
    feedback.overall.rating = SessionFeedback::Rating::good;
    feedback.overall.summary = QStringLiteral("Clear examples; the results could be sharper.");
    feedback.overall.focus = QStringList{QStringLiteral("Numbers"), QStringLiteral("Shorter openings")};
    for (int i = 0; i < 20; ++i) {
        SessionFeedback::Item item;
        item.question = s.answers.at(i).question;
        item.answer = spoken;
        item.rating = SessionFeedback::Rating::strong;
        item.strengths = QStringList{QStringLiteral("Concrete example")};
        item.missing = QStringList{QStringLiteral("The impact in numbers")};
        item.tip = QStringLiteral("Lead with the result.");
        feedback.items.append(item);
    }
    feedback.createdAt = s.endedAt;
    s.feedback = feedback;
    s.account = QStringLiteral("user@example.com");
    return s;
}

QString g_folder;
qint64 g_bytes = 0;

// Writes the folder in a child process, so that the first reload below meets a process
// whose memory has not been warmed by making the sessions, as at the application's start.
bool fillFolder() {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        SessionFiles::makeFolder(g_folder);
        for (int n = 0; n < kFiles; ++n) {
            const SavedSession s = session(n);
            SessionFiles::write(s, QDir(g_folder).filePath(SessionFiles::newFileName(s)));
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    for (const QFileInfo& file : QDir(g_folder).entryInfoList(QDir::Files))
        g_bytes += file.size();
    return true;
}

// The outcome of a call that gives it at once or as a task (the store's calls became tasks
// when they stopped waiting for the disk on the main thread; the same cases measure both).
template <typename Call> auto outcomeOf(Call call) {
    using Result = decltype(call());
    if constexpr (requires(Result result) { result.isReady(); }) {
        return BenchSupport::started(call());
    } else {
        return std::make_shared<std::optional<Result>>(call());
    }
}

// A case measured alone and with a BusyLoop (busy:1), in milliseconds of manual time.
void aloneAndBusy(benchmark::internal::Benchmark* bench) {
    bench->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
}

void report(benchmark::State& state, qsizetype files) {
    if (files != kFiles)
        state.SkipWithError("not every file was read");
    state.counters["files"] = double(files);
    state.counters["avgFileKiB"] = double(g_bytes) / kFiles / 1024.0;
}

// The store's creation at the application's start, in a new process each iteration (this
// program again, with --first-load): a fresh store whose first read of the folder runs on a
// worker thread, in memory the process has not used before. The time is until the sessions
// are listed; "blockedMs" is how long the main thread was held by the store's creation,
// "stallMs" the longest the main thread could not answer a 1-ms timer meanwhile (the
// creation included), "storeMiB" how much the process's resident size grew from before the
// store was made to after the sessions were listed.
constexpr const char* firstLoadArgument = "--first-load";

// The child's side: creates the store, waits for its first read and prints the two times in
// milliseconds, the number of sessions, the longest stall and the memory grown.
int firstLoadInThisProcess(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    MemorySecretStore keyring;
    Keychain::setStore(&keyring);
    const double residentBefore = BenchSupport::residentMegabytes();
    MainThreadGaps gaps;
    QElapsedTimer timer;
    timer.start();
    SessionStore& store = SessionStore::shared();
    const double blockedMs = double(timer.nsecsElapsed()) / 1e6;
    while (store.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double loadedMs = double(timer.nsecsElapsed()) / 1e6;
    const double stallMs = gaps.longestMs();
    const double storeMiB = BenchSupport::residentMegabytes() - residentBefore;
    std::printf("%f %f %lld %f %f\n", loadedMs, blockedMs, static_cast<long long>(store.all().size()),
                stallMs, storeMiB);
    return 0;
}

void BM_FirstLoadInNewProcess(benchmark::State& state) {
    double blockedMs = 0;
    double stallMs = 0;
    double storeMiB = 0;
    qsizetype files = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(firstLoadArgument)});
        const QList<QByteArray> printed = child.waitForFinished(120000)
                                              ? child.readAllStandardOutput().simplified().split(' ')
                                              : QList<QByteArray>();
        if (printed.size() != 5) {
            state.SkipWithError("the child process did not load the sessions");
            return;
        }
        samples.push_back(printed[0].toDouble() / 1000.0);
        state.SetIterationTime(samples.back());
        blockedMs = std::max(blockedMs, printed[1].toDouble());
        files = printed[2].toLongLong();
        stallMs = std::max(stallMs, printed[3].toDouble());
        storeMiB = std::max(storeMiB, printed[4].toDouble());
    }
    state.counters["blockedMs"] = blockedMs;
    state.counters["stallMs"] = stallMs;
    state.counters["storeMiB"] = storeMiB;
    BenchSupport::reportSamples(state, samples);
    report(state, files);
}
BENCHMARK(BM_FirstLoadInNewProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// A full reload on the main thread (what was read forgotten), in memory freed by the
// previous rounds. The store's own first read ends before the clock starts.
void BM_ReloadCold(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    BenchSupport::waitUntil([&store] { return !store.isLoading(); });
    const std::vector<double> samples = BenchSupport::timedSamples(state, [&store] {
        QElapsedTimer timer;
        timer.start();
        store.setFolder(g_folder); // forgets what was read, then reloads
        return double(timer.nsecsElapsed()) / 1e9;
    });
    BenchSupport::reportSamples(state, samples);
    report(state, store.all().size());
}
BENCHMARK(BM_ReloadCold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The first read of the folder alone, with one decoding thread and with one per core.
void BM_ReadFolderCold(benchmark::State& state) {
    qsizetype files = 0;
    for (auto _ : state) {
        SessionFolder folder(g_folder);
        folder.setMaxThreads(int(state.range(0)));
        files = folder.read().size();
    }
    report(state, files);
}
BENCHMARK(BM_ReadFolderCold)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Every later reload (at each showing of the home window, after a claim or a prune): nothing
// changed on disk but the one file another program just wrote. The folder is read on a
// worker thread at the lowest priority; the time is until the main thread has taken in what
// it found. "blockedMs" is the longest reload() held the main thread, "stallMs" the longest
// the main thread could not answer a 1-ms timer meanwhile (goal: under 16 ms at 5,000
// sessions, also with the processor busy).
void BM_ReloadAfterOneSave(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    store.setFolder(g_folder);
    const SavedSession one = session(0);
    const QString path = QDir(g_folder).filePath(SessionFiles::newFileName(one));
    const BusyLoop busy(state.range(0) != 0);
    double blockedMs = 0;
    double stallMs = 0;
    const std::vector<double> samples = BenchSupport::timedSamples(state, [&] {
        SessionFiles::write(one, path);
        MainThreadGaps gaps;
        QElapsedTimer timer;
        timer.start();
        store.reload();
        blockedMs = std::max(blockedMs, double(timer.nsecsElapsed()) / 1e6);
        BenchSupport::waitUntil([&store] { return !store.isReloading(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        stallMs = std::max(stallMs, gaps.longestMs());
        return seconds;
    });
    state.counters["blockedMs"] = blockedMs;
    state.counters["stallMs"] = stallMs;
    BenchSupport::reportSamples(state, samples);
    report(state, store.all().size());
}
BENCHMARK(BM_ReloadAfterOneSave)->Apply(aloneAndBusy)->Iterations(30);

// A read of the folder under way is stopped, as at the end of the program or when the folder
// is read afresh: the time is what stopping it (and starting the fresh read) held the main
// thread. The read runs at the lowest priority; the fresh read ends before the next round.
void BM_ReloadStopped(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    store.setFolder(g_folder);
    const SavedSession one = session(0);
    const QString path = QDir(g_folder).filePath(SessionFiles::newFileName(one));
    const BusyLoop busy(state.range(0) != 0);
    const std::vector<double> samples = BenchSupport::timedSamples(state, [&] {
        SessionFiles::write(one, path);
        store.reload();
        QElapsedTimer timer;
        timer.start();
        store.loadInBackground();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        BenchSupport::waitUntil([&store] { return !store.isReloading(); });
        return seconds;
    });
    BenchSupport::reportSamples(state, samples);
    report(state, store.all().size());
}
BENCHMARK(BM_ReloadStopped)->Apply(aloneAndBusy)->Iterations(10);

// Calls made while the first read of the folder runs, as at the application's start (the
// whole folder read afresh on a worker thread): a save, the file of a session and a
// session read whole. The time is until the read is in and all three have their outcome;
// "blockedMs" is how long the calls held the main thread, "stallMs" the longest the main
// thread could not answer a 1-ms timer meanwhile (goal: under 16 ms).
void BM_CallsDuringFirstRead(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    store.setFolder(g_folder);
    SavedSession one = session(0);
    const SessionSummary listed = store.all().last();
    const BusyLoop busy(state.range(0) != 0);
    double blockedMs = 0;
    double stallMs = 0;
    int round = 0;
    const std::vector<double> samples = BenchSupport::timedSamples(state, [&] {
        one.feedback->overall.summary = QStringLiteral("Debrief %1").arg(++round);
        store.loadInBackground();
        MainThreadGaps gaps;
        QElapsedTimer timer;
        timer.start();
        const auto saved = outcomeOf([&] { return store.save(one); });
        const auto file = outcomeOf([&] { return store.fileURL(listed); });
        const auto read = outcomeOf([&] { return store.read(listed.id); });
        blockedMs = std::max(blockedMs, double(timer.nsecsElapsed()) / 1e6);
        BenchSupport::waitUntil([&] { return !store.isLoading() && *saved && *file && *read; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!(*saved)->saved() || !**read)
            state.SkipWithError("not saved or not read");
        BenchSupport::waitUntil([&store] { return !store.isReloading(); });
        stallMs = std::max(stallMs, gaps.longestMs());
        return seconds;
    });
    state.counters["blockedMs"] = blockedMs;
    state.counters["stallMs"] = stallMs;
    BenchSupport::reportSamples(state, samples);
    report(state, store.all().size());
}
BENCHMARK(BM_CallsDuringFirstRead)->Apply(aloneAndBusy)->Iterations(5);

// A save of a listed session (its debrief landing): the time is what save() holds the main
// thread (before this store wrote off the main thread: encoding, writing, listing the
// session); "stallMs" is the longest the main thread could not answer a 1-ms timer until the
// file was written and the read of the folder that follows was taken in (goal: under 16 ms,
// also with the processor busy).
void BM_SaveOneSession(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    store.setFolder(g_folder);
    SavedSession one = session(0);
    const BusyLoop busy(state.range(0) != 0);
    int round = 0;
    double stallMs = 0;
    const std::vector<double> samples = BenchSupport::timedSamples(state, [&] {
        one.feedback->overall.summary = QStringLiteral("Debrief %1").arg(++round);
        MainThreadGaps gaps;
        QElapsedTimer timer;
        timer.start();
        const auto saved = outcomeOf([&] { return store.save(one); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        BenchSupport::waitUntil([&] { return *saved && !store.isReloading(); });
        if (!(*saved)->saved())
            state.SkipWithError("not saved");
        stallMs = std::max(stallMs, gaps.longestMs());
        return seconds;
    });
    state.counters["stallMs"] = stallMs;
    BenchSupport::reportSamples(state, samples);
    report(state, store.all().size());
}
BENCHMARK(BM_SaveOneSession)->Apply(aloneAndBusy)->Iterations(30);

// The fake service on a thread of its own: reading and checking a 100 kB upload is its work,
// not the main thread's.
class ServiceThread {
public:
    ServiceThread() {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_home,
            [this] {
                m_service = new FakeService(&m_home);
                QObject::connect(m_service, &FakeService::replied, m_service,
                                 [this](const FakeRequest& request, int) {
                                     if (request.method == "POST" && request.path == "/api/sessions")
                                         ++m_uploads;
                                 });
                m_url = m_service->url();
                m_tokens.access = m_service->issueAccessToken(email());
                m_tokens.refresh = m_service->issueRefreshToken(email());
            },
            Qt::BlockingQueuedConnection);
        m_tokens.expiresAt = Clock::instance().now().addSecs(24 * 3600);
        m_tokens.email = email();
        m_tokens.origin = Network::origin(m_url);
    }
    ~ServiceThread() {
        QMetaObject::invokeMethod(
            &m_home, [this] { delete m_service; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    static QString email() { return QStringLiteral("user@example.com"); }
    QUrl url() const { return m_url; }
    Account::Tokens tokens() const { return m_tokens; }
    // Uploads the service has answered.
    int uploads() const { return m_uploads; }

private:
    QThread m_thread;
    QObject m_home;
    FakeService* m_service = nullptr;
    QUrl m_url;
    Account::Tokens m_tokens;
    std::atomic<int> m_uploads{0};
};

// A save of a signed-in user's session, and its upload: the time is until the service has
// answered the upload and the main thread has taken the answer in (and the read of the
// folder that follows the save is in); "stallMs" the longest the main thread could not
// answer a 1-ms timer meanwhile (goal: under 16 ms, also with the processor busy) and
// "stallMedianMs" the median over the saves of each one's longest stall. Every
// session of the folder counts as uploaded already, as in the settings of an earlier version
// (the first round, not measured, finds them there).
void BM_SaveAndUpload(benchmark::State& state) {
    SessionStore& store = SessionStore::shared();
    store.setFolder(g_folder);
    QStringList uploaded;
    for (int n = 0; n < kFiles; ++n)
        uploaded.append(sessionId(n).toString(QUuid::WithoutBraces));
    Defaults::setValue(QStringLiteral("sessions.uploadedIDs"), uploaded);
    ServiceThread service;
    Defaults::setValue(QStringLiteral("updates.automaticChecks"), false);
    Defaults::setValue(QStringLiteral("account.server"), service.url().toString());
    runTask(AccountTestSeam(Account::shared()).saveTokens(service.tokens()));
    SavedSession one = session(0);
    const BusyLoop busy(state.range(0) != 0);
    int round = 0;
    double stallMs = 0;
    std::vector<double> stalls;
    // Waits until the upload the save started is answered and taken in.
    const auto saveAndUpload = [&](double* stall) {
        one.feedback->overall.summary = QStringLiteral("Debrief %1").arg(++round);
        const int before = service.uploads();
        MainThreadGaps gaps;
        QElapsedTimer timer;
        timer.start();
        const auto saved = outcomeOf([&] { return store.save(one); });
        BenchSupport::waitUntil([&] { return *saved && service.uploads() > before && !store.isReloading(); });
        // The answer reaches the main thread a moment after the service sent it.
        QElapsedTimer settle;
        settle.start();
        BenchSupport::waitUntil([&] { return settle.elapsed() >= 200; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9 - 0.2;
        if (!(*saved)->saved())
            state.SkipWithError("not saved");
        if (stall) {
            *stall = std::max(*stall, gaps.longestMs());
            stalls.push_back(gaps.longestMs());
        }
        return seconds;
    };
    saveAndUpload(nullptr);
    const std::vector<double> samples =
        BenchSupport::timedSamples(state, [&] { return saveAndUpload(&stallMs); });
    state.counters["stallMs"] = stallMs;
    std::sort(stalls.begin(), stalls.end());
    state.counters["stallMedianMs"] = stalls.empty() ? 0 : stalls.at(stalls.size() / 2);
    BenchSupport::reportSamples(state, samples);
    report(state, store.all().size());
    Account::shared().signOut();
    BenchSupport::waitUntil([&store] { return !store.isReloading(); });
}
BENCHMARK(BM_SaveAndUpload)->Apply(aloneAndBusy)->Iterations(20);

// The decoding alone, one file, for comparison.
void BM_DecodeOneSessionFile(benchmark::State& state) {
    const QByteArray file = session(0).encode();
    for (auto _ : state)
        benchmark::DoNotOptimize(SavedSession::decode(file).turns.size());
    state.counters["fileKiB"] = double(file.size()) / 1024.0;
}
BENCHMARK(BM_DecodeOneSessionFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Private folders and keyring: the store never touches the user's sessions or settings.
    if (argc > 1 && std::strcmp(argv[1], firstLoadArgument) == 0)
        return firstLoadInThisProcess(argc, argv); // the folder and keyring come with the environment
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/kestrova-bench-XXXXXX"));
    if (!root.isValid())
        return 1;
    qputenv("HOME", root.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    MemorySecretStore keyring;
    Keychain::setStore(&keyring);
    g_folder = root.filePath(QStringLiteral("data/Kestrova/Sessions"));
    if (!fillFolder())
        return 1;

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    return BenchSupport::runBenchmarks(argc, argv);
}
