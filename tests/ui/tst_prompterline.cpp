// How one answer line is classified and styled, and that outside text is never markup.
#include "ViewTest.h"
#include "ui/Chip.h"
#include "ui/Palette.h"
#include "ui/PrompterLine.h"
#include "ui/PrompterLineWidget.h"
#include "ui/TextLabel.h"

#include <QClipboard>
#include <QTextLayout>
#include <QVBoxLayout>

// Feeds single lines to the classifier, the lead label finder and the widgets, and compares the
// kind, the drawn text and the number of bold characters. The enum is declared as a metatype so
// that it can be a column of the test data. The label tests rely on two readings of one TextLabel:
// text() gives the text as written, while QLabel::text() gives what is shown, with invisible break
// marks (U+200B) or an ellipsis added. Copying is checked through the real clipboard, and address
// wrapping by laying out the shown text a second time.
Q_DECLARE_METATYPE(PrompterLineKind)

class TestPrompterLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ViewTest::failOnUnexpectedWarnings(); }

    void kinds_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<PrompterLineKind>("kind");
        QTest::addColumn<QString>("shown");
        using K = PrompterLineKind;
        QTest::newRow("hyphen bullet") << "- ship the core first" << K::bullet << "ship the core first";
        QTest::newRow("dot bullet") << "• ship it" << K::bullet << "ship it";
        // Blanks and tabs are stripped at both ends before the marker is looked for.
        QTest::newRow("indented bullet") << "\t - ship it " << K::bullet << "ship it";
        // Without a blank after it, the hyphen belongs to the word and stays in the text.
        QTest::newRow("hyphen glued to a word") << "-ship it" << K::plain << "-ship it";
        // A heading loses its colon and is shown in capitals.
        QTest::newRow("heading") << "Example:" << K::heading << "EXAMPLE";
        QTest::newRow("heading with blanks around") << "  Example:  " << K::heading << "EXAMPLE";
        // The limit counts the colon: 31 letters and a colon make 32 characters, still a heading.
        // One letter more, in the next row, makes the line plain, and it keeps its colon and its
        // case.
        QTest::newRow("heading of 32 characters")
            << QString(31, QLatin1Char('a')) + ":" << K::heading << QString(31, QLatin1Char('A'));
        QTest::newRow("33 characters")
            << QString(32, QLatin1Char('a')) + ":" << K::plain << QString(32, QLatin1Char('a')) + ":";
        // User-perceived characters: an accented letter written decomposed is one.
        QTest::newRow("decomposed letters count once")
            << QString(15, QChar(u'e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301")) +
                   "xxxxxxxxxxxxxxxx:"
            << K::heading
            << QString(15, QChar(u'E')).replace(QStringLiteral("E"), QStringLiteral("E\u0301")) +
                   "XXXXXXXXXXXXXXXX";
        // Only 16 characters long and ending in a colon, yet plain: the earlier colon rules out a
        // heading.
        QTest::newRow("two colons") << "Note: see below:" << K::plain << "Note: see below:";
        // On a line of its own, "Result: shipped" would get a bold label; behind a bullet its bold
        // length must be 0.
        QTest::newRow("bullet never gets a lead label")
            << "- Result: shipped" << K::bullet << "Result: shipped";
    }
    // The kind is asked for twice, from the classifier and from the finished view, so that the two
    // cannot drift apart.
    void kinds() {
        QFETCH(QString, line);
        QFETCH(PrompterLineKind, kind);
        QFETCH(QString, shown);
        QCOMPARE(prompterLineKind(line), kind);
        const PrompterLine drawn = prompterLineView(line, false, 19);
        QCOMPARE(drawn.kind(), kind);
        QCOMPARE(drawn.text(), shown);
        // Plain lines are left out because they may start with a bold label; leadLabels() checks
        // those.
        if (kind != PrompterLineKind::plain)
            QCOMPARE(drawn.boldLength(), 0);
    }

    // The bold column is how many characters at the start of the resulting text are bold,
    // including the closing dot, bracket or colon: 2 for "1.", 7 for "Result:".
    void leadLabels_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bold");
        QTest::newRow("number and dot") << "1. Agree first"
                                        << "1. Agree first" << 2;
        // The bold length counts in the cleaned text, after the double blank has become one and
        // the trailing blank is gone.
        QTest::newRow("blanks squeezed, end trimmed") << "2)  We shipped "
                                                      << "2) We shipped" << 2;
        QTest::newRow("two digits") << "12. Twelve"
                                    << "12. Twelve" << 3;
        // A number has at most two digits; "123." gets no bold.
        QTest::newRow("three digits") << "123. Too many"
                                      << "123. Too many" << 0;
        QTest::newRow("label") << "Result: we launched"
                               << "Result: we launched" << 7;
        QTest::newRow("label with its punctuation") << "Q&A / Follow-up's: yes"
                                                    << "Q&A / Follow-up's: yes" << 18;
        QTest::newRow("typographic apostrophe") << "Team\u2019s goal: speed"
                                                << "Team\u2019s goal: speed" << 12;
        QTest::newRow("small first letter") << "result: we launched"
                                            << "result: we launched" << 0;
        QTest::newRow("no blank after the colon") << "Result:we launched"
                                                  << "Result:we launched" << 0;
        // 25 characters are the longest label, and the colon makes 26 bold ones. The next row has
        // one character more and gets none.
        QTest::newRow("label of 25 characters") << "A" + QString(24, QLatin1Char('b')) + ": rest"
                                                << "A" + QString(24, QLatin1Char('b')) + ": rest" << 26;
        QTest::newRow("label of 26 characters") << "A" + QString(25, QLatin1Char('b')) + ": rest"
                                                << "A" + QString(25, QLatin1Char('b')) + ": rest" << 0;
        // Unlike a bullet or a heading, a lead label must begin at the first character, and the
        // leading blank stays in the text.
        QTest::newRow("not at the start") << " 1. Indented"
                                          << " 1. Indented" << 0;
        // A no-break space separates the label as a blank does, and comes out as an ordinary one.
        QTest::newRow("no-break space after the number") << "1.\u00A0Listen first."
                                                         << "1. Listen first." << 2;
        QTest::newRow("Arabic-Indic digits") << "\u0661\u0662) \u0623\u0648\u0644\u0627\u064B"
                                             << "\u0661\u0662) \u0623\u0648\u0644\u0627\u064B" << 3;
        QTest::newRow("label then a no-break space") << "Result:\u00A0we launched"
                                                     << "Result: we launched" << 7;
        QTest::newRow("plain sentence") << "I led the redesign."
                                        << "I led the redesign." << 0;
    }
    void leadLabels() {
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(int, bold);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(leadLabelText(line), (LeadLabelText{text, bold}));
        // What the row draws: the same text, the label in bold.
        const PrompterLine drawn = prompterLineView(line, false, 19);
        QCOMPARE(drawn.text(), text);
        QCOMPARE(drawn.boldLength(), bold);
    }

    // Answers, names and messages come from outside: tags and entities are shown as written.
    void markupIsShownLiterally() {
        const QString markup = QStringLiteral("<b>x</b><img src=\"https://example.com/a.png\"> &amp;");
        QCOMPARE(prompterLineView(markup, true, 19).text(), markup);

        PrompterLineWidget line(markup, false, 13);
        QCOMPARE(line.accessibleName(), markup);

        TextLabel label(markup);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        label.resize(600, 40);
        // Long runs carry invisible break opportunities, nothing else.
        QCOMPARE(label.QLabel::text().remove(QChar(0x200B)), markup);

        // Drawn as text: far wider than the one letter "x" that markup would leave.
        QVERIFY(line.sizeHint().width() > QFontMetrics(line.line().font()).horizontalAdvance(markup) * 0.9);
        // The chip must be wider than the whole string with its tags; interpreted markup would
        // need far less room.
        Chip chip(markup);
        QVERIFY(chip.sizeHint().width() > QFontMetrics(chip.font()).horizontalAdvance(markup));
    }

    // Checks the two texts against each other: the shown one is cut with an ellipsis, while text()
    // still returns all twelve words.
    void labelKeepsToItsLines() {
        TextLabel label(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
        label.setMaxLines(2);
        // Shown before it is resized, because Qt holds back the resize event of a hidden widget
        // until it is shown.
        QVERIFY(ViewTest::showAndWait(&label));
        // Just wide enough for four of the twelve words, so two lines cannot hold them all.
        label.resize(QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("one two three four")) + 4,
                     100);
        const QString shown = label.QLabel::text();
        QVERIFY2(shown.endsWith(QStringLiteral("…")), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("one two three four")));
        QCOMPARE(label.text(),
                 QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));

        label.resize(2000, 100);
        // Polls instead of comparing once, so the full text may come back a little after the
        // resize.
        QTRY_COMPARE(label.QLabel::text(), label.text());
    }

    // A word longer than the line (a summary of one endless word) wraps inside the word,
    // so it never widens its column and pushes its neighbours off-screen.
    void longWordWrapsInsideItself_data() {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("piece");
        QTest::newRow("any number of lines") << 0 << "Ab";
        QTest::newRow("three lines") << 3 << "Ab";
        // Non-breaking hyphens offer no place to wrap, so this word needs breaks added just as the
        // unhyphenated one does.
        QTest::newRow("joined by non-breaking hyphens") << 0 << QStringLiteral("Ab\u2011");
    }
    void longWordWrapsInsideItself() {
        QFETCH(int, maxLines);
        QFETCH(QString, piece);
        // 5000 characters, or 7500 with the hyphens: far more than 300 pixels can hold on one
        // line.
        const QString word = piece.repeated(2500);
        QWidget column;
        column.setFixedWidth(300);
        auto* layout = new QVBoxLayout(&column);
        // No delete is needed: adding the label to the layout makes it a child of column, which
        // destroys it.
        auto* label = new TextLabel(QStringLiteral("Summary: ") + word);
        label->setMaxLines(maxLines);
        layout->addWidget(label);
        QVERIFY(ViewTest::showAndWait(&column));
        // A layout does not make a widget narrower than its minimum size hint, so a larger hint
        // would push the label out of the column.
        QVERIFY2(label->minimumSizeHint().width() <= 300,
                 qPrintable(QString::number(label->minimumSizeHint().width())));
        QVERIFY(label->width() <= 300);
        QCOMPARE(label->text(), QStringLiteral("Summary: ") + word);
        // With a line limit most of the word is cut off, so the row ends at the ellipsis and skips
        // the copy check.
        if (maxLines > 0) {
            QVERIFY(label->QLabel::text().endsWith(QStringLiteral("…")));
            return;
        }
        // A selection copies as written.
        label->setSelectable(true);
        // Selection positions count in the shown text, so these 60 characters include the
        // invisible break marks.
        label->setSelection(0, 60);
        QTest::keySequence(label, QKeySequence::Copy);
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, label->QLabel::text().left(60).remove(QChar(0x200B)).replace(QChar(0x2011), '-'));
        // Replacing a hyphen keeps the length, so fewer than 60 characters proves that the
        // selection held at least one break mark and that copying removed it.
        QVERIFY(copied.size() < 60 && QString(label->text()).replace(QChar(0x2011), '-').startsWith(copied));
    }

    // A name joined by non-breaking hyphens (a package to install) is never broken, not even
    // where it is longer than the runs a long word is cut into; copied, it has plain hyphens,
    // as a terminal needs them.
    void joinedNameStaysWhole() {
        const QString name = QStringLiteral("pocketsphinx\u2011en\u2011us");
        TextLabel label(QStringLiteral("Install the ") + name + QStringLiteral(" package, then try again."));
        label.setSelectable(true);
        QVERIFY(ViewTest::showAndWait(&label));
        // Finding the name in one piece in the shown text means that no break mark was put inside
        // it.
        QVERIFY(label.QLabel::text().contains(name));
        // Selects from position 12 for 18 characters. This holds because no break mark stands
        // before the name.
        label.setSelection(int(QStringLiteral("Install the ").size()), int(name.size()));
        QTest::keySequence(&label, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pocketsphinx-en-us"));
    }

    // An e-mail address wraps as a whole, or where it has parts (after "@" or "."), never
    // inside one of them: read from the lines the label draws, at every width.
    void addressBreaksOnlyAtItsSeparators_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("short") << QStringLiteral("alex.morgan@example.com");
        QTest::newRow("long") << QStringLiteral("alexandra.morgan-whitfield@mail.example-company.co.uk");
    }
    // Wraps the shown text again with a QTextLayout of the same font and width, then maps the end
    // of each line back to a position in the written text.
    void addressBreaksOnlyAtItsSeparators() {
        QFETCH(QString, address);
        const QString text = QStringLiteral("We sent a sign-in code to ") + address + QStringLiteral(".");
        const qsizetype at = text.indexOf(address);
        TextLabel label(text, 13, QFont::Normal, Palette::textSecondary());
        QVERIFY(ViewTest::showAndWait(&label));
        // 131 widths, from 90 to 480 pixels in steps of 3, so that the line ends travel through
        // the whole address.
        for (int width = 90; width <= 480; width += 3) {
            label.resize(width, label.heightForWidth(width));
            const QString shown = label.QLabel::text();
            // The shown text is used, not the written one, because its break marks decide where a
            // line may end.
            QTextLayout layout(shown, label.font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QStringList lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the line is read: it decides how much text the line
                // takes.
                line.setLineWidth(label.contentsRect().width());
                // Without the break marks, the lengths add up to positions in the written text.
                lines << shown.mid(line.textStart(), line.textLength()).remove(QChar(0x200B));
            }
            layout.endLayout();
            // Where each line ends in the text as written.
            qsizetype end = 0;
            // The last line is left out, as its end is the end of the text and not a break.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                end += lines.at(i).size();
                // Breaks before or after the address are of no interest. The short one starts at
                // 26 and has 23 characters, so only ends from 27 to 48 are looked at.
                if (end <= at || end >= at + address.size())
                    continue;
                // A hyphen is accepted as well as "@" and "."; the long address has two.
                const QChar before = text.at(end - 1);
                QVERIFY2(before == '@' || before == '.' || before == '-',
                         qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(lines.join(" / "))));
            }
            // Applies to the short address of 23 characters, not to the long one of 53: where it
            // fits with its full stop and 2 pixels to spare, it must stand on one line.
            if (address.size() <= 24 && label.contentsRect().width() >
                                            QFontMetrics(label.font()).horizontalAdvance(address + '.') + 2)
                QVERIFY2(lines.filter(address).size() == 1,
                         qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(lines.join(" / "))));
        }
    }
};

KESTROVA_VIEW_TEST_MAIN(TestPrompterLine)
#include "tst_prompterline.moc"
