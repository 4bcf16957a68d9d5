// The read-along prompter's rows: the colours around the line being read, the highlight, the
// room above headings, and where the list scrolls when the reading moves on.
#include "ViewFixture.h"
#include "ViewTest.h"
#include "panel/PrompterLines.h"
#include "panel/PrompterRows.h"
#include "ui/Palette.h"

#include <QScrollBar>

namespace {
// The three colours are worked out before main runs: lines already read are fainter and in the
// secondary colour, lines ahead are slightly dimmed, and the full text colour is for the line
// being read, or for all lines when nothing is.
const QColor kRead = Palette::withOpacity(Palette::textSecondary(), 0.45);
const QColor kAhead = Palette::withOpacity(Palette::text(), 0.72);
const QColor kText = Palette::text();

// Five rows, so the valid indexes are 0 to 4 and an index of 5 means that everything has been
// read.
QStringList fiveLines() {
    return {QStringLiteral("One line here."), QStringLiteral("Two lines here."), QStringLiteral("Three."),
            QStringLiteral("Four."), QStringLiteral("Five.")};
}
} // namespace

// The first tests lay rows out with PrompterRows alone and read back colours, frames and scroll
// targets; the later ones show a PrompterLines widget and look at its scroll bar and its pixels.
class TestPrompterRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colours_data() {
        QTest::addColumn<std::optional<int>>("current");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<std::optional<int>>("highlighted");
        QTest::newRow("nothing read")
            << std::optional<int>() << QList<QColor>{kText, kText, kText, kText, kText}
            << std::optional<int>();
        // Index 2 splits the list: rows 0 and 1 are read, row 2 is current, rows 3 and 4 are
        // ahead.
        QTest::newRow("third line") << std::optional(2) << QList<QColor>{kRead, kRead, kText, kAhead, kAhead}
                                    << std::optional(2);
        // One past the last row is allowed. It dims every row and highlights none, unlike an empty
        // index, which dims nothing.
        QTest::newRow("all read") << std::optional(5) << QList<QColor>{kRead, kRead, kRead, kRead, kRead}
                                  << std::optional<int>();
    }
    void colours() {
        QFETCH(std::optional<int>, current);
        QFETCH(QList<QColor>, colours);
        QFETCH(std::optional<int>, highlighted);
        PrompterRows rows;
        // 19 is the text size and 320 the width that the rows are laid out for.
        rows.layOut(fiveLines(), current, 19, 320);
        // Stays empty when no row is highlighted, to match the rows that expect none.
        std::optional<int> lit;
        QList<QColor> shown;
        for (std::size_t i = 0; i < rows.rows().size(); ++i) {
            shown << rows.rows()[i].foreground;
            if (rows.rows()[i].highlighted)
                lit = int(i);
        }
        QCOMPARE(shown, colours);
        QCOMPARE(lit, highlighted);
    }

    void headingsGetRoomAboveUnlessFirst() {
        PrompterRows first;
        // The same heading is laid out twice, first at the top and then under a line, so that any
        // difference comes from its place alone.
        first.layOut({QStringLiteral("Situation:"), QStringLiteral("We shipped.")}, std::nullopt, 20, 320);
        PrompterRows later;
        later.layOut({QStringLiteral("We shipped."), QStringLiteral("Situation:")}, std::nullopt, 20, 320);
        const auto& top = first.rows().front();
        const auto& below = later.rows().back();
        // The same heading, 0.7 × 20 lower inside its row when a line stands above it.
        QCOMPARE(below.frame.height() - top.frame.height(), 14.0);
        // The text moves down by the same 14 as the row grows, so the extra room lies above the
        // heading and not below it.
        QCOMPARE(below.textOrigin.y() - below.frame.top(), top.textOrigin.y() - top.frame.top() + 14.0);
    }

    void scrollTargets() {
        PrompterRows none;
        // A current index of 0 with no lines is accepted: only the trailing space is left, and
        // there is no row to scroll to.
        none.layOut({}, 0, 19, 320);
        QCOMPARE(none.height(), PrompterRows::trailingSpace);
        QCOMPARE(none.scrollTarget(0, 100), std::nullopt);

        PrompterRows rows;
        rows.layOut(fiveLines(), 4, 19, 320);
        const QRectF last = rows.rows().back().frame;
        const qreal visible = 100;
        // The point 12% down the row is brought to 12% down the visible area. A row at 200 that is
        // 30 high, seen through 100 pixels, gives 200 + 3.6 − 12 = 191.6.
        const qreal expected = last.top() + 0.12 * last.height() - 0.12 * visible;
        QCOMPARE(rows.scrollTarget(4, visible), expected);
        // Past the end: the last row.
        QCOMPARE(rows.scrollTarget(9, visible), expected);
        // For the first row the formula falls below zero, for example 0 + 3.6 − 12, and the target
        // is held at 0.
        QCOMPARE(rows.scrollTarget(0, visible), 0.0);
    }

    void theListGlidesToTheLineBeingRead() {
        ViewFixture fx;
        PrompterLines list;
        list.resize(320, 160);
        QStringList lines;
        for (int i = 0; i < 20; ++i)
            lines << QStringLiteral("Line number %1 of the answer, long enough to wrap once.").arg(i);
        list.setLines(lines, 0, 19);
        QVERIFY(ViewTest::showAndWait(&list));
        QCOMPARE(list.verticalScrollBar()->value(), 0);
        list.setLines(lines, 12, 19);
        // The target depends on the viewport's real height, so it is worked out after showing. The
        // scroll bar holds whole numbers, hence the rounding.
        const int target = int(std::lround(*list.rows().scrollTarget(12, list.viewport()->height())));
        // A target of 0 would let the wait below pass without any scrolling.
        QVERIFY(target > 0);
        // The list glides, so the value arrives over several events and has to be waited for.
        QTRY_COMPARE(list.verticalScrollBar()->value(), target);
        // Nothing being read: the list stays.
        list.setLines(lines, std::nullopt, 19);
        QCOMPARE(list.verticalScrollBar()->value(), target);
    }

    // Wherever the list is scrolled, its top and bottom edges never cut through a line of
    // text: a line that does not fit whole is left out until it does.
    void noHalfLinesAtTheEdges() {
        ViewFixture fx;
        PrompterLines list;
        list.resize(300, 170);
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("Line %1 of the answer, long enough to wrap over two lines or more.")
                         .arg(i);
        // With nothing being read, all lines have the full text colour and no row is highlighted,
        // so bright pixels mean text.
        list.setLines(lines, std::nullopt, 19);
        QVERIFY(ViewTest::showAndWait(&list));
        QScrollBar* bar = list.verticalScrollBar();
        // Makes sure that the loop below has many positions to test, more than sixty in steps of
        // 3.
        QVERIFY(bar->maximum() > 200);
        // Text pixels along one row of the viewport, beside the highlight's bar.
        const auto ink = [](const QImage& image, int y) {
            int count = 0;
            for (int x = 20; x < image.width() - 20; ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as text when its strongest colour channel is above 110, which
                // relies on light text over a dark background. Transparent pixels are left out.
                if (c.alpha() > 0 && std::max({c.red(), c.green(), c.blue()}) > 110)
                    ++count;
            }
            return count;
        };
        QStringList cuts;
        for (int value = 0; value <= bar->maximum(); value += 3) {
            bar->setValue(value);
            const QImage image = list.viewport()->grab().toImage();
            const int bottom = image.height() - 1;
            int middle = 0;
            // Adds up the middle third only: in an image 170 high, rows 56 to 112.
            for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
                middle += ink(image, y);
            if (middle == 0)
                continue; // the trailing space under the last line
            // Any text pixel on the very first or last row means that a line runs over that edge.
            if (ink(image, 0) > 0 || ink(image, bottom) > 0)
                cuts << QString::number(value);
        }
        // The positions are collected first, so one failure lists every place that was cut.
        QVERIFY2(cuts.isEmpty(), qPrintable("cut at " + cuts.join(", ")));
    }
};

// As Q_OBJECT is used in a source file, the generated .moc has to follow.
KESTROVA_VIEW_TEST_MAIN(TestPrompterRows)
#include "tst_prompterrows.moc"
