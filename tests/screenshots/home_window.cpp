// The home window signed in: with saved sessions and one selected, and with none (the welcome
// panel).
#include "FakeTranscriber.h"
#include "ReviewSamples.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "SessionSamples.h"

#include "app/HomeModel.h"
#include "app/HomeView.h"
#include "app/SessionsPane.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "store/SessionStore.h"
#include "ui/Windows.h"

#include <QApplication>

namespace {
// The home window opened on the fixture's engine, its refresh done.
std::unique_ptr<QWidget> openHome(ViewFixture& fx) {
    static auto* windows = new Windows(qApp);
    SessionStore::shared().setFolder(SessionStore::shared().folder());
    auto home = std::make_unique<HomeView>(fx.session(), *windows);
    home->show();
    HomeView* view = home.get();
    Screenshots::waitUntil([view] { return view->isSignedInShown() && !view->model().isRefreshing(); });
    return home;
}
} // namespace

// The list as users see it: roles, mock badges, one answer and several, one debriefed.
KESTROVA_SCREENSHOT(homeSessions, "home-sessions") {
    using namespace ReviewSamples;
    SavedSession oneAnswer = live(3, -20);
    oneAnswer.setup->roleTitle = QStringLiteral("Engineering Manager, Payments and Risk Platform");
    oneAnswer.answers.removeLast();
    SavedSession untitled = mock(4, -30);
    untitled.setup->roleTitle.clear();
    const QList<SavedSession> sessions{live(1, 2), withFeedback(mock(2, 1)), oneAnswer, untitled};
    for (const SavedSession& session : sessions)
        SessionSamples::writeFile(QStringLiteral("%1.json").arg(session.id.toString(QUuid::WithoutBraces)),
                                  session);
    auto home = openHome(fx);
    // The selected session's review is read from its file on a worker thread.
    const auto* pane = home->findChild<SessionsPane*>();
    Screenshots::waitUntil([pane] { return pane && pane->review(); });
    return home;
}

KESTROVA_SCREENSHOT(homeWelcome, "home-welcome") {
    return openHome(fx);
}

// The home window the panel brings back while the session just stopped is being saved.
KESTROVA_SCREENSHOT(homeSaving, "home-saving") {
    using namespace ReviewSamples;
    SavedSession earlier = live(1, -20);
    SessionSamples::writeFile(QStringLiteral("%1.json").arg(earlier.id.toString(QUuid::WithoutBraces)),
                              earlier);
    SessionSetup setup;
    setup.roleTitle = QStringLiteral("Staff Engineer at Northwind");
    fx.coach().setSetup(setup);
    runTask(fx.session().start());
    fx.clock().advance(12 * 60 * 1000);
    fx.platform().transcriber(Speaker::them)->final(QStringLiteral("what was the hardest migration you led"));
    fx.platform().transcriber(Speaker::me)->final(QStringLiteral("the billing system move to events"));
    (void)fx.session().stop();
    Screenshots::waitUntil([&fx] { return !fx.session().isRunning(); });
    return openHome(fx);
}
