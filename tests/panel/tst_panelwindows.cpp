/*
 * Checks how panel windows are found among the application's windows, where they are placed, and
 * how they are kept on top. Most tests make real widgets through window(), show them on a named
 * offscreen screen, call the function under test and compare positions or flags; the placement
 * arithmetic and the choice to glide are checked with plain values. The windows vector owns what a
 * test makes and is emptied after each one, because a panel left over would be found by the next
 * test. The screens have to be configured before the application object starts, so that happens
 * during static initialization.
 */
#include "FakeSessionPlatform.h"
#include "TestEnv.h"

#include "engine/SessionModel.h"
#include "panel/PanelWindows.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

// Two screens side by side on the offscreen platform (screens.json beside this file): a
// laptop at the origin and a monitor to its right whose area starts 30 pixels down. Set
// before the application object exists; a platform the caller chose stays.
namespace {
// The lambda runs while the program's globals are initialized, before main. The value true has no
// meaning of its own; the variable exists for this side effect.
const bool kTwoScreens = [] {
    // A variable that is set but empty counts as unset here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QT_TESTCASE_SOURCEDIR "/panel/screens.json");
    return true;
}();

// Null when no screen has that name. showOn() dereferences its screen, so the lookup has to
// succeed before a window is placed.
QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}
} // namespace

class TestPanelWindows : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<QWidget>> windows;

    // Makes a top-level window without showing it. The vector keeps ownership, so the returned
    // pointer is valid only until cleanup() clears it.
    QWidget* window(const QString& title, QSize size = QSize(340, 600), Qt::WindowFlags flags = {}) {
        auto widget = std::make_unique<QWidget>(nullptr, flags);
        widget->setWindowTitle(title);
        widget->resize(size);
        windows.push_back(std::move(widget));
        return windows.back().get();
    }
    // The default offset keeps the window away from the top edge, so a later move to the top is
    // visible as a changed position. QVERIFY returns from the function it stands in, which is why
    // this helper returns void.
    static void showOn(QWidget* widget, QScreen* screen, QPoint offset = QPoint(100, 100)) {
        widget->move(screen->geometry().topLeft() + offset);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    }

private Q_SLOTS:
    void initTestCase() {
        // Skipping in initTestCase() skips the whole class. This happens when the caller chose a
        // platform that has no screen of this name.
        if (!screenNamed(QStringLiteral("Monitor")))
            QSKIP("needs the two offscreen screens of screens.json");
        // The constant is otherwise never read; this keeps the compiler from warning about it.
        Q_UNUSED(kTwoScreens);
    }
    void init() { TestEnv::reset(); }
    // Runs after every row, also after a failed one, and destroys the widgets that the row made.
    void cleanup() { windows.clear(); }

    // ---- finding the panel ----

    void onlyVisibleOrdinaryWindowsTitledPanel_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("type");      // Qt::WindowType
        QTest::addColumn<QString>("shown"); // "shown", "hidden", "minimized", "closed"
        QTest::addColumn<bool>("found");

        // The title comes from the production constant, while the near misses below are spelled
        // out: they differ by case or by one trailing blank, so the match has to be exact.
        const QString panel = panelWindowTitle;
        QTest::newRow("panel") << panel << int(Qt::Window) << "shown" << true;
        QTest::newRow("home window") << QStringLiteral("Kestrova") << int(Qt::Window) << "shown" << false;
        QTest::newRow("other case") << QStringLiteral("kestrova panel") << int(Qt::Window) << "shown"
                                    << false;
        QTest::newRow("trailing blank")
            << QStringLiteral("Kestrova Panel ") << int(Qt::Window) << "shown" << false;
        QTest::newRow("never shown") << panel << int(Qt::Window) << "hidden" << false;
        // A minimized window still counts as visible to QWidget, so it needs a check of its own.
        QTest::newRow("minimized") << panel << int(Qt::Window) << "minimized" << false;
        QTest::newRow("closed") << panel << int(Qt::Window) << "closed" << false;
        // From here on the title is right and the window is shown; only the window type rules it
        // out.
        QTest::newRow("dialog") << panel << int(Qt::Dialog) << "shown" << false;
        QTest::newRow("tool window") << panel << int(Qt::Tool) << "shown" << false;
        QTest::newRow("tool tip") << panel << int(Qt::ToolTip) << "shown" << false;
        QTest::newRow("pop-up") << panel << int(Qt::Popup) << "shown" << false;
        QTest::newRow("splash screen") << panel << int(Qt::SplashScreen) << "shown" << false;
    }
    void onlyVisibleOrdinaryWindowsTitledPanel() {
        QFETCH(QString, title);
        QFETCH(int, type);
        QFETCH(QString, shown);
        QFETCH(bool, found);

        QWidget* candidate = window(title, QSize(340, 600), Qt::WindowType(type));
        QScreen* laptop = screenNamed(QStringLiteral("Laptop"));
        // Placed without showOn(), because the rows that stay hidden, minimized or closed have no
        // exposure to wait for.
        candidate->move(laptop->geometry().topLeft() + QPoint(100, 100));
        if (shown == QLatin1String("shown")) {
            candidate->show();
        } else if (shown == QLatin1String("minimized")) {
            candidate->showMinimized();
        } else if (shown == QLatin1String("closed")) {
            candidate->show();
            // Closing only hides the widget. It stays alive in the vector, so its position can
            // still be read below.
            candidate->close();
        }
        // Read after showing or closing, so that only the move under test can change it.
        const QPoint before = candidate->pos();

        // Either exactly this window or an empty list. A window left over from an earlier row
        // would fail here too.
        QCOMPARE(panelWindows(), found ? QList<QWidget*>{candidate} : QList<QWidget*>{});
        // The move has to agree with the search: a window that is not found stays put, and one
        // that is found leaves its place 100 pixels down.
        movePanelUnderCamera();
        if (!found)
            QCOMPARE(candidate->pos(), before);
        else
            QVERIFY(candidate->pos() != before);
    }

    // In the order of the window list, which is the order the windows were made in: the
    // first panel made is the one "Move Panel Under Camera" moves, whatever the addresses
    // of the widgets.
    void inTheApplicationsWindowOrder() {
        QScreen* laptop = screenNamed(QStringLiteral("Laptop"));
        // Made first, so the search has to pass over a window of another title before it reaches a
        // panel.
        QWidget* home = window(QStringLiteral("Kestrova"), QSize(800, 600));
        showOn(home, laptop);
        QList<QWidget*> made;
        // With twelve panels, an order taken from the widgets' addresses would hardly match the
        // order of making by chance.
        for (int n = 0; n < 12; ++n) {
            QWidget* panel = window(panelWindowTitle);
            showOn(panel, laptop, QPoint(100 + 20 * n, 100));
            made.append(panel);
            // The hidden panel sits between the sixth and the seventh, where it would break the
            // comparison if it were listed.
            if (n == 5)
                window(panelWindowTitle); // never shown: not a panel on screen
        }
        QCOMPARE(panelWindows(), made);

        // Only the first moves.
        const QPoint firstBefore = made.first()->pos();
        // The last panel stands for those that must stay. It starts 320 pixels in, 100 + 20 × 11.
        const QPoint lastBefore = made.last()->pos();
        movePanelUnderCamera();
        QVERIFY(made.first()->pos() != firstBefore);
        QCOMPARE(made.last()->pos(), lastBefore);
    }

    void nothingToMoveWithoutPanel() {
        // First with no window at all, then with one of another title; neither may be moved.
        QCOMPARE(panelWindows(), QList<QWidget*>{});
        movePanelUnderCamera(); // does nothing, and does not fail
        QWidget* home = window(QStringLiteral("Kestrova"), QSize(800, 600));
        showOn(home, screenNamed(QStringLiteral("Laptop")));
        const QPoint before = home->pos();
        movePanelUnderCamera();
        QCOMPARE(home->pos(), before);
    }

    // ---- placing it ----

    void positionUnderCamera_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("position");

        // The left edge is the area's left plus half the spare width: (1440 − 340) / 2 = 550. The
        // top is the area's top.
        QTest::newRow("even") << QRect(0, 0, 1440, 875) << QSize(340, 600) << QPoint(550, 0);
        // The spare width is 1099, half of it 549.5, which becomes 549.
        QTest::newRow("odd width: half a pixel rounds down")
            << QRect(0, 0, 1440, 875) << QSize(341, 600) << QPoint(549, 0);
        QTest::newRow("odd area") << QRect(0, 0, 1441, 875) << QSize(340, 600) << QPoint(550, 0);
        QTest::newRow("area below a top bar")
            << QRect(0, 25, 1440, 875) << QSize(340, 600) << QPoint(550, 25);
        // The area's own origin counts: 1440 + (1920 − 340) / 2 = 2230.
        QTest::newRow("second screen") << QRect(1440, 30, 1920, 1050) << QSize(340, 600) << QPoint(2230, 30);
        // −1280 + 939 / 2 is −810.5 and has to become −811. Rounding toward zero would give −810
        // and put the window half a pixel to the other side.
        QTest::newRow("screen left of the origin")
            << QRect(-1280, 0, 1280, 800) << QSize(341, 600) << QPoint(-811, 0);
        QTest::newRow("taller than the area: top stays, no clamping")
            << QRect(0, 25, 1440, 875) << QSize(340, 1200) << QPoint(550, 25);
        // The spare width is negative, (1440 − 1600) / 2 = −80, so the window overhangs equally on
        // both sides.
        QTest::newRow("wider than the area") << QRect(0, 0, 1440, 875) << QSize(1600, 600) << QPoint(-80, 0);
    }
    void positionUnderCamera() {
        QFETCH(QRect, available);
        QFETCH(QSize, frame);
        QFETCH(QPoint, position);
        QCOMPARE(panelPositionUnderCamera(available, frame), position);
    }

    void glidesOnlyWhereItCanAndNeverDuringADrag_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<bool>("glides");
        QTest::newRow("X11") << "xcb" << Qt::MouseButtons() << true;
        // Same platform as the row above; only the held button turns the glide off.
        QTest::newRow("X11, a button held: maybe a drag")
            << "xcb" << Qt::MouseButtons(Qt::LeftButton) << false;
        QTest::newRow("Wayland ignores placement") << "wayland" << Qt::MouseButtons() << false;
        // Without a glide the position changes at once, which is why the tests here can compare it
        // right after the move.
        QTest::newRow("offscreen") << "offscreen" << Qt::MouseButtons() << false;
    }
    void glidesOnlyWhereItCanAndNeverDuringADrag() {
        QFETCH(QString, platform);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(bool, glides);
        QCOMPARE(animatesPanelMove(platform, buttons), glides);
    }

    void movesToTopCentreOfItsOwnScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        QTest::newRow("laptop") << "Laptop" << QSize(340, 600);
        QTest::newRow("laptop, odd width") << "Laptop" << QSize(341, 600);
        QTest::newRow("monitor") << "Monitor" << QSize(340, 600);
        QTest::newRow("taller than the monitor") << "Monitor" << QSize(340, 1400);
    }
    void movesToTopCentreOfItsOwnScreen() {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QScreen* target = screenNamed(screen);
        QWidget* panel = window(panelWindowTitle, size);
        showOn(panel, target);
        // The move picks its area from the screen the panel is on, so the starting screen has to
        // be right first.
        QCOMPARE(panel->screen(), target);
        const QSize sizeBefore = panel->size();
        // The frame includes any window decoration, and it is the frame that gets centred, not the
        // content inside it.
        const QSize frame = panel->frameGeometry().size();

        movePanelUnderCamera();
        const QRect area = target->availableGeometry();
        QCOMPARE(panel->frameGeometry().topLeft(), panelPositionUnderCamera(area, frame));
        QCOMPARE(panel->frameGeometry().top(), area.top());
        // Centred: the two margins differ by at most the half pixel that rounding leaves.
        const int left = panel->frameGeometry().left() - area.left();
        // QRect::right() is left + width − 1. Both sides carry that −1, so it cancels in the
        // subtraction.
        const int right = area.right() - panel->frameGeometry().right();
        // Rounding down gives the odd pixel to the right margin: a 341-wide frame in a 1440-wide
        // area leaves 549 on the left and 550 on the right.
        QVERIFY2(right - left == 0 || right - left == 1,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        // Moving must not resize, even where the panel is taller than the screen.
        QCOMPARE(panel->size(), sizeBefore);

        // Again: it stays where it is.
        const QRect placed = panel->frameGeometry();
        movePanelUnderCamera();
        QCOMPARE(panel->frameGeometry(), placed);
    }

    // ---- keep on top ----

    void keepOnTopLeavesAVisibleWindowShown() {
        QWidget* panel = window(panelWindowTitle);
        showOn(panel, screenNamed(QStringLiteral("Laptop")));
        // The native window exists only once the widget has been shown. It is kept to compare with
        // after the flag changes.
        QWindow* handle = panel->windowHandle();
        QVERIFY(handle);

        // QWidget::setWindowFlags() hides a visible widget. This function has to change the flag
        // without that, so the panel does not vanish from the user's screen.
        setWindowKeptOnTop(panel, true);
        QVERIFY(panel->isVisible());
        QVERIFY(handle->isVisible());
        QCOMPARE(panel->windowHandle(), handle); // the same native window, not a new one
        QVERIFY(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
        // The widget and its native window each hold flags, and the two have to agree.
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(panel->windowType(), Qt::Window);
        // The extra hint must not stop the panel from being recognised as one.
        QCOMPARE(panelWindows(), QList<QWidget*>{panel});

        setWindowKeptOnTop(panel, false);
        QVERIFY(panel->isVisible());
        QVERIFY(handle->isVisible());
        QVERIFY(!handle->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void keepOnTopBeforeTheWindowIsShown() {
        QWidget* panel = window(panelWindowTitle);
        // There is no native window yet, so the hint has to wait in the widget's flags until
        // showing creates one. Setting it must not show the panel either.
        setWindowKeptOnTop(panel, true);
        QVERIFY(!panel->isVisible());
        showOn(panel, screenNamed(QStringLiteral("Laptop")));
        QVERIFY(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The engine's keepOnTop reaches the panel windows, and only those.
    void keepOnTopFollowsTheSessionModel() {
        SessionModel model(std::make_unique<FakeSessionPlatform>());
        // Called before the panel exists, so the panel cannot have been picked up here; a later
        // change of the model has to reach it.
        followKeepOnTop(model);
        QWidget* panel = window(panelWindowTitle);
        showOn(panel, screenNamed(QStringLiteral("Laptop")));
        QWidget* other = window(QStringLiteral("Kestrova"));
        other->show();

        // Going to false first makes the following true a real change, whatever value the model
        // started with.
        model.setKeepOnTop(false);
        QVERIFY(!panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        model.setKeepOnTop(true);
        QVERIFY(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(panel->isVisible());
        // Checked on the widget's flags after the hint was switched on, when a change applied to
        // every window would show.
        QVERIFY(!other->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
};

// The .moc include below has to stay, because the Q_OBJECT class is declared in this source file.
KESTROVA_TEST_MAIN(TestPanelWindows)
#include "tst_panelwindows.moc"
