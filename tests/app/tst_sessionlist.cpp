#include "ReviewSamples.h"
#include "RunTask.h"
#include "SessionSamples.h"
#include "TestEnv.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/DebriefView.h"
#include "app/ReviewTranscript.h"
#include "app/SessionList.h"
#include "app/SessionReview.h"
#include "app/SessionRow.h"
#include "app/SessionText.h"
#include "app/SessionsPane.h"
#include "app/WrapLines.h"
#include "service/Account.h"
#include "store/SessionFiles.h"
#include "store/SessionListModel.h"
#include "store/SessionStore.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTextLayout>
#include <QTimer>
#include <ctime>

using namespace ReviewSamples;

namespace {

QList<QUuid> listedIds(SessionsPane& pane) {
    QList<QUuid> ids;
    QAbstractItemModel* model = pane.list()->view()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row, 0).data(SessionListModel::IdRole).toUuid();
    return ids;
}

// A click on the row as the user makes it.
void clickRow(SessionsPane& pane, int row) {
    QListView* view = pane.list()->view();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void chooseFromMenu(QMenu* menu, const QString& item) {
    QVERIFY(menu);
    for (QAction* action : menu->actions())
        if (action->text() == item) {
            action->trigger();
            menu->close();
            return;
        }
    QFAIL(qPrintable("no menu item " + item));
}

} // namespace

class TestSessionList : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<SessionsPane> pane;
    SessionStore& store() { return SessionStore::shared(); }

    SessionsPane& showPane(const QList<SavedSession>& sessions) {
        storeWith(sessions);
        pane = std::make_unique<SessionsPane>(store());
        pane->resize(900, 600);
        pane->show();
        return *pane;
    }
    // The session the review shows; null while none shows. The review's session is read
    // from its file on a worker thread, a moment after the choice.
    QUuid shownId() const { return pane && pane->review() ? pane->review()->session().id : QUuid(); }

private Q_SLOTS:
    void initTestCase() {
        // A zone far from UTC, so that a time shown in UTC would be seen.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
    }
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() {
        pane.reset();
        store().setFolder(SessionFiles::folder());
        fx.reset();
    }

    // ---- rows ----

    void durations_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0.0 << "0s";
        QTest::newRow("just under a minute") << 59.9 << "59s";
        QTest::newRow("a minute") << 60.0 << "1 min";
        QTest::newRow("just under two") << 119.0 << "1 min";
        QTest::newRow("three hours, no hour unit") << 3 * 3600.0 << "180 min";
        QTest::newRow("end before start") << -75.5 << "-75s";
    }
    void durations() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(SessionText::durationText(seconds), text);
    }

    void rowTexts_data() {
        QTest::addColumn<SavedSession>("session");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("mockBadge");
        QTest::addColumn<QString>("detail");
        // 14:00 UTC is 19:30 in Kolkata.
        SavedSession liveOne = live(1);
        liveOne.turns += liveOne.turns + liveOne.turns; // 12 turns, still 2 suggested answers
        liveOne.endedAt = liveOne.startedAt.addSecs(59);
        QTest::newRow("live: role, answers counted, not turns")
            << liveOne << "Staff Engineer, Platform" << false << "1. März 2025, 19:30 · 59s · 2 answers";
        SavedSession untitledMock = mock(2);
        untitledMock.setup->roleTitle.clear();
        QTest::newRow("mock without a role")
            << untitledMock << "Interview" << true << "1. März 2025, 19:30 · 9 min · 0 answers";
        SavedSession blankTitle = live(3);
        blankTitle.setup->roleTitle = QStringLiteral("   ");
        QTest::newRow("a blank title stays as it is")
            << blankTitle << "   " << false << "1. März 2025, 19:30 · 23 min · 2 answers";
        SavedSession bare = SessionSamples::session(4);
        QTest::newRow("no setup: no badge")
            << bare << "Interview" << false << "1. März 2025, 19:30 · 10 min · 0 answers";
        SavedSession one = live(5);
        one.answers.removeLast();
        QTest::newRow("one answer, singular")
            << one << "Staff Engineer, Platform" << false << "1. März 2025, 19:30 · 23 min · 1 answer";
    }
    void rowTexts() {
        QFETCH(SavedSession, session);
        QFETCH(QString, title);
        QFETCH(bool, mockBadge);
        QFETCH(QString, detail);
        const SessionSummary summary = SessionSummary::of(session);
        QCOMPARE(summary.title, title);
        QCOMPARE(SessionText::isMock(summary), mockBadge);
        QCOMPARE(SessionText::rowDetail(summary, QLocale(QLocale::German, QLocale::Germany)), detail);
    }

    // However narrow the list, the detail breaks only between its parts: never "answers" alone.
    void rowDetailWrapsBetweenItsParts() {
        SavedSession session = live(1);
        session.answers.removeLast();
        const SessionSummary summary = SessionSummary::of(session);
        const QString shown = SessionText::wrappingRowDetail(summary, QLocale(QLocale::English));
        const QString plain = SessionText::rowDetail(summary, QLocale(QLocale::English));
        QCOMPARE(QString(shown).replace(QChar::Nbsp, ' '), plain);
        const QStringList parts = plain.split(" · ");
        for (int width : {90, 120, 160, 214, 400}) {
            QTextLayout layout(shown, AppStyle::font(11));
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QStringList lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                lines << shown.mid(line.textStart(), line.textLength()).replace(QChar::Nbsp, ' ').trimmed();
            }
            layout.endLayout();
            for (QString line : lines) {
                if (line.endsWith(" ·"))
                    line.chop(2);
                for (const QString& piece : line.split(" · "))
                    QVERIFY2(parts.contains(piece),
                             qPrintable(QString("%1 px: \"%2\"").arg(width).arg(line)));
            }
        }
    }

    // A list needs the height of every row at once; they come from the characters' widths
    // where the text allows, and must be what laying the text out gives, whatever the width.
    void rowHeightsAreThoseOfTheTextsLayout_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
    }
    void rowHeightsAreThoseOfTheTextsLayout() {
        QFETCH(QLocale, locale);
        WrapLines wrap(AppStyle::font(11));
        QStringList texts;
        for (const SavedSession& session :
             {live(1, 0), live(2, -30), mock(3, 7), SessionSamples::session(4)}) {
            SessionSummary summary = SessionSummary::of(session);
            texts << SessionText::wrappingRowDetail(summary, locale);
            summary.answerCount = 1234;
            summary.endedAt = summary.startedAt.addSecs(99 * 3600);
            texts << SessionText::wrappingRowDetail(summary, locale);
        }
        for (const QString& text : std::as_const(texts))
            for (int width = 1; width <= 420; ++width)
                QVERIFY2(wrap.height(text, width) == wrap.laidOutHeight(text, width),
                         qPrintable(QString("%1 px: \"%2\"").arg(width).arg(text)));
    }

    // Rows are measured only while the list is visible: a list made hidden, as the home
    // window makes it, lays its rows out again as it shows, and a row again when its session
    // changes.
    void rowsAreMeasuredAsTheListShows() {
        SavedSession untitled = mock(5, -30);
        untitled.setup->roleTitle.clear();
        const QList<SavedSession> sessions{live(1, 2), withFeedback(mock(2, 1)), live(3, -20), untitled};
        storeWith(sessions);
        pane = std::make_unique<SessionsPane>(store());
        pane->resize(900, 600);
        QListView* view = pane->list()->view();
        const auto rowsAsMeasured = [view] {
            // A delegate of its own measures every row afresh.
            SessionRow fresh(view->model());
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.widget = view;
            QList<int> expected;
            QList<int> shown;
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                expected << fresh.sizeHint(option, index).height();
                shown << view->visualRect(index).height();
            }
            return std::pair(expected, shown);
        };
        pane->show();
        const auto [expected, shown] = rowsAsMeasured();
        QCOMPARE(shown, expected);
        // Details of one line and of two.
        QCOMPARE(QSet<int>(expected.cbegin(), expected.cend()).size(), 2);

        // The detail of one line grows to two while the list is hidden (the home window hides
        // it during an interview).
        const int row = int(std::min_element(expected.cbegin(), expected.cend()) - expected.cbegin());
        const QUuid id = listedIds(*pane).at(row);
        SavedSession longer = *std::find_if(sessions.cbegin(), sessions.cend(),
                                            [&id](const SavedSession& s) { return s.id == id; });
        longer.endedAt = longer.startedAt.addSecs(100 * 3600);
        for (int n = 0; n < 120; ++n)
            longer.answers << answer(longer, QStringLiteral("Why?"), 30 + n, QStringLiteral("Because."));
        pane->hide();
        QVERIFY(runTask(store().save(longer)).saved());
        view->doItemsLayout();
        pane->show();
        const auto [expectedAfter, shownAfter] = rowsAsMeasured();
        QCOMPARE(shownAfter, expectedAfter);
        QVERIFY(shownAfter.at(row) > shown.at(row));
    }

    void newestFirstAndOnlyTheSignedInAccounts() {
        SavedSession other = live(4, 5);
        other.account = QStringLiteral("bob@example.com");
        showPane({live(1, 0), mock(2, 2), live(3, 1), other});
        QCOMPARE(listedIds(*pane),
                 (QList<QUuid>{SessionSamples::id(2), SessionSamples::id(3), SessionSamples::id(1)}));
        QVERIFY(pane->list()->findChild<QWidget*>("emptySessions")->isHidden());

        // Another account signs in: nothing of the first stays, in the list or the detail.
        clickRow(*pane, 0);
        QTRY_VERIFY(pane->review());
        fx->services().signIn(QStringLiteral("bob@example.com"));
        QTRY_COMPARE(listedIds(*pane), QList<QUuid>{SessionSamples::id(4)});
        QVERIFY(!pane->review());
    }

    void emptyListSaysWhereSessionsAppear() {
        showPane({});
        auto* empty = pane->list()->findChild<TextLabel*>("emptySessions");
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), "Your sessions appear here.");
        QVERIFY(runTask(store().save(live(1))).saved());
        QVERIFY(empty->isHidden());
    }

    // ---- selection ----

    void aSaveSelectsTheNewSessionOnlyOnce() {
        SavedSession first = live(1, 0);
        showPane({});
        // The store's last saved session when the pane appears is not a new save.
        QVERIFY(runTask(store().save(first)).saved());
        pane = std::make_unique<SessionsPane>(store());
        QVERIFY(pane->selection().isNull());

        const SavedSession next = mock(2, 1);
        QVERIFY(runTask(store().save(next)).saved());
        QCOMPARE(pane->selection(), next.id);
        QTRY_COMPARE(shownId(), next.id);

        // The user moves on; the debrief of the session saved last lands later and is saved
        // again: the selection stays with the user's choice.
        QSignalSpy resets(pane->list()->view()->model(), &QAbstractItemModel::modelReset);
        clickRow(*pane, 1);
        QCOMPARE(pane->selection(), first.id);
        QVERIFY(runTask(store().save(withFeedback(next))).saved());
        QCOMPARE(pane->selection(), first.id);
        QTRY_COMPARE(shownId(), first.id);
        QCOMPARE(resets.count(), 0);
        QVERIFY(
            pane->list()->view()->selectionModel()->isSelected(pane->list()->view()->model()->index(1, 0)));
    }

    // Choosing a long interview among hundreds (40 turns, 20 suggested answers and their
    // debrief): the review is made a part at a time, the window answering all along, and ends
    // up whole. Before, a click held the window for half a second on a busy machine.
    void aLongInterviewShowsWithoutHoldingTheWindow() {
        QList<SavedSession> sessions;
        for (int n = 0; n < 400; ++n)
            sessions << withFeedback(interview(n + 1, -n * 5, 40, 20));
        showPane(sessions);
        QTRY_COMPARE(pane->list()->view()->model()->rowCount(), 400);
        for (int row : {0, 1}) {
            const QUuid id = listedIds(*pane).at(row);
            // The window answers between the parts: a timer due at every turn of the event
            // loop finds the review of the session chosen part made. A review made in one go
            // is never seen so. (bench_sessions holds each part to 16 ms.)
            bool seenInPart = false;
            QTimer probe;
            probe.setInterval(0);
            connect(&probe, &QTimer::timeout, this, [&] {
                const SessionReview* review = pane->review();
                if (review && review->session().id == id && !review->isComplete())
                    seenInPart = true;
            });
            probe.start();
            clickRow(*pane, row);
            QTRY_VERIFY_WITH_TIMEOUT(shownId() == id && pane->review()->isComplete(), 30000);
            probe.stop();
            QVERIFY(seenInPart);
            QVERIFY(pane->review()->isFilled());
            QCOMPARE(pane->review()->debrief()->cards().size(), 20);
            QCOMPARE(pane->review()->findChild<ReviewTranscript*>()->entriesShown(), 60);
        }

        // Another choice while a review is being made: the review being made goes, the
        // chosen one shows whole.
        clickRow(*pane, 2);
        QTRY_VERIFY(shownId() == listedIds(*pane).at(2));
        QPointer<SessionReview> left = pane->review();
        clickRow(*pane, 3);
        QTRY_VERIFY(shownId() == listedIds(*pane).at(3) && pane->review()->isComplete());
        QTRY_VERIFY(!left);
        QVERIFY(pane->review()->isVisible());
        QVERIFY(pane->findChild<QWidget*>("sessionDetail")->updatesEnabled());
    }

    // The review a choice replaces goes once the new one is whole, and without painting the
    // new one again: taken apart meanwhile, each turn deleted a card of the old review besides
    // making a slice of the new one, and deleting it repainted the whole column.
    void aReplacedReviewGoesOnceTheNewOneIsWhole() {
        QList<SavedSession> sessions;
        for (int n = 0; n < 2; ++n)
            sessions << withFeedback(interview(n + 1, -n * 5, 40, 20));
        showPane(sessions);
        QTRY_COMPARE(pane->list()->view()->model()->rowCount(), 2);
        clickRow(*pane, 0);
        QTRY_VERIFY(shownId() == listedIds(*pane).at(0) && pane->review()->isComplete());
        QPointer<SessionReview> old = pane->review();

        // Every turn of the event loop, until the old review is gone.
        bool tornWhileMaking = false;
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] {
            SessionReview* made = pane->review();
            if (old && made && made != old && !made->isComplete() && old->debrief()->cards().size() < 20)
                tornWhileMaking = true;
        });
        turn.start();
        // Paints of the new review once the old one is deleted.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        connect(old, &QObject::destroyed, this,
                [&] { pane->review()->widget()->installEventFilter(&paints); });

        clickRow(*pane, 1);
        QTRY_VERIFY(!old);
        QVERIFY(!tornWhileMaking);
        QVERIFY(shownId() == listedIds(*pane).at(1) && pane->review()->isComplete());
        QTest::qWait(50);
        QCOMPARE(paints.count, 0);
    }

    // A review is drawn by the application's style, and the line between the list and the
    // review in the border colour: a style sheet on the split sent every widget of a long
    // review through the style sheet engine, which made showing it several times slower.
    void aReviewIsDrawnWithoutAStyleSheet() {
        showPane({withFeedback(interview(1, 0, 4, 2))});
        clickRow(*pane, 0);
        QTRY_VERIFY(pane->review() && pane->review()->isComplete());
        const QList<QWidget*> widgets = pane->review()->findChildren<QWidget*>();
        QVERIFY(widgets.size() > 50);
        for (QWidget* widget : widgets)
            // The slim scroll bar has a sheet of its own.
            if (!qobject_cast<QScrollBar*>(widget))
                QVERIFY2(widget->style() == QApplication::style(), widget->metaObject()->className());
        auto* split = pane->findChild<QSplitter*>();
        const QRect handle = split->handle(1)->geometry();
        const QImage image = split->grab().toImage();
        QCOMPARE(image.pixelColor(handle.center()), Palette::border());
    }

    // A debrief that lands for a session the user left never pulls the selection to it,
    // whichever session was saved before it.
    void aDebriefLandingElsewhereKeepsTheSelection() {
        showPane({live(1, 0), live(2, 1), live(3, 2)});
        clickRow(*pane, 2);
        QCOMPARE(pane->selection(), SessionSamples::id(1));
        // The user asks for session 2's debrief, then moves on to session 3.
        store().analyse(live(2, 1));
        clickRow(*pane, 0);
        QCOMPARE(pane->selection(), SessionSamples::id(3));
        QTRY_VERIFY(!store().analysing().contains(SessionSamples::id(2)));
        QCOMPARE(store().lastSavedID(), SessionSamples::id(2));
        QCOMPARE(pane->selection(), SessionSamples::id(3));
        QCOMPARE(pane->review()->session().id, SessionSamples::id(3));
    }

    void aNullLastSavedIdSelectsNothing() {
        showPane({live(1)});
        pane->select(SessionSamples::id(1));
        // A new folder: the store forgets its last saved id and says so.
        store().setFolder(SessionFiles::folder());
        QCOMPARE(pane->selection(), SessionSamples::id(1));
    }

    void theSelectionStaysOnItsSessionAsRowsMove() {
        showPane({live(1, 0), live(2, 1)});
        clickRow(*pane, 1);
        QCOMPARE(pane->selection(), SessionSamples::id(1));
        // A newer session arrives above it.
        SessionSamples::writeFile("newer.json", live(3, 5));
        SessionSamples::reloadStore();
        QCOMPARE(listedIds(*pane).indexOf(SessionSamples::id(1)), 2);
        QListView* view = pane->list()->view();
        QVERIFY(view->selectionModel()->isSelected(view->model()->index(2, 0)));
        QTRY_COMPARE(shownId(), SessionSamples::id(1));
    }

    // ---- Move to Trash ----

    void trashActsOnTheRowTheMenuWasOpenedOn() {
        showPane({live(1, 0), live(2, 1)});
        clickRow(*pane, 1);
        QMenu* menu = pane->list()->openMenu(1, QPoint(10, 10));
        // A save puts a newer session above while the menu is open: row 1 is now another one.
        QVERIFY(runTask(store().save(live(3, 5))).saved());
        chooseFromMenu(menu, "Move to Trash");
        // The file goes to the Trash on the store's own thread.
        QTRY_COMPARE(listedIds(*pane), (QList<QUuid>{SessionSamples::id(3), SessionSamples::id(2)}));
        QVERIFY(QFile::exists(TestEnv::dataDir() + "/Trash/files/" + SessionFiles::newFileName(live(1, 0))));
    }

    // The right button opens the menu of its row and leaves the user's selection alone; trashing
    // that other row keeps the review on show.
    void theMenuLeavesTheSelectionAlone() {
        showPane({live(1, 0), live(2, 1)});
        clickRow(*pane, 0);
        QCOMPARE(pane->selection(), SessionSamples::id(2));
        QListView* view = pane->list()->view();
        const QPoint other = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, other);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, other);
        QCOMPARE(pane->selection(), SessionSamples::id(2));
        QVERIFY(view->selectionModel()->isSelected(view->model()->index(0, 0)));

        QMenu* menu = pane->list()->openMenu(1, view->viewport()->mapToGlobal(other));
        QAction* trash = menu->findChild<QAction*>("moveToTrash");
        QVERIFY(trash);
        // The destructive item reads as one: the trash symbol in the colour of errors.
        const QImage icon = trash->icon().pixmap(16).toImage();
        QVERIFY(!icon.isNull());
        bool rose = false;
        for (int y = 0; y < icon.height() && !rose; ++y)
            for (int x = 0; x < icon.width() && !rose; ++x)
                rose = icon.pixelColor(x, y).alpha() == 255 &&
                       icon.pixelColor(x, y).rgb() == Palette::rose().rgb();
        QVERIFY(rose);
        chooseFromMenu(menu, "Move to Trash");
        QTRY_COMPARE(listedIds(*pane), QList<QUuid>{SessionSamples::id(2)});
        QCOMPARE(pane->selection(), SessionSamples::id(2));
        // The review is read from its file off the main thread.
        QTRY_VERIFY(pane->review());
        QCOMPARE(pane->review()->session().id, SessionSamples::id(2));
    }

    void trashingTheSelectedSessionShowsTheWelcome() {
        showPane({live(1, 0), live(2, 1)});
        clickRow(*pane, 0);
        QCOMPARE(pane->selection(), SessionSamples::id(2));
        chooseFromMenu(pane->list()->openMenu(0, QPoint(10, 10)), "Move to Trash");
        QTRY_COMPARE(listedIds(*pane), QList<QUuid>{SessionSamples::id(1)});
        QVERIFY(!pane->review());
        // Nothing else is chosen for the user.
        QCOMPARE(pane->selection(), SessionSamples::id(2));
        QVERIFY(pane->list()->view()->selectionModel()->selectedIndexes().isEmpty());
    }

    void aRefusedTrashSaysWhyAndKeepsTheSession() {
        showPane({live(1)});
        // The Trash cannot be made: a file stands where it belongs.
        QFile blocker(TestEnv::dataDir() + "/Trash");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to establish trash directory"));
        chooseFromMenu(pane->list()->openMenu(0, QPoint(10, 10)), "Move to Trash");
        auto* error = pane->list()->findChild<TextLabel*>("sessionListError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(listedIds(*pane), QList<QUuid>{SessionSamples::id(1)});
        QCOMPARE(error->text(), "Couldn't move " + SessionFiles::newFileName(live(1)) +
                                    " to the Trash: there is no Trash folder.");
        // Choosing a session puts the message away.
        clickRow(*pane, 0);
        QVERIFY(error->isHidden());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestSessionList)
#include "tst_sessionlist.moc"
