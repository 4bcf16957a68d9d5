// The kit's controls as a user meets them: symbols, help texts, the segmented picker, the
// clickable card, the popover and the sheet.
#include "ViewTest.h"
#include "ui/AppStyle.h"
#include "ui/Card.h"
#include "ui/FillButton.h"
#include "ui/Icons.h"
#include "ui/KitStyle.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Popover.h"
#include "ui/RevealInScroll.h"
#include "ui/SegmentedPicker.h"
#include "ui/Sheet.h"
#include "ui/SheetFrame.h"
#include "ui/TextLabel.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Whether the symbol was drawn in the colour: some pixels mostly opaque, and every visible
// pixel of that colour.
bool drawnIn(const QImage& image, const QColor& colour) {
    bool drawn = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            drawn = true;
            if (std::abs(pixel.red() - colour.red()) > 8 || std::abs(pixel.green() - colour.green()) > 8 ||
                std::abs(pixel.blue() - colour.blue()) > 8)
                return false;
        }
    return drawn;
}

// A shown window with an icon button at geometry, the anchor of the popovers under test.
PlainButton* showAnchor(QWidget& window, const QRect& geometry) {
    window.resize(400, 300);
    auto* anchor =
        new PlainButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Answer options"), &window);
    anchor->setGeometry(geometry);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? anchor : nullptr;
}

} // namespace

class TestKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ViewTest::failOnUnexpectedWarnings(); }
    void cleanup() {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
    }

    // Every symbol the windows name is found (in the icon theme or among our own) and drawn
    // in the colour asked for.
    void everySymbolDraws() {
        const QStringList symbols = Icons::symbols();
        QVERIFY(symbols.contains(QStringLiteral("hand.thumbsdown.fill")));
        for (const QString& symbol : symbols) {
            const QPixmap image = Icons::pixmap(symbol, 16, Palette::rose());
            QVERIFY2(!image.isNull(), qPrintable(symbol));
            QVERIFY2(drawnIn(image.toImage(), Palette::rose()), qPrintable(symbol));
        }
        QTest::ignoreMessage(QtWarningMsg, "Icons: no icon for the symbol \"sparkles\"");
        QVERIFY(Icons::icon(QStringLiteral("sparkles")).isNull());
    }

    // Icon-only buttons are found, and read, by their help text.
    void helpTextNamesIconButtons() {
        QWidget window;
        auto* settings = new PlainButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), &window);
        auto* labelled = new FillButton(QStringLiteral("Answer now"), FillButton::Variant::primary, &window);
        labelled->setHelpText(QStringLiteral("Answer what the panel has said so far"));
        QCOMPARE(ViewTest::find<PlainButton>(&window, QStringLiteral("Settings")), settings);
        QCOMPARE(settings->toolTip(), QStringLiteral("Settings"));
        QCOMPARE(labelled->accessibleName(), QString());
        QCOMPARE(labelled->accessibleDescription(), QStringLiteral("Answer what the panel has said so far"));
        QCOMPARE(labelled->toolTip(), QStringLiteral("Answer what the panel has said so far"));
    }

    void segmentedPickerReportsOnlyChoices() {
        SegmentedPicker picker({QStringLiteral("Answer"), QStringLiteral("Transcript")});
        QSignalSpy activated(&picker, &SegmentedPicker::activated);
        QVERIFY(ViewTest::showAndWait(&picker));
        picker.setCurrentIndex(1);
        QCOMPARE(activated.count(), 0);

        ViewTest::click(ViewTest::find<PlainButton>(&picker, QStringLiteral("Answer")));
        QCOMPARE(picker.currentIndex(), 0);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.last().first().toInt(), 0);
        // The chosen segment stays chosen when clicked again.
        ViewTest::click(picker.segment(0));
        QCOMPARE(activated.count(), 1);
        QVERIFY(picker.segment(0)->isChecked());

        picker.setFocus();
        QTest::keyClick(&picker, Qt::Key_Right);
        QCOMPARE(picker.currentIndex(), 1);
        QCOMPARE(activated.count(), 2);
    }

    // A clickable card takes clicks on its labels and empty space, but not its buttons'.
    void cardTakesClicksButNotItsButtons() {
        Card card;
        card.setClickable(true);
        auto* column = new QVBoxLayout(&card);
        column->setContentsMargins(14, 14, 14, 14);
        auto* title = new TextLabel(QStringLiteral("Staff Engineer"));
        auto* edit = new FillButton(QStringLiteral("Edit"), FillButton::Variant::secondary);
        column->addWidget(title);
        column->addWidget(edit);
        card.resize(300, 120);
        QVERIFY(ViewTest::showAndWait(&card));
        QSignalSpy clicked(&card, &Card::clicked);
        QSignalSpy edited(edit, &FillButton::clicked);
        ViewTest::click(title);
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(4, 4));
        ViewTest::click(edit);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(edited.count(), 1);
    }

    // A widget that appears below the fold, two layouts deep, is scrolled just into view once
    // the code that showed it has returned; one taller than the view shows from its top.
    void revealBringsANewWidgetIntoView() {
        QScrollArea scroll;
        scroll.resize(300, 200);
        scroll.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* filler = new TextLabel(
            QStringLiteral("A caption that wraps over more than one line at this width. ").repeated(8));
        column->addWidget(filler);
        auto* box = new QWidget;
        auto* inner = new QVBoxLayout(box);
        auto* editor = new QWidget;
        editor->setFixedHeight(90);
        editor->hide();
        inner->addWidget(new TextLabel(QStringLiteral("Note for this session only")));
        inner->addWidget(editor);
        column->addWidget(box);
        column->addStretch();
        scroll.setWidget(content);
        QVERIFY(ViewTest::showAndWait(&scroll));
        const auto shown = [&] {
            return QRect(editor->mapTo(scroll.viewport(), QPoint(0, 0)), editor->size());
        };
        QVERIFY(!scroll.viewport()->rect().contains(shown()));

        editor->show();
        RevealInScroll::later(*editor);
        QTRY_VERIFY2(
            scroll.viewport()->rect().contains(shown()),
            qPrintable(QStringLiteral("%1 in %2").arg(shown().bottom()).arg(scroll.viewport()->height())));

        editor->setFixedHeight(400);
        RevealInScroll::later(*editor);
        QTRY_COMPARE(shown().top(), 0);
    }

    void popoverOpensUnderItsAnchorAndClosesWithIt() {
        QWidget window;
        PlainButton* anchor = showAnchor(window, QRect(180, 20, 24, 24));
        QVERIFY(anchor);
        auto* popover = new Popover(anchor);
        popover->setFixedSize(200, 100);
        QSignalSpy closed(popover, &Popover::closed);

        popover->open();
        QVERIFY(popover->isOpen());
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        QVERIFY(popover->geometry().top() > anchorRect.bottom());
        QVERIFY(std::abs(popover->geometry().center().x() - anchorRect.center().x()) <= 1);

        window.hide();
        QVERIFY(!popover->isOpen());
        QCOMPARE(closed.count(), 1);

        // It is the anchor's: gone with it.
        QPointer<Popover> watch(popover);
        delete anchor;
        QVERIFY(watch.isNull());
    }

    // A button that toggles its popover: a click on it while the popover is open closes the
    // popover and does not open it again.
    void anchorClickOnlyCloses() {
        QWidget window;
        PlainButton* anchor = showAnchor(window, QRect(100, 10, 24, 24));
        QVERIFY(anchor);
        auto* popover = new Popover(anchor);
        popover->setFixedSize(120, 80);
        int opened = 0;
        connect(anchor, &PlainButton::clicked, popover, [popover, &opened] {
            if (popover->isOpen()) {
                popover->close();
            } else {
                popover->open();
                ++opened;
            }
        });
        ViewTest::click(anchor);
        QVERIFY(popover->isOpen());
        ViewTest::click(anchor);
        QVERIFY(!popover->isOpen());
        QCOMPARE(opened, 1);
    }

    void popoverClosesOnEscape() {
        QWidget window;
        PlainButton* anchor = showAnchor(window, QRect(10, 10, 24, 24));
        QVERIFY(anchor);
        Popover popover(anchor);
        popover.setFixedSize(100, 60);
        popover.open();
        QTest::keyClick(&popover, Qt::Key_Escape);
        QVERIFY(!popover.isOpen());
    }

    // A standard push button (a message box's, a file dialog's, the review's) keeps the kit's
    // room between its label and each edge, with or without an icon; Fusion leaves 4 px.
    void pushButtonsKeepRoomAroundTheirLabels() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* text = new QPushButton(QStringLiteral("Open Download Page"));
        auto* icon = new QPushButton(Icons::tintedIcon(QStringLiteral("plus"), Palette::text()),
                                     QStringLiteral("Add role"));
        layout->addWidget(text, 0, Qt::AlignLeft);
        layout->addWidget(icon, 0, Qt::AlignLeft);
        QVERIFY(ViewTest::showAndWait(&window));
        QVERIFY(text->width() >=
                AppStyle::textWidth(text->font(), text->text()) + 2 * KitStyle::buttonPadding);
        QVERIFY(icon->width() >= AppStyle::textWidth(icon->font(), icon->text()) + icon->iconSize().width() +
                                     2 * KitStyle::buttonPadding);
    }

    // The sheet goes with its window; every way it goes is reported as dismissed, none as a
    // cancel, and it never blocks in a nested event loop.
    void sheetGoesWithItsWindow() {
        auto window = std::make_unique<QWidget>();
        window->resize(500, 400);
        auto* inside = new QWidget(window.get());
        QVERIFY(ViewTest::showAndWait(window.get()));
        auto* sheet = new Sheet(inside);
        sheet->resize(300, 200);
        QSignalSpy dismissed(sheet, &Sheet::dismissed);
        QSignalSpy escape(sheet, &Sheet::escapePressed);

        sheet->present();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->parentWidget(), window.get());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(escape.count(), 1);
        QCOMPARE(dismissed.count(), 1);

        sheet->setClosesOnEscape(false);
        sheet->present();
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        QCOMPARE(escape.count(), 2);

        window->close();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(dismissed.count(), 2);
    }

    // Centred over the window's content, moved by the user's offset, and never off the screen
    // (the top-left corner stays on it when the sheet is larger).
    void sheetPlacement_data() {
        QTest::addColumn<QRect>("content");
        QTest::addColumn<QSize>("sheet");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("centred") << QRect(270, 137, 900, 640) << QSize(460, 250) << QPoint()
                                 << QPoint(490, 332);
        QTest::newRow("moved by the user")
            << QRect(270, 137, 900, 640) << QSize(460, 250) << QPoint(-90, 70) << QPoint(400, 402);
        QTest::newRow("window at the top edge")
            << QRect(200, 29, 760, 520) << QSize(640, 600) << QPoint() << QPoint(260, 0);
        QTest::newRow("window at the bottom edge")
            << QRect(200, 276, 760, 520) << QSize(640, 600) << QPoint() << QPoint(260, 200);
        QTest::newRow("window past the right edge")
            << QRect(1000, 100, 760, 520) << QSize(640, 600) << QPoint() << QPoint(640, 60);
        QTest::newRow("dragged past the left edge")
            << QRect(100, 100, 760, 520) << QSize(640, 400) << QPoint(-400, 0) << QPoint(0, 160);
        QTest::newRow("taller than the screen")
            << QRect(100, 100, 760, 520) << QSize(640, 900) << QPoint() << QPoint(160, 0);
    }
    void sheetPlacement() {
        QFETCH(QRect, content);
        QFETCH(QSize, sheet);
        QFETCH(QPoint, offset);
        QFETCH(QPoint, placed);
        QCOMPARE(SheetFrame::placed(content, sheet, offset, QRect(0, 0, 1280, 800)), placed);
    }

    // When a sheet goes, the keyboard goes back to the field that had it, in a window that is
    // active again; to the window's first field when that one went meanwhile or none had it.
    void focusComesBackWhenASheetCloses_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "second"
                                << "Escape";
        QTest::newRow("closed") << "second"
                                << "closed";
        QTest::newRow("field gone") << "gone"
                                    << "Escape";
        QTest::newRow("nothing focused") << ""
                                         << "Escape";
    }
    void focusComesBackWhenASheetCloses() {
        QFETCH(QString, before);
        QFETCH(QString, how);
        QWidget window;
        window.resize(500, 400);
        auto* column = new QVBoxLayout(&window);
        auto* first = new QLineEdit;
        auto* second = new QLineEdit;
        QPointer<QLineEdit> gone = new QLineEdit;
        for (QLineEdit* field : {first, second, gone.data()})
            column->addWidget(field);
        QVERIFY(ViewTest::showAndWait(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (before == "second")
            second->setFocus();
        else if (before == "gone")
            gone->setFocus();
        else
            window.setFocus();
        auto* sheet = new Sheet(&window);
        sheet->resize(300, 200);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        if (before == "gone")
            delete gone;
        if (how == "Escape")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->close();
        QVERIFY(!sheet->isVisible());
        QTRY_VERIFY(window.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), before == "second" ? second : first);
        delete sheet;
    }
};

KESTROVA_VIEW_TEST_MAIN(TestKit)
#include "tst_kit.moc"
