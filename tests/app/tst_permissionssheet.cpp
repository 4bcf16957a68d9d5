#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/PermissionsPoll.h"
#include "app/PermissionsView.h"
#include "ui/Card.h"
#include "ui/FillButton.h"
#include "ui/TextLabel.h"

#include <QLayout>
#include <QSignalSpy>

using Kind = Permissions::Kind;

// The permissions sheet over a window, on the fake machine: what each row shows, the polling
// and the one request at a time.
class TestPermissionsSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<QWidget> window;
    QPointer<PermissionsView> sheet;

    FakeSessionPlatform& machine() { return fx->platform(); }
    Card* row(Kind kind) { return ViewTest::find<Card>(sheet, PermissionsView::title(kind)); }
    // The row's button, when it shows one.
    FillButton* rowButton(Kind kind) {
        const QList<FillButton*> buttons = row(kind)->findChildren<FillButton*>();
        return buttons.isEmpty() || !buttons.first()->isVisible() ? nullptr : buttons.first();
    }
    QString doneText() { return ViewTest::find<FillButton>(sheet, "done")->text(); }
    void open() {
        sheet = new PermissionsView(machine(), window.get());
        sheet->present();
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
        window.reset();
        fx.reset();
    }

    // "Allow" only where a settings tool can be opened; otherwise asking only looks again.
    void rowsShowTheMachinesState_data() {
        QTest::addColumn<QList<Kind>>("refused");
        QTest::addColumn<bool>("settingsTool");
        QTest::addColumn<QString>("done");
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
            QCOMPARE(texts.contains(Permissions::refusalText(kind, false)), missing);
            QCOMPARE(rowButton(kind) != nullptr, missing);
            const bool allow = settingsTool && kind != Kind::speech;
            if (missing)
                QCOMPARE(rowButton(kind)->text(), allow ? "Allow" : "Check again");
        }
        QCOMPARE(doneText(), done);
        QVERIFY(!ViewTest::visibleTexts(sheet).join(' ').contains("quit and reopen"));
    }

    // A change on the machine shows within a poll, each poll asks once, and nothing polls
    // after the sheet has gone.
    void pollsOnceASecond() {
        machine().granted.insert(Kind::microphone, false);
        open();
        QCOMPARE(machine().missingCalls, 1);
        machine().granted.insert(Kind::microphone, true);
        machine().granted.insert(Kind::speech, false);
        fx->clock().advance(PermissionsPoll::intervalMs);
        QTRY_VERIFY(sheet->poll().isGranted(Kind::microphone));
        QVERIFY(!sheet->poll().isGranted(Kind::speech));
        QCOMPARE(machine().missingCalls, 2);
        QCOMPARE(rowButton(Kind::microphone), nullptr);
        QVERIFY(rowButton(Kind::speech));
        sheet->close();
        fx->clock().advance(5 * PermissionsPoll::intervalMs);
        QTest::qWait(20);
        QCOMPARE(machine().missingCalls, 2);
    }

    // While a request runs its row waits and every other button is disabled; a refusal opens
    // the sound settings and says so.
    void oneRequestAtATime() {
        machine().granted.insert(Kind::microphone, false);
        machine().granted.insert(Kind::screenRecording, false);
        machine().holdRequests = true;
        open();
        ViewTest::click(rowButton(Kind::microphone));
        QCOMPARE(rowButton(Kind::microphone)->text(), QString("Waiting…"));
        QVERIFY(!rowButton(Kind::microphone)->isEnabled());
        QVERIFY(!rowButton(Kind::screenRecording)->isEnabled());
        ViewTest::click(rowButton(Kind::screenRecording));
        QCOMPARE(machine().requested, QList<Kind>{Kind::microphone});
        machine().finishRequest();
        QTRY_VERIFY(!sheet->poll().asking());
        QCOMPARE(rowButton(Kind::microphone)->text(), QString("Allow"));
        QVERIFY(rowButton(Kind::screenRecording)->isEnabled());
        QCOMPARE(machine().openedSettings, QList<Kind>{Kind::microphone});
        QVERIFY(ViewTest::visibleTexts(row(Kind::microphone))
                    .contains(Permissions::refusalText(Kind::microphone, true)));
    }

    void grantedOnRequestLosesItsButton() {
        machine().granted.insert(Kind::speech, false);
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
        QTRY_VERIFY(sheet->height() < before);
        QCOMPARE(sheet->height(), sheet->layout()->totalHeightForWidth(sheet->width()));
        for (Kind kind : Permissions::allCases) {
            QList<TextLabel*> labels = row(kind)->findChildren<TextLabel*>();
            QVERIFY(labels.size() >= 2);
            const QRect title = labels.at(0)->geometry();
            const QRect description = labels.at(1)->geometry();
            QCOMPARE(description.top() - title.bottom() - 1, 2);
        }
    }

    void returnCloses_data() {
        QTest::addColumn<bool>("allGranted");
        QTest::newRow("later") << false;
        QTest::newRow("continue") << true;
    }
    void returnCloses() {
        QFETCH(bool, allGranted);
        machine().granted.insert(Kind::speech, allGranted);
        open();
        QSignalSpy dismissed(sheet.data(), &Sheet::dismissed);
        QTest::keyClick(sheet, Qt::Key_Return);
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!sheet->isVisible());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestPermissionsSheet)
#include "tst_permissionssheet.moc"
