// A selectable, wrapping TextLabel measures its text without laying out its document: its
// sizes must be exactly those QLabel gives, or every window that shows one would move.
#include "ViewTest.h"
#include "ui/AppStyle.h"
#include "ui/TextLabel.h"

#include <QLabel>

namespace {

// What QLabel itself gives for the text the TextLabel shows, in the same font and frame.
struct QLabelSizes {
    QSize hint;
    QSize minimum;
    // One height for each width asked for, in the same order.
    QList<int> heights;
};

// Sets up a plain QLabel with the settings that affect measuring and asks it for the expected
// sizes. It copies the label's state at the moment of the call, so the label must be fully set up
// first.
QLabelSizes qlabelSizes(const TextLabel& like, const QList<int>& widths) {
    QLabel label;
    // QLabel's default format guesses whether a text is markup, which could change the measured
    // text.
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(like.wordWrap());
    // QLabel measures selectable plain text through a text document and other plain text without
    // one, so the flags must match for a fair comparison.
    label.setTextInteractionFlags(like.textInteractionFlags());
    label.setFont(like.font());
    label.setAlignment(like.alignment());
    label.setContentsMargins(like.contentsMargins());
    // A fixed width is a minimum and a maximum of the same value; copying both carries it over.
    label.setMinimumSize(like.minimumSize());
    label.setMaximumSize(like.maximumSize());
    // Takes the text as shown, with any break marks added to it, and not as written, since that is
    // what gets measured.
    label.setText(like.QLabel::text());
    QLabelSizes sizes{label.sizeHint(), label.minimumSizeHint(), {}};
    for (int width : widths)
        sizes.heights << label.heightForWidth(width);
    return sizes;
}

// 241 widths, from 0 to 720 pixels in steps of 3. They include widths too small for a single word.
QList<int> widths() {
    QList<int> all;
    for (int width = 0; width <= 720; width += 3)
        all << width;
    return all;
}

} // namespace

// Uses QLabel as the reference instead of fixed numbers, so the expected sizes follow the fonts of
// the machine. One test compares many texts and looks on new labels; the other changes one label
// step by step and measures after each change.
class TestTextLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ViewTest::failOnUnexpectedWarnings(); }

    void sizesAreQLabels_data() {
        QTest::addColumn<QString>("text");
        const QString spoken = QStringLiteral(
            "so in my last role we owned the build and test pipeline for a team of eight and the builds "
            "took twenty minutes so people batched their changes and releases slipped so i measured where "
            "the time went");
        QTest::newRow("recognized speech") << spoken;
        QTest::newRow("a question") << QStringLiteral(
            "Tell me about a time you made your team faster, part 12?");
        QTest::newRow("a suggested answer") << QStringLiteral(
            "**Situation**\n\nIn my last role I owned the CI/CD pipeline for a team of eight. "
            "Builds took twenty minutes, so people batched their changes and releases slipped.\n"
            "- Result: twice the releases\n1. Count how often a task comes up.");
        QTest::newRow("one word") << QStringLiteral("Type");
        QTest::newRow("one letter") << QStringLiteral("x");
        // Kerned pairs such as "AV" are narrower than their letters added up, and slashes and
        // hyphens inside words may be places to wrap.
        QTest::newRow("punctuation and kerning")
            << QStringLiteral("Well-known (e.g. Waymo's) AVAWAY TOYOTA; 20% faster!? a/b/c path/to/file.txt "
                              "https://example.com/x?y=1&z=2 \"quoted\" — em dash · middle dot");
        QTest::newRow("accents and quotes")
            << QString::fromUtf8("Ünïcödé façade naïve café résumé — “quotes” and ‘apostrophes’ 1,234.56");
        // The blank lines at the start and the end count towards the height too.
        QTest::newRow("lines and blank lines")
            << QStringLiteral("\n\nSituation:\n- Builds took 20 minutes\n\nResult: six minutes\n");
        QTest::newRow("blanks around") << QStringLiteral("  leading blanks, and    inner, and trailing  ");
        QTest::newRow("a long word") << QStringLiteral(
            "Supercalifragilisticexpialidociousandmore words after it");
        // The no-break space must not become a place to wrap, while the soft hyphen is one and is
        // only drawn where a line breaks at it.
        QTest::newRow("no-break spaces and a soft hyphen")
            << QString::fromUtf8("twenty\u00a0minutes and a soft\u00adhyphen in wordsthatarelong enough");
        // U+2028 starts a new line without starting a new paragraph.
        QTest::newRow("a line separator") << QString::fromUtf8("one line\u2028and the next one, wrapped");
        // Texts the label's own document lays out.
        QTest::newRow("tabs") << QStringLiteral("tab\tseparated\tvalues that wrap onto more lines");
        QTest::newRow("a carriage return") << QStringLiteral("carriage\rreturn and more words to wrap here");
        QTest::newRow("a paragraph separator")
            << QString::fromUtf8("one\u2029two and more words to wrap here");
        // Mixes writing directions and characters that may come from fallback fonts; the thumb and
        // its skin tone are two code points drawn as one sign.
        QTest::newRow("other scripts") << QString::fromUtf8(
            "面试官问了一个问题 and Arabic مرحبا بكم and a sign ✓ 👍🏽");
    }
    // Tries each text in six looks at 241 widths, so one row compares 1446 heights besides the
    // size hints.
    void sizesAreQLabels() {
        QFETCH(QString, text);
        struct Look {
            QFont font;
            Qt::Alignment alignment;
            QMargins margins;
            // 0 leaves the width free.
            int fixedWidth;
        };
        const QList<Look> looks{
            {AppStyle::font(13), Qt::AlignLeft | Qt::AlignVCenter, {}, 0},
            {AppStyle::font(11, QFont::DemiBold), Qt::AlignLeft | Qt::AlignVCenter, {}, 0},
            {AppStyle::font(14, QFont::DemiBold), Qt::AlignCenter, {}, 0},
            {AppStyle::font(12, QFont::Medium), Qt::AlignLeft | Qt::AlignVCenter, {0, 8, 0, 0}, 0},
            {AppStyle::font(10, QFont::Bold, 0.5), Qt::AlignRight | Qt::AlignVCenter, {}, 0},
            {AppStyle::font(12), Qt::AlignLeft | Qt::AlignVCenter, {}, 64},
        };
        for (const Look& look : looks) {
            // A new label for each look, so that no size measured for the previous one can be
            // reused.
            TextLabel label(text);
            label.setFont(look.font);
            label.setAlignment(look.alignment);
            label.setContentsMargins(look.margins);
            if (look.fixedWidth > 0)
                label.setFixedWidth(look.fixedWidth);
            label.setSelectable(true);
            // Comes after all the setters, because the reference copies the label as it is now.
            const QLabelSizes expected = qlabelSizes(label, widths());
            // Names the look in the failure message, as the row name tells only the text.
            const QString where =
                look.font.toString() + QStringLiteral(" ") + QString::number(look.alignment);
            QCOMPARE(label.sizeHint(), expected.hint);
            QCOMPARE(label.minimumSizeHint(), expected.minimum);
            // widths() builds the same list at each call, so index i means the same width here as
            // in the expected heights.
            for (qsizetype i = 0; i < widths().size(); ++i)
                QVERIFY2(label.heightForWidth(widths().at(i)) == expected.heights.at(i),
                         qPrintable(QStringLiteral("%1 at %2: %3, QLabel %4")
                                        .arg(where)
                                        .arg(widths().at(i))
                                        .arg(label.heightForWidth(widths().at(i)))
                                        .arg(expected.heights.at(i))));
        }
    }

    // A new text, font or frame gives new sizes, not the ones kept for the old.
    void sizesFollowTheLabel() {
        TextLabel label(QStringLiteral("A short text"));
        label.setSelectable(true);
        // Measures once before the first change, so that there is an old size that could wrongly
        // be returned later.
        const int oneLine = label.heightForWidth(400);
        label.setText(
            QStringLiteral("A much longer text that takes two lines or more at a width of two hundred"));
        QCOMPARE(label.heightForWidth(200), qlabelSizes(label, {200}).heights.first());
        // Guards against both sides being stale: the longer text in half the width must be taller
        // than the single line.
        QVERIFY(label.heightForWidth(200) > oneLine);
        label.setLabelFont(20);
        QCOMPARE(label.heightForWidth(200), qlabelSizes(label, {200}).heights.first());
        // No widths are needed for the hint. With an empty list the heights stay empty, so first()
        // may only be used where a width is passed.
        QCOMPARE(label.sizeHint(), qlabelSizes(label, {}).hint);
        label.setContentsMargins(0, 10, 0, 0);
        QCOMPARE(label.heightForWidth(200), qlabelSizes(label, {200}).heights.first());
        // Switches to the other way of measuring; the reference follows because it copies the
        // interaction flags.
        label.setSelectable(false);
        QCOMPARE(label.sizeHint(), qlabelSizes(label, {}).hint);
        QCOMPARE(label.heightForWidth(200), qlabelSizes(label, {200}).heights.first());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestTextLabel)
#include "tst_textlabel.moc"
