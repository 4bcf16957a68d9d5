/*
 * Drives the real permissions sheet against a scripted machine and reads back the visible rows,
 * the buttons and the calls the machine recorded. Tests set what the machine refuses before
 * open(), because open() presents the sheet and waits for the first poll's answer. After that, a
 * change on the machine reaches the sheet when the fixture's clock is advanced by a poll interval,
 * or when a row's button sends a request. Answers arrive through the event loop, so they are
 * awaited with the QTRY macros.
 */
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/PermissionsPoll.h"
#include "app/PermissionsView.h"
#include "ui/AppStyle.h"
#include "ui/Card.h"
#include "ui/FillButton.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextLayout>

using Kind = Permissions::Kind;

// The permissions sheet over a window, on the fake machine: what each row shows, the polling
// and the one request at a time.
class TestPermissionsSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<QWidget> window;
    // Doesn't own the sheet: the pointer turns null once the sheet is deleted.
    QPointer<PermissionsView> sheet;

    FakeSessionPlatform& machine() { return fx->platform(); }
    Card* row(Kind kind) { return ViewTest::find<Card>(sheet, PermissionsView::title(kind)); }
    // The row's button, when it shows one.
    FillButton* rowButton(Kind kind) {
        const QList<FillButton*> buttons = row(kind)->findChildren<FillButton*>();
        // A hidden button counts as none. isVisible() is also false while a parent is hidden, so
        // this gives null until the sheet is on screen.
        return buttons.isEmpty() || !buttons.first()->isVisible() ? nullptr : buttons.first();
    }
    QString doneText() { return ViewTest::find<FillButton>(sheet, "done")->text(); }
    void open() {
        sheet = new PermissionsView(machine(), window.get());
        sheet->present();
        // Until the first answer is in, the rows don't yet stand for the machine's state, so
        // nothing may be checked before this.
        QTRY_VERIFY(sheet->poll().hasAnswered());
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        QVERIFY(ViewTest::showAndWait(window.get()));
    }
    void cleanup() {
        // The sheet works on the platform that comes from the fixture, so the window it was opened
        // over goes before the fixture.
        window.reset();
        fx.reset();
    }

    // "Allow" only where a settings tool can be opened; otherwise asking only looks again.
    void rowsShowTheMachinesState_data() {
        QTest::addColumn<QList<Kind>>("refused");
        QTest::addColumn<bool>("settingsTool");
        QTest::addColumn<QString>("done");
        // With nothing refused the test leaves the granted map alone, so kinds the map doesn't
        // name have to count as granted.
        QTest::newRow("all granted") << QList<Kind>{} << true << "Continue";
        QTest::newRow("speech missing") << QList<Kind>{Kind::speech} << true << "Later";
        QTest::newRow("sound missing")
            << QList<Kind>{Kind::microphone, Kind::screenRecording} << true << "Later";
        QTest::newRow("sound missing, no settings tool")
            << QList<Kind>{Kind::microphone, Kind::screenRecording} << false << "Later";
    }
    void rowsShowTheMachinesState() {
        QFETCH(QList<Kind>, refused);
        QFETCH(bool, settingsTool);
        QFETCH(QString, done);
        machine().settingsToolInstalled = settingsTool;
        for (Kind kind : refused)
            machine().granted.insert(kind, false);
        open();
        for (Kind kind : Permissions::allCases) {
            const bool missing = refused.contains(kind);
            const QStringList texts = ViewTest::visibleTexts(row(kind));
            // Checked both ways: a refused kind must show this text and a granted one must not.
            // The false flag picks the wording used before anything was asked; oneRequestAtATime
            // expects the one for true.
            QCOMPARE(texts.contains(Permissions::refusalText(kind, false)), missing);
            QCOMPARE(rowButton(kind) != nullptr, missing);
            // Speech gets "Check again" even with a settings tool. With the tool, a refused
            // microphone reads "Allow"; without it, "Check again" too.
            const bool allow = settingsTool && kind != Kind::speech;
            if (missing)
                QCOMPARE(rowButton(kind)->text(), allow ? "Allow" : "Check again");
        }
        QCOMPARE(doneText(), done);
        // The texts are joined so that one search covers the whole sheet.
        QVERIFY(!ViewTest::visibleTexts(sheet).join(' ').contains("quit and reopen"));
    }

    // A change on the machine shows within a poll, each poll asks once, and nothing polls
    // after the sheet has gone.
    void pollsOnceASecond() {
        machine().granted.insert(Kind::microphone, false);
        open();
        QCOMPARE(machine().missingCalls, 1);
        machine().granted.insert(Kind::microphone, true);
        // Two kinds change in opposite directions before one poll, so a single call has to bring
        // both.
        machine().granted.insert(Kind::speech, false);
        fx->clock().advance(PermissionsPoll::intervalMs);
        QTRY_VERIFY(sheet->poll().isGranted(Kind::microphone));
        QVERIFY(!sheet->poll().isGranted(Kind::speech));
        // One call from opening and one from the interval just passed.
        QCOMPARE(machine().missingCalls, 2);
        QCOMPARE(rowButton(Kind::microphone), nullptr);
        QVERIFY(rowButton(Kind::speech));
        sheet->close();
        fx->clock().advance(5 * PermissionsPoll::intervalMs);
        // Gives a late poll real time to come through the event loop; otherwise the unchanged
        // count would prove little.
        QTest::qWait(20);
        QCOMPARE(machine().missingCalls, 2);
    }

    // While a request runs its row waits and every other button is disabled; a refusal opens
    // the sound settings and says so.
    void oneRequestAtATime() {
        machine().granted.insert(Kind::microphone, false);
        machine().granted.insert(Kind::screenRecording, false);
        // The machine keeps the request open until finishRequest(), which lets the waiting state
        // be looked at.
        machine().holdRequests = true;
        open();
        ViewTest::click(rowButton(Kind::microphone));
        QCOMPARE(rowButton(Kind::microphone)->text(), QString("Waiting…"));
        QVERIFY(!rowButton(Kind::microphone)->isEnabled());
        QVERIFY(!rowButton(Kind::screenRecording)->isEnabled());
        ViewTest::click(rowButton(Kind::screenRecording));
        // The click on the disabled button must not have reached the machine.
        QCOMPARE(machine().requested, QList<Kind>{Kind::microphone});
        machine().finishRequest();
        QTRY_VERIFY(!sheet->poll().asking());
        QCOMPARE(rowButton(Kind::microphone)->text(), QString("Allow"));
        QVERIFY(rowButton(Kind::screenRecording)->isEnabled());
        // One refusal opens the settings once, and only for the kind that was asked for.
        QCOMPARE(machine().openedSettings, QList<Kind>{Kind::microphone});
        QVERIFY(ViewTest::visibleTexts(row(Kind::microphone))
                    .contains(Permissions::refusalText(Kind::microphone, true)));
    }

    void grantedOnRequestLosesItsButton() {
        machine().granted.insert(Kind::speech, false);
        // Refused at first so that the row has a button, then granted by the request itself.
        machine().grantedOnRequest.insert(Kind::speech, true);
        open();
        ViewTest::click(rowButton(Kind::speech));
        QTRY_VERIFY(sheet->poll().allGranted());
        QCOMPARE(rowButton(Kind::speech), nullptr);
        QCOMPARE(doneText(), QString("Continue"));
        QVERIFY(machine().openedSettings.isEmpty());
    }

    // A row that changes leaves no gaps: the sheet fits its rows again, and a row's title
    // stays 2 px above its description whatever the row's height.
    void theSheetFitsItsRowsAfterAChange() {
        machine().granted.insert(Kind::microphone, false);
        machine().granted.insert(Kind::screenRecording, false);
        open();
        QTRY_VERIFY(sheet->isVisible());
        const int before = sheet->height();
        machine().granted.insert(Kind::microphone, true);
        fx->clock().advance(PermissionsPoll::intervalMs);
        QTRY_VERIFY(sheet->poll().isGranted(Kind::microphone));
        // The poll's answer may be in before the layout has settled, so the height is awaited
        // separately.
        QTRY_VERIFY(sheet->height() < before);
        // Being lower isn't enough: the height must be exactly what the layout needs at this
        // width.
        QCOMPARE(sheet->height(), sheet->layout()->totalHeightForWidth(sheet->width()));
        for (Kind kind : Permissions::allCases) {
            QList<TextLabel*> labels = row(kind)->findChildren<TextLabel*>();
            QVERIFY(labels.size() >= 2);
            const QRect title = labels.at(0)->geometry();
            const QRect description = labels.at(1)->geometry();
            // QRect::bottom() is the last row inside the rectangle, hence the 1. A title at top 0
            // and 16 high has bottom 15; a description at 18 gives 18 - 15 - 1 = 2.
            QCOMPARE(description.top() - title.bottom() - 1, 2);
        }
    }

    // "Allow" and "Check again" show a button's shape on the row, whose colour their fill
    // shares: an outline of their own, drawn where the row shows.
    void rowButtonsLookLikeButtons() {
        // One kind for each label: the microphone can show "Allow", speech shows "Check again".
        machine().granted.insert(Kind::microphone, false);
        machine().granted.insert(Kind::speech, false);
        open();
        for (Kind kind : {Kind::microphone, Kind::speech}) {
            FillButton* button = rowButton(kind);
            QVERIFY(button);
            QImage image(row(kind)->size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            row(kind)->render(&image);
            // The middle of the button's left edge, in the row's coordinates; 4 px further left
            // lies the bare row.
            const QPoint edge = button->mapTo(row(kind), QPoint(0, button->height() / 2));
            const QColor ground = image.pixelColor(edge - QPoint(4, 0));
            const QColor drawn = image.pixelColor(edge);
            QCOMPARE(ground, Palette::surface());
            // The largest difference in a single channel: red 8 apart with green and blue equal
            // passes, 7 fails.
            const int contrast =
                std::max({std::abs(drawn.red() - ground.red()), std::abs(drawn.green() - ground.green()),
                          std::abs(drawn.blue() - ground.blue())});
            QVERIFY2(contrast >= 8, qPrintable(button->text() + QLatin1Char(' ') + drawn.name()));
        }
    }

    // The package to install is never broken at its hyphens, at any width of the row.
    void thePackageNameStaysOnOneLine() {
        machine().granted.insert(Kind::speech, false);
        open();
        QList<TextLabel*> labels = row(Kind::speech)->findChildren<TextLabel*>(QStringLiteral("problem"));
        QCOMPARE(labels.size(), 1);
        // Asks QLabel itself for the string, past any text() of TextLabel's own, since the layout
        // below must break the characters really shown.
        const QString shown = labels.first()->QLabel::text();
        // \W+ also takes invisible characters beside the hyphens, so the match spans the name
        // however its parts are held together.
        static const QRegularExpression package(QStringLiteral("pocketsphinx\\W+en\\W+us"));
        const QRegularExpressionMatch found = package.match(shown);
        QVERIFY2(found.hasMatch(), qPrintable(shown));
        const int from = int(found.capturedStart());
        const int to = int(found.capturedEnd());
        // Below the name's own width it couldn't fit on a line at all, so the widths start here.
        const int least = AppStyle::textWidth(labels.first()->font(), found.captured());
        for (int width = least; width <= 480; ++width) {
            QTextLayout layout(shown, labels.first()->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const int start = line.textStart();
                const int end = start + line.textLength();
                // A line may start or end at either end of the name but not inside it. For a name
                // at 10 to 28, a line ending at 10 or 28 passes and one ending at 15 fails.
                QVERIFY2(
                    !(start > from && start < to) && !(end > from && end < to),
                    qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(shown.mid(start, end - start))));
            }
            layout.endLayout();
        }
    }

    void returnCloses_data() {
        QTest::addColumn<bool>("allGranted");
        QTest::newRow("later") << false;
        QTest::newRow("continue") << true;
    }
    void returnCloses() {
        QFETCH(bool, allGranted);
        // Speech alone decides between the two labels, "Later" and "Continue"; Return has to work
        // under both.
        machine().granted.insert(Kind::speech, allGranted);
        open();
        QSignalSpy dismissed(sheet.data(), &Sheet::dismissed);
        QTest::keyClick(sheet, Qt::Key_Return);
        // Exactly one signal: the key must not dismiss the sheet twice.
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!sheet->isVisible());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestPermissionsSheet)
#include "tst_permissionssheet.moc"
