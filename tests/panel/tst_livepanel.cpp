// The live panel as a user meets it: the header and mode bar, the level meters, the elapsed
// time, the tabs, closing the panel, and the keyboard shortcuts.
#include "CoachTestSeam.h"
#include "FakeReply.h"
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "engine/TranscriptModel.h"
#include "panel/ElidingLabel.h"
#include "panel/LivePanelView.h"
#include "panel/MiniMeter.h"
#include "panel/PanelWindow.h"
#include "panel/TranscriptDelegate.h"
#include "panel/TranscriptView.h"
#include "platform/Detach.h"
#include "service/Account.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/Sheet.h"
#include "ui/TextLabel.h"
#include "ui/Windows.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextLayout>
#include <memory>

namespace {

// A live session needs no questions, only a role title, which the header shows. An empty title is
// allowed: the header then reads "Interview".
SessionSetup liveSetup(const QString& roleTitle = QStringLiteral("Staff Engineer")) {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    setup.roleTitle = roleTitle;
    return setup;
}

// Eight questions, one to a line, which is why the counter is expected to read "of 8". Follow-ups
// are off unless asked for, so that a click on next moves straight to the following question.
SessionSetup mockSetup(bool followUps = false) {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    QStringList questions;
    for (int i = 1; i <= 8; ++i)
        questions << QStringLiteral("Mock question number %1 about your work?").arg(i);
    setup.questionsText = questions.join(QLatin1Char('\n'));
    setup.readQuestionsAloud = false;
    setup.followUps = followUps;
    return setup;
}

// How many pixels of the meter's track, along its middle, the fill covers: each pixel counts
// by how far its colour has gone from the track's towards the tint (the fill's rounded ends
// are anti-aliased). The tint is pure red.
double filledPixels(const QImage& image) {
    // Works only for a tint whose red is full: the red channel then runs from the track's value,
    // counted as 0, to 1.0, counted as 1. A pixel halfway between the two adds 0.5.
    const double track = Palette::surface().redF();
    double filled = 0;
    const int y = image.height() / 2;
    // The track is taken to end at the image's right edge. One step is one image pixel, so the sum
    // is in track units only at a device pixel ratio of 1.
    for (int x = image.width() - int(MiniMeter::trackWidth); x < image.width(); ++x)
        filled += (image.pixelColor(x, y).redF() - track) / (1.0 - track);
    return filled;
}

// Calls back on every paint of the widgets it filters.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> onPaint)
        : m_onPaint(std::move(onPaint)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter sees the event before the widget does, so the callback reads the state that is
        // about to be painted. The base class returns false, which lets the paint go on.
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPaint;
};
} // namespace

class TestLivePanel : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<Windows> windows;
    // Made by the window service, as the application makes it, and deleted with it.
    PanelWindow* panel = nullptr;

    SessionModel& session() { return fx->session(); }
    Coach& coach() { return fx->coach(); }
    LivePanelView& view() { return panel->view(); }
    // For labels known to exist, since the result is used unchecked. Where a name may be missing,
    // use shows().
    QString textOf(const QString& name) { return ViewTest::find<QLabel>(panel, name)->text(); }
    // A widget that does not exist counts as not shown. So does one inside a hidden window, as
    // isVisible() asks about the ancestors too: call showPanel() before expecting true.
    bool shows(const QString& name) {
        QWidget* widget = ViewTest::find(panel, name);
        return widget && widget->isVisible();
    }

    // The window must be active as well as exposed, or the shortcuts sent by pressKeys() do not
    // reach it. A check that fails in a helper like this one returns from the helper alone; the
    // test calling it goes on.
    void showPanel() {
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
    }

    // The setup goes in first, as the session starts with what the coach holds. The session has to
    // be running when the task is done, without a further wait, so tests may act on it right after
    // this call.
    void start(const SessionSetup& setup) {
        coach().setSetup(setup);
        runTask(session().start());
        QVERIFY(session().isRunning());
    }

    // Stops the running session; its wait for late text passes and it is saved.
    void stopAndSave() {
        // The stop is let go, not awaited: it completes only after the clock has moved, which
        // finishStop() does. In between, the session no longer runs but is still stopping.
        detach(&session(), session().stop());
        QTRY_VERIFY(!session().isRunning());
        finishStop();
    }

    // The stop's wait for late text passes and the session is saved.
    void finishStop() {
        // The fixture's clock moves only when told to, so the wait costs no real time. Call this
        // once isRunning() is false; advanced earlier, the clock would pass before the wait had
        // begun.
        fx->clock().advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(!session().isStopping());
    }

    // The mode bar's parts lie inside the panel's padding, side by side or one above the
    // other but never over each other, each as wide as it asks; the counter, when one is
    // expected, reads counter whole.
    void expectWholeModeBar(const QString& counter = {}) {
        if (!counter.isEmpty())
            QTRY_COMPARE(textOf(QStringLiteral("counter")), counter);
        // The bar settles over a few posted layout requests.
        QTRY_COMPARE(modeBarFault(counter), QString());
    }
    // Returns the first fault in words, or an empty string when the bar is whole. Comparing that
    // with an empty string lets the caller retry while the layout settles, and a lasting failure
    // prints what is wrong.
    QString modeBarFault(const QString& counter) {
        QWidget* bar = ViewTest::find(panel, QStringLiteral("modeBar"));
        QList<QWidget*> parts;
        for (const QString& name : {QStringLiteral("counter"), QStringLiteral("Panel"), QStringLiteral("You"),
                                    QStringLiteral("tabs")})
            if (QWidget* part = ViewTest::find(bar, name); part && part->isVisible())
                parts << part;
        // Three in either mode: a live session shows both meters and the tabs, a mock one the
        // counter, the "You" meter and the tabs.
        if (parts.size() != 3)
            return QStringLiteral("%1 parts shown").arg(parts.size());
        // The padding is 14 on the left and on the right, so a panel 340 wide leaves 312 for the
        // parts. The height is not narrowed.
        const QRect inside = panel->rect().adjusted(14, 0, -14, 0);
        QList<QRect> rects;
        for (QWidget* part : parts) {
            const QString name = part->objectName() + QLatin1Char('/') + part->accessibleName();
            // Mapped to the panel, so that parts with different parents can be compared with the
            // padding and with each other.
            const QRect drawn(part->mapTo(panel, QPoint()), part->size());
            if (!inside.contains(drawn))
                return name + QStringLiteral(" outside the padding");
            if (part->width() < part->sizeHint().width())
                return name +
                       QStringLiteral(" %1 wide, asks %2").arg(part->width()).arg(part->sizeHint().width());
            // The list holds only the parts already passed, so each pair is compared once and no
            // part with itself.
            for (const QRect& other : std::as_const(rects))
                if (drawn.intersects(other))
                    return name + QStringLiteral(" overlaps");
            rects << drawn;
        }
        // The picker can be as wide as it asks while a segment in it is squeezed or pushed over
        // its edge, so both segments are measured on their own: wide enough for the text in the
        // tab font, and inside the picker.
        auto* tabs = view().findChild<SegmentedPicker*>(QStringLiteral("tabs"));
        for (int i = 0; i < 2; ++i) {
            PlainButton* segment = tabs->segment(i);
            if (segment->width() <
                    AppStyle::textWidth(AppStyle::font(11, QFont::DemiBold), segment->text()) ||
                !tabs->rect().contains(QRect(segment->mapTo(tabs, QPoint()), segment->size())))
                return segment->text() + QStringLiteral(" cut");
        }
        if (!counter.isEmpty()) {
            // The label's text was compared by the caller. What it draws can be shortened to fit,
            // so the drawn text is compared too.
            const QString shown = ViewTest::find<ElidingLabel>(panel, QStringLiteral("counter"))->shownText();
            if (shown != counter)
                return QStringLiteral("counter reads ") + shown;
        }
        return {};
    }

    // The user answers the mock question at a length that earns a follow-up.
    void answerAtLength() {
        fx->platform()
            .transcriber(Speaker::me)
            ->final(
                QStringLiteral("I moved every invoice of the billing system to events and cut the errors by "
                               "forty percent in one quarter"));
        // The text arrives through the event loop, so this waits until the newest segment is the
        // user's. The session must already hold a segment, as last() may not be called on an empty
        // list.
        QTRY_VERIFY(session().segments().last().speaker == Speaker::me);
    }

    // Sends the keys to the window's shortcuts, not to the focused widget, and sends no release.
    // The panel must have been shown, as it has no window handle before that.
    void pressKeys(QKeyCombination keys, bool autoRepeat = false) {
        // A held key repeats: the window system marks every press after the first.
        qt_sendShortcutOverrideEvent(panel->windowHandle(), 0, keys.key(), keys.keyboardModifiers(), {},
                                     autoRepeat);
    }

private Q_SLOTS:
    // Runs before each test and each data row, so none of them sees another's session, windows or
    // replies. The reply to an answer request is in place before the panel exists.
    void init() {
        fx = std::make_unique<ViewFixture>();
        fx->service().on("POST", "/api/answer", FakeReply::raw(200, "I led the billing migration."));
        windows = std::make_unique<Windows>();
        windows->registerScene(QStringLiteral("live"), [this] {
            return new PanelWindow(session(), *windows, fx->library(), Account::shared());
        });
        windows->open(QStringLiteral("live"));
        // The cast holds because the scene registered above makes a PanelWindow. The window
        // service owns it; the tests only borrow the pointer.
        panel = static_cast<PanelWindow*>(windows->window(QStringLiteral("live")));
    }
    void cleanup() {
        // The panel holds the fixture's session and library, so the windows go first. The panel
        // pointer is stale from here until init() sets it again.
        windows.reset();
        fx.reset();
    }

    // ---- header and mode bar ----

    void titleIsPlainText_data() {
        QTest::addColumn<QString>("roleTitle");
        QTest::addColumn<QString>("shown");
        QTest::newRow("role") << "Staff Engineer"
                              << "Staff Engineer";
        QTest::newRow("no role") << ""
                                 << "Interview";
        // Markup typed as a role has to come out letter for letter, with no bold text and no image
        // loaded.
        QTest::newRow("markup") << "<b>Lead</b><img src=x>"
                                << "<b>Lead</b><img src=x>";
    }
    void titleIsPlainText() {
        QFETCH(QString, roleTitle);
        QFETCH(QString, shown);
        coach().setSetup(liveSetup(roleTitle));
        QCOMPARE(textOf(QStringLiteral("title")), shown);
        // The text alone proves little: text() returns the same string whether the label renders
        // it as markup or not. The format decides what is drawn.
        QCOMPARE(ViewTest::find<TextLabel>(panel, QStringLiteral("title"))->textFormat(), Qt::PlainText);
    }

    void modeBarShowsMetersOrCounter() {
        showPanel();
        // No session runs here: the setup alone switches the bar between the two meters and the
        // counter.
        coach().setSetup(liveSetup());
        QVERIFY(shows(QStringLiteral("Panel")));
        QVERIFY(shows(QStringLiteral("You")));
        QVERIFY(!shows(QStringLiteral("counter")));

        coach().setSetup(mockSetup());
        QVERIFY(!shows(QStringLiteral("Panel")));
        QVERIFY(shows(QStringLiteral("You")));
        // Before the start there is no current question, so the counter names the kind of session
        // instead of a number.
        QCOMPARE(textOf(QStringLiteral("counter")), QStringLiteral("Mock interview"));

        start(mockSetup());
        QCOMPARE(textOf(QStringLiteral("counter")), QStringLiteral("Question 1 of 8"));
        ViewTest::click(ViewTest::find(panel, QStringLiteral("next")));
        // Compared without waiting: with follow-ups off nothing is fetched, and the question
        // changes within the click.
        QCOMPARE(textOf(QStringLiteral("counter")), QStringLiteral("Question 2 of 8"));
    }

    // Everything of the mode bar is drawn whole, inside the panel and apart: the counter's
    // text, the meters and both tabs, from the narrowest panel to a wide one.
    void modeBarShowsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("mock");
        // Three widths in two modes make six rows.
        for (const int width : {PanelWindow::minimumWidth, PanelWindow::defaultSize.width(), 460}) {
            QTest::addRow("mock, %d", width) << width << true;
            QTest::addRow("live, %d", width) << width << false;
        }
    }
    void modeBarShowsWhole() {
        QFETCH(int, width);
        QFETCH(bool, mock);
        panel->resize(width, PanelWindow::defaultSize.height());
        showPanel();
        // Guards the row itself: were the width changed on showing, the checks below would pass or
        // fail for some other width.
        QCOMPARE(panel->width(), width);
        if (!mock) {
            start(liveSetup());
            expectWholeModeBar();
            stopAndSave();
            return;
        }
        // Follow-ups are on to reach the longer counter text, which is the harder one to fit
        // beside the meter and the tabs.
        start(mockSetup(true));
        expectWholeModeBar(QStringLiteral("Question 1 of 8"));
        answerAtLength();
        ViewTest::click(ViewTest::find(panel, QStringLiteral("next")));
        // The follow-up is fetched after the click, hence the wait. It belongs to the question it
        // follows, so the counter stays at 1 of 8.
        QTRY_VERIFY(session().isFollowUp());
        expectWholeModeBar(QStringLiteral("Question 1 of 8 · Follow-up"));
        stopAndSave();
    }

    void meterFillsItsShareOfTheTrack_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("width");
        // The full track is 34 wide, so half is 17. Silence still shows 3, not 0.
        QTest::newRow("silent: a stub") << 0.0f << 3;
        QTest::newRow("half") << 0.5f << 17;
        QTest::newRow("full") << 1.0f << 34;
    }
    void meterFillsItsShareOfTheTrack() {
        QFETCH(float, level);
        QFETCH(int, width);
        const QColor tint(255, 0, 0);
        MiniMeter meter(QStringLiteral("You"), tint);
        QVERIFY(ViewTest::showAndWait(&meter));
        // No row uses 0.25, so each row, the silent one included, makes the meter change to its
        // level.
        meter.setLevel(0.25f);
        meter.setLevel(level);
        // The shown width reaches the new level over time, and an image grabbed sooner would catch
        // it on the way. This compares with the meter's own arithmetic; the pixels below are held
        // against the table.
        QTRY_COMPARE(meter.shownFillWidth(), MiniMeter::fillWidth(level));
        const QImage image = meter.grab().toImage();
        QVERIFY2(std::abs(filledPixels(image) - width) < 0.5,
                 qPrintable(QString::number(filledPixels(image))));
    }

    void elapsedTimeCountsPastTheHour() {
        showPanel();
        QVERIFY(!shows(QStringLiteral("elapsed")));
        start(liveSetup());
        QVERIFY(shows(QStringLiteral("elapsed")));
        QCOMPARE(textOf(QStringLiteral("elapsed")), QStringLiteral("0:00"));
        // 3599 seconds is the last time without an hour. One second more makes 3600, "1:00:00",
        // and 123 more make 3723: one hour, 2 minutes and 3 seconds, with minutes now padded to
        // two digits.
        fx->clock().advance(3599 * 1000);
        QCOMPARE(textOf(QStringLiteral("elapsed")), QStringLiteral("59:59"));
        fx->clock().advance(1000);
        QCOMPARE(textOf(QStringLiteral("elapsed")), QStringLiteral("1:00:00"));
        fx->clock().advance(123 * 1000);
        QCOMPARE(textOf(QStringLiteral("elapsed")), QStringLiteral("1:02:03"));
        // Drawn whole: sized to its fractional width, not a pixel less.
        QTRY_COMPARE(ViewTest::find<ElidingLabel>(panel, QStringLiteral("elapsed"))->shownText(),
                     QStringLiteral("1:02:03"));

        // Gone as soon as the session no longer runs, though its start is still known.
        detach(&session(), session().stop());
        QTRY_VERIFY(!session().isRunning());
        // The start time outlives the run, so the label's visibility has to follow isRunning() and
        // not whether a start is known.
        QVERIFY(session().startedAt().has_value());
        QVERIFY(!shows(QStringLiteral("elapsed")));
        finishStop();
    }

    // ---- tabs ----

    void newQuestionShowsTheAnswerButAClearedOneDoesNot() {
        showPanel();
        // Segment 1 is the transcript. Starting from there makes the switch to the answer visible.
        ViewTest::click(view().findChild<SegmentedPicker*>(QStringLiteral("tabs"))->segment(1));
        QCOMPARE(view().mode(), LivePanelView::Mode::transcript);
        QVERIFY(shows(QStringLiteral("transcript")));

        CoachTestSeam(coach()).answer(QStringLiteral("Why this team?"), std::nullopt, Coach::triggerButton);
        QCOMPARE(view().mode(), LivePanelView::Mode::answer);
        QVERIFY(!shows(QStringLiteral("transcript")));
        // The answer has to finish streaming while the transcript is not the chosen tab, so that
        // no late piece of it arrives during the checks below.
        QTRY_VERIFY(!coach().suggestion()->isStreaming);

        // The same answer growing or finishing is no new question; an answer cleared is none.
        view().setMode(LivePanelView::Mode::transcript);
        // Rated first, as reset() leaves no suggestion to rate. Neither change may pull the user
        // away from the transcript.
        coach().rate(1, QString());
        coach().reset();
        QVERIFY(!coach().suggestion());
        QCOMPARE(view().mode(), LivePanelView::Mode::transcript);

        // A question after the reset switches the tab again, so the reset has not merely turned
        // the switching off.
        CoachTestSeam(coach()).answer(QStringLiteral("What did you ship last?"), std::nullopt,
                                      Coach::triggerButton);
        QCOMPARE(view().mode(), LivePanelView::Mode::answer);
    }

    // ---- transcript ----

    // A growing segment dims its words to 0.75, never who speaks: the speaker label is drawn
    // the same as on a final segment.
    void aGrowingSegmentDimsOnlyItsText() {
        // A plain model with the transcript's roles is enough: the delegate paints straight into
        // an image, with no view or session.
        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("what was the hardest migration you led"));
        item->setData(QVariant::fromValue(Speaker::them), TranscriptModel::SpeakerRole);
        model.appendRow(item);
        TranscriptDelegate delegate;
        // The width comes before the size hint, because the row's height depends on where the text
        // wraps.
        delegate.setWidth(340);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(), delegate.sizeHint(option, model.index(0, 0)));
        // Both images come from the same item, rectangle and background. Only the final flag
        // differs, so any differing pixel is due to it.
        auto draw = [&](bool final) {
            item->setData(final, TranscriptModel::IsFinalRole);
            QImage image(option.rect.size(), QImage::Format_ARGB32);
            image.fill(Palette::background());
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
            return image;
        };
        const QImage final = draw(true);
        const QImage growing = draw(false);
        // The label's band: the row's padding, then the label's line.
        const int labelTop = TranscriptDelegate::edgePadding;
        const int labelHeight = QFontMetrics(AppStyle::font(11, QFont::DemiBold)).height();
        const QRect label(0, labelTop, option.rect.width(), labelHeight);
        // The words start 2 below the label's line and take the rest of the row. If the delegate's
        // label font or spacing changes, these bands must change with it, or label pixels end up
        // in the text's comparison.
        const QRect text(0, labelTop + labelHeight + 2, option.rect.width(),
                         option.rect.height() - labelTop - labelHeight - 2);
        QCOMPARE(growing.copy(label), final.copy(label));
        QVERIFY(growing.copy(text) != final.copy(text));
    }

    void transcriptHintGoesWithTheFirstSegment() {
        showPanel();
        view().setMode(LivePanelView::Mode::transcript);
        auto* transcript = panel->findChild<TranscriptView*>();
        QCOMPARE(transcript->hint()->text(),
                 QStringLiteral("Press Start, then play an interview video and talk back to it."));
        start(liveSetup());
        QCOMPARE(transcript->hint()->text(), QStringLiteral("Listening. Play a video or start talking."));
        QVERIFY(transcript->hint()->isVisible());
        // Partial text is enough to remove the hint; no finished segment is needed.
        fx->platform().transcriber(Speaker::them)->partial(QStringLiteral("so tell me"));
        QTRY_VERIFY(!transcript->hint()->isVisible());
        stopAndSave();
    }

    // What the interviewers say while the answer is shown is there, whole and scrolled to,
    // once the transcript is shown.
    void transcriptCatchesUpWhenShown() {
        showPanel();
        start(liveSetup());
        auto* transcript = panel->findChild<TranscriptView*>();
        auto them = fx->platform().transcriber(Speaker::them);
        for (int i = 0; i < 30; ++i) {
            them->final(
                QStringLiteral("question number %1 about the work you did on the billing team").arg(i));
            fx->platform().transcriber(Speaker::me)->final(QStringLiteral("answer %1").arg(i));
        }
        QString growing = QStringLiteral("and");
        them->partial(growing);
        // Thirty questions and thirty answers make 60 segments, and the growing one is the 61st,
        // at row 60.
        QTRY_COMPARE(session().segments().size(), 61);
        view().setMode(LivePanelView::Mode::transcript);
        // Row positions are read only once the view has stopped following; until then it may still
        // be scrolling. The height taken next is that of the row with the single word "and".
        QTRY_VERIFY(!transcript->isFollowing());
        const int rowHeight = transcript->visualRect(transcript->model()->index(60, 0)).height();

        view().setMode(LivePanelView::Mode::answer);
        for (int i = 0; i < 60; ++i) {
            // Each partial carries the whole text so far, not just the new word. The row grows by
            // 60 words while the transcript is hidden, so its height there is out of date when the
            // tab is shown again.
            growing += QStringLiteral(" word%1").arg(i);
            them->partial(growing);
        }
        QTRY_COMPARE(session().segments().last().text, growing);
        view().setMode(LivePanelView::Mode::transcript);
        QTRY_VERIFY(!transcript->isFollowing());
        const QRect last = transcript->visualRect(transcript->model()->index(60, 0));
        // More than twice the one-word height shows that the row was laid out again with its
        // wrapped text. With a stale height the end of the text would be cut off.
        QVERIFY(last.height() > 2 * rowHeight);
        QCOMPARE(transcript->verticalScrollBar()->value(), transcript->verticalScrollBar()->maximum());
        QVERIFY(last.bottom() <= transcript->viewport()->height());
        stopAndSave();
    }

    // ---- closing ----

    void closingStopsTheSessionAndGoesHomeOnce_data() {
        // Names the widget to click; the empty string stands for closing the window itself.
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "Close panel";
        QTest::newRow("window manager") << "";
        QTest::newRow("Stop") << "startStop";
    }
    void closingStopsTheSessionAndGoesHomeOnce() {
        QFETCH(QString, how);
        showPanel();
        start(liveSetup());
        // The spies are set up after the start and before the close, so they count only what
        // closing causes.
        QSignalSpy stopped(&session(), &SessionModel::stopped);
        QSignalSpy dismissed(windows.get(), &Windows::dismissed);
        view().setMode(LivePanelView::Mode::transcript);
        // The settings are left open on purpose: closing the panel has to put the sheet away as
        // well.
        view().openSettings();
        QVERIFY(view().settingsSheet()->isVisible());

        if (how.isEmpty())
            panel->close();
        else
            ViewTest::click(ViewTest::find(panel, how));
        QTRY_VERIFY(!session().isRunning());
        finishStop();
        // Closing stops the session and stopping closes the panel, so one could set off the other
        // again. The count of 1 shows that it does not.
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(windows->openCount(QStringLiteral("home")), 1);
        QVERIFY(!panel->isVisible());
        QVERIFY(!view().settingsSheet() || !view().settingsSheet()->isVisible());
        if (how == QStringLiteral("startStop"))
            QCOMPARE(dismissed.count(), 1);

        // Opened again, it starts on the answer.
        windows->open(QStringLiteral("live"));
        QVERIFY(panel->isVisible());
        QCOMPARE(view().mode(), LivePanelView::Mode::answer);
    }

    // The panel closes as soon as the session no longer runs, in the same turn of the event
    // loop as the click: what it shows until then is the stop, painted, not the listening.
    void stopShowsSavingUntilThePanelCloses() {
        showPanel();
        start(liveSetup());
        // Waits for the listening status, so that the last text painted before the panel closes
        // can be told from it.
        QTRY_VERIFY(textOf(QStringLiteral("status")).startsWith(QStringLiteral("Listening")));
        auto* status = ViewTest::find<TextLabel>(panel, QStringLiteral("status"));
        QStringList painted;
        QStringList paintedWhenClosed;
        PaintWatch watch([&] { painted << status->text(); });
        status->installEventFilter(&watch);
        // Copies the list at the moment the panel is dismissed, so that a later paint cannot make
        // the test pass. Other windows' dismissals are passed over.
        connect(windows.get(), &Windows::dismissed, this, [&](const QString& id) {
            if (id == QStringLiteral("live"))
                paintedWhenClosed = painted;
        });
        ViewTest::click(ViewTest::find(panel, QStringLiteral("startStop")));
        QTRY_VERIFY(!session().isRunning());
        // Not retried: the panel must already be hidden when the session is seen to have stopped.
        QVERIFY(!panel->isVisible());
        QVERIFY2(!paintedWhenClosed.isEmpty() &&
                     paintedWhenClosed.last() == QStringLiteral("Stopped · saving…"),
                 qPrintable(paintedWhenClosed.join(QLatin1String(" | "))));
        finishStop();
    }

    void closingWithoutASessionGoesHome() {
        showPanel();
        panel->close();
        QCOMPARE(windows->openCount(QStringLiteral("home")), 1);
    }

    void minimisingChangesNothing() {
        showPanel();
        start(liveSetup());
        // Minimising also takes the panel off the screen, but it must not be treated as closing,
        // which would stop the session and open home.
        panel->showMinimized();
        panel->showNormal();
        QVERIFY(session().isRunning());
        QCOMPARE(windows->openCount(QStringLiteral("home")), 0);
        stopAndSave();
    }

    // ---- shortcuts ----

    void startStopShortcut() {
        showPanel();
        coach().setSetup(liveSetup());
        pressKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Space);
        QTRY_VERIFY(session().isRunning());
        // Held down, it does not stop what it started.
        pressKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Space, true);
        QVERIFY(session().isRunning());
        pressKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Space);
        QTRY_VERIFY(!session().isRunning());
        // Pressed again during the stop's wait: no new session.
        pressKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Space);
        // Starting takes several turns of the event loop, so isRunning() alone would miss a
        // session that has only begun to start.
        QVERIFY(!session().isStarting() && !session().isRunning());
        finishStop();
    }

    void ctrlReturnAnswersNowInALiveSession() {
        showPanel();
        // With no session the keys ask for nothing, so there is no suggestion.
        pressKeys(Qt::CTRL | Qt::Key_Return);
        QVERIFY(!coach().suggestion());

        start(liveSetup());
        // The text is only partial: answering now takes the question as heard so far, without
        // waiting for the speaker to finish.
        fx->platform()
            .transcriber(Speaker::them)
            ->partial(QStringLiteral("tell me about your biggest project"));
        QTRY_VERIFY(!session().segments().isEmpty());
        pressKeys(Qt::CTRL | Qt::Key_Return);
        QVERIFY(coach().suggestion());
        QCOMPARE(coach().suggestion()->question, QStringLiteral("tell me about your biggest project"));
        stopAndSave();
    }

    void ctrlReturnMovesToTheNextQuestionOnce() {
        showPanel();
        start(mockSetup());
        pressKeys(Qt::CTRL | Qt::Key_Return);
        QCOMPARE(session().questionIndex(), 1);
        // Five repeats of a held key leave the index at 1; otherwise one long press would run
        // through the questions.
        for (int i = 0; i < 5; ++i)
            pressKeys(Qt::CTRL | Qt::Key_Return, true);
        QCOMPARE(session().questionIndex(), 1);
        // The keypad's Enter is a key of its own in Qt and has to work like Return. This fresh
        // press moves from 1 to 2.
        pressKeys(Qt::CTRL | Qt::Key_Enter);
        QCOMPARE(session().questionIndex(), 2);
        stopAndSave();
    }

    void ctrlReturnDoesNothingWhileAFollowUpIsFetched() {
        // A reply that never comes keeps the session fetching for as long as the test needs. It is
        // registered before the session starts, ahead of any request.
        fx->service().on("POST", "/api/follow-up", FakeReply::never());
        showPanel();
        start(mockSetup(true));
        answerAtLength();
        pressKeys(Qt::CTRL | Qt::Key_Return);
        QTRY_VERIFY(session().isPreparingFollowUp());
        QVERIFY(!ViewTest::find(panel, QStringLiteral("next"))->isEnabled());
        pressKeys(Qt::CTRL | Qt::Key_Return);
        // The second press neither skips the question nor ends the fetch: the index stays 0 and
        // the follow-up is still being prepared.
        QCOMPARE(session().questionIndex(), 0);
        QVERIFY(session().isPreparingFollowUp());
        stopAndSave();
    }

    void ctrlCommaOpensTheSettings() {
        showPanel();
        // The sheet is made on first use, so the pointer is null until then.
        QVERIFY(!view().settingsSheet());
        pressKeys(Qt::CTRL | Qt::Key_Comma);
        QVERIFY(view().settingsSheet());
        QVERIFY(view().settingsSheet()->isVisible());
        // A second press leaves the one sheet.
        Sheet* sheet = view().settingsSheet();
        pressKeys(Qt::CTRL | Qt::Key_Comma);
        QCOMPARE(view().settingsSheet(), sheet);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestLivePanel)
#include "tst_livepanel.moc"
