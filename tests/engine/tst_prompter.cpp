/*
 * Checks how an answer is cut into prompter lines and how the reader's place in it is found from
 * what has been said. sentenceChunks() splits one paragraph, prompterLines() applies that to a
 * whole answer and adds its words and running line ends, readAlongPosition() turns speech into a
 * number of words read, and lineIndex() turns that number into a number of lines read. No position
 * is kept between calls: the whole speech so far is passed each time. The answers are built from
 * numbered words, so a position can be worked out by hand.
 */
#include "TestEnv.h"

#include "engine/PrompterText.h"
#include "model/Words.h"

namespace {
// A sentence of n words, "Alpha1 w2 w3 … wn." with a capital first word, distinct per tag.
QString sentence(int n, const char* tag = "w", const char* end = ".") {
    QStringList words;
    words << QStringLiteral("Start%1").arg(QLatin1String(tag));
    for (int i = 2; i <= n; ++i)
        words << QStringLiteral("%1%2").arg(QLatin1String(tag)).arg(i);
    return words.join(QLatin1Char(' ')) + QLatin1String(end);
}

// Counts with normalizedWords(), so list markers and punctuation are treated as that function
// treats them, not as blanks would divide them.
QList<int> wordCounts(const QStringList& lines) {
    QList<int> counts;
    for (const QString& line : lines)
        counts << int(normalizedWords(line).size());
    return counts;
}

// An answer of three lines: 23, 23 and 6 distinct words.
QString threeLineAnswer() {
    return sentence(23, "a") + QLatin1Char('\n') + sentence(23, "b") + QLatin1Char('\n') + sentence(6, "c");
}
} // namespace

class TestPrompter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::reset(); }

    // Whole sentences are gathered until a line is long enough: 10 and 20 words stay open and 30
    // closes, while 22 or 24 close too. A short remainder of 8 joins the line before it, 24 + 8 =
    // 32, but one of 11 stands alone. A single sentence of 40 words is never cut.
    void chunking_data() {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<QList<int>>("lineWords");
        QTest::newRow("10+10+10 closes at 30")
            << sentence(10, "a") + " " + sentence(10, "b") + " " + sentence(10, "c") << QList<int>{30};
        QTest::newRow("12+12+8 merges the remainder")
            << sentence(12, "a") + " " + sentence(12, "b") + " " + sentence(8, "c") << QList<int>{32};
        QTest::newRow("12+12+11 keeps the remainder apart")
            << sentence(12, "a") + " " + sentence(12, "b") + " " + sentence(11, "c") << QList<int>{24, 11};
        QTest::newRow("short paragraph") << sentence(5, "a") + " " + sentence(4, "b") << QList<int>{9};
        QTest::newRow("one long sentence") << sentence(40, "a") << QList<int>{40};
        QTest::newRow("22 then 22") << sentence(22, "a") + " " + sentence(22, "b") << QList<int>{22, 22};
    }
    void chunking() {
        QFETCH(QString, paragraph);
        QFETCH(QList<int>, lineWords);
        const QStringList chunks = sentenceChunks(paragraph);
        QCOMPARE(wordCounts(chunks), lineWords);
        // Chunks are whole sentences, joined back with single blanks.
        QCOMPARE(chunks.join(QLatin1Char(' ')), paragraph);
    }

    // A 22-word sentence, then the boundary under test, then an 11-word sentence: two lines
    // when the boundary splits, one when it does not.
    void sentenceBoundaries_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("splits");
        QTest::newRow("full stop, capital") << "."
                                            << " "
                                            << "Next" << true;
        QTest::newRow("question mark") << "?"
                                       << " "
                                       << "Next" << true;
        QTest::newRow("exclamation") << "!"
                                     << " "
                                     << "Next" << true;
        QTest::newRow("several blanks and a tab") << "."
                                                  << "  \t "
                                                  << "Next" << true;
        QTest::newRow("no-break space") << "."
                                        << "\u00A0"
                                        << "Next" << true;
        QTest::newRow("closing straight quote") << ".\""
                                                << " "
                                                << "Next" << true;
        QTest::newRow("closing curly quote") << ".\u201D"
                                             << " "
                                             << "Next" << true;
        QTest::newRow("closing single quote") << "?\u2019"
                                              << " "
                                              << "Next" << true;
        QTest::newRow("closing parenthesis") << ".)"
                                             << " "
                                             << "Next" << true;
        QTest::newRow("digit") << "."
                               << " "
                               << "2024" << true;
        QTest::newRow("opening quote") << "."
                                       << " "
                                       << "\u201CNext" << true;
        QTest::newRow("opening single quote") << "."
                                              << " "
                                              << "\u2018Next" << true;
        QTest::newRow("opening parenthesis") << "."
                                             << " "
                                             << "(Next" << true;
        QTest::newRow("opening straight quote") << "."
                                                << " "
                                                << "\"Next" << true;
        QTest::newRow("abbreviation before lower case") << " e.g."
                                                        << " "
                                                        << "next" << false;
        // One closing mark may stand between the full stop and the blank; a second one prevents
        // the split.
        QTest::newRow("two closers") << ".\")"
                                     << " "
                                     << "Next" << false;
        QTest::newRow("no blank") << "."
                                  << ""
                                  << "Next" << false;
        QTest::newRow("comma") << ","
                               << " "
                               << "Next" << false;
        // É does not count as a capital here, so the sentences stay together.
        QTest::newRow("accented capital") << "."
                                          << " "
                                          << "\u00C9cole" << false;
        QTest::newRow("closer after blank") << ". "
                                            << " "
                                            << ")Next" << false;
    }
    void sentenceBoundaries() {
        QFETCH(QString, end);
        QFETCH(QString, between);
        QFETCH(QString, next);
        QFETCH(bool, splits);
        const QString first = sentence(22, "a", "") + end;
        // Takes the first word off the generated sentence and puts the one under test in its
        // place, which keeps the count at eleven.
        const QString second = next + " " + sentence(11, "b", "").section(' ', 1) + ".";
        const QStringList chunks = sentenceChunks(first + between + second);
        QCOMPARE(chunks.size(), splits ? 2 : 1);
        // Both chunks come back exact, so the white space between them belongs to neither.
        if (splits) {
            QCOMPARE(chunks.at(0), first);
            QCOMPARE(chunks.at(1), second);
        }
    }

    void wholeLineParagraphs_data() {
        QTest::addColumn<QString>("paragraph");
        // 22 + 22 words would become two lines as plain text, so a single chunk shows that the
        // ending or the list marker kept the paragraph whole.
        const QString longText = sentence(22, "a") + " " + sentence(22, "b");
        // The final full stop is replaced by the colon, so that the colon is the last character.
        QTest::newRow("ends with colon") << longText.chopped(1) + ":";
        QTest::newRow("hyphen item") << "- " + longText;
        QTest::newRow("bullet item") << "\u2022 " + longText;
        QTest::newRow("numbered with parenthesis") << "3) " + longText;
        QTest::newRow("numbered with full stop, two digits") << "12. " + longText;
        // An Arabic-Indic three: digits are recognised by their Unicode class, not just as 0 to 9.
        QTest::newRow("numbered, other script digits") << "\u0663. " + longText;
        QTest::newRow("numbered, tab") << "1.\t" + longText;
    }
    void wholeLineParagraphs() {
        QFETCH(QString, paragraph);
        QCOMPARE(sentenceChunks(paragraph), QStringList{paragraph});
    }

    // The limits of the list marker: a number has at most two digits, and a blank must follow the
    // number or the hyphen. Otherwise the paragraph is split like plain text.
    void notListItems_data() {
        QTest::addColumn<QString>("paragraph");
        const QString longText = sentence(22, "a") + " " + sentence(22, "b");
        QTest::newRow("three digits") << "123. " + longText;
        QTest::newRow("hyphen without blank") << "-" + longText;
        QTest::newRow("number without blank") << "1." + longText;
    }
    void notListItems() {
        QFETCH(QString, paragraph);
        QCOMPARE(sentenceChunks(paragraph).size(), 2);
    }

    void prompterLinesOfAnAnswer() {
        // Mixes several line breaks: CR LF, LF and the Unicode line separator. Lines of nothing
        // but white space vanish, and blanks at both ends are trimmed, the no-break space
        // included.
        const QString answer =
            QStringLiteral("  Situation:\r\n\r\n- First point\u2028\t\n1) Numbered\u00A0 \n") +
            sentence(12, "a") + " " + sentence(12, "b") + " " + sentence(11, "c") + QStringLiteral("\n   \n");
        const PrompterText text = prompterLines(answer);
        QCOMPARE(text.lines.size(), 5);
        QCOMPARE(text.lines.at(0), QStringLiteral("Situation:"));
        QCOMPARE(text.lines.at(1), QStringLiteral("- First point"));
        QCOMPARE(text.lines.at(2), QStringLiteral("1) Numbered"));
        // Running totals, not lengths: 1, then 2 more, 2 more, 24 and 11. The number of a list
        // item counts as a word, its hyphen does not.
        QCOMPARE(text.lineEnds, (QList<int>{1, 3, 5, 29, 40}));
        QCOMPARE(text.words.size(), 40);
        QCOMPARE(text.words.first(), QStringLiteral("situation"));
        QCOMPARE(text.window, 12);
        QCOMPARE(text.phrase, 5);
        // An answer with no text equals a default PrompterText, so callers get no empty line to
        // show.
        QCOMPARE(prompterLines(QStringLiteral(" \n\n\t")), PrompterText());
    }

    // The index is the number of lines done, so it equals the line count when all is read. A line
    // of three or more words is done one word before its end: 9 of 10 is enough, 8 is not. A line
    // of two words needs both, since one word early would be half of it. A line without words is
    // done at once.
    void lineReachedAndIndex_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("lineEnds");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("index");
        QTest::newRow("no lines") << 5 << QList<int>{} << 0 << 0;
        // Lines without any ends to measure them by count as read.
        QTest::newRow("no line ends") << 0 << QList<int>{} << 3 << 3;
        QTest::newRow("start") << 0 << QList<int>{10, 20} << 2 << 0;
        QTest::newRow("one word early") << 9 << QList<int>{10, 20} << 2 << 1;
        QTest::newRow("two words early") << 8 << QList<int>{10, 20} << 2 << 0;
        QTest::newRow("all read") << 19 << QList<int>{10, 20} << 2 << 2;
        QTest::newRow("short line needs its end") << 1 << QList<int>{2, 12} << 2 << 0;
        QTest::newRow("short line at its end") << 2 << QList<int>{2, 12} << 2 << 1;
        QTest::newRow("three-word line early") << 2 << QList<int>{3, 12} << 2 << 1;
        QTest::newRow("wordless line") << 0 << QList<int>{0, 5} << 2 << 1;
    }
    void lineReachedAndIndex() {
        QFETCH(int, position);
        QFETCH(QList<int>, lineEnds);
        QFETCH(int, lines);
        QFETCH(int, index);
        // The texts are all alike because the word counts come from lineEnds; what varies is how
        // many lines there are.
        QStringList lineTexts;
        for (int i = 0; i < lines; ++i)
            lineTexts << QStringLiteral("line");
        QCOMPARE(lineIndex(position, lineTexts, lineEnds), index);
    }

    void noSpeechReadsNothing() {
        const PrompterText text = prompterLines(threeLineAnswer());
        QCOMPARE(readAlongPosition(QString(), text), 0);
        // All four words are fillers, so this is the same as silence.
        QCOMPARE(readAlongPosition(QStringLiteral("um uh so the"), text), 0);
        QCOMPARE(lineIndex(0, text.lines, text.lineEnds), 0);
    }

    // The five-word phrase needed for a jump can never be had here, so a single matching word
    // close by must be enough to move.
    void oneWordAnswer() {
        const PrompterText text = prompterLines(QStringLiteral("Absolutely."));
        const int position = readAlongPosition(QStringLiteral("absolutely"), text);
        QCOMPARE(position, 1);
        QCOMPARE(lineIndex(position, text.lines, text.lineEnds), 1);
    }

    void readingWordByWordMovesLineByLine() {
        const PrompterText text = prompterLines(threeLineAnswer());
        QCOMPARE(text.lineEnds, (QList<int>{23, 46, 52}));
        QString spoken;
        int previous = 0;
        for (int i = 0; i < text.words.size(); ++i) {
            spoken += QLatin1Char(' ') + text.words.at(i);
            const int position = readAlongPosition(spoken, text);
            // No word occurs twice, so each spoken word must move the position by exactly one. A
            // larger step would mean a match too far ahead.
            QCOMPARE(position, i + 1);
            const int line = lineIndex(position, text.lines, text.lineEnds);
            QVERIFY(line >= previous);
            previous = line;
            if (position == 22)
                QCOMPARE(line, 1); // one word before the end of a long line
            if (position == 21)
                QCOMPARE(line, 0);
        }
        // The count of lines, reached with the last word: the reader ends past the third line, not
        // on it.
        QCOMPARE(previous, 3);
    }

    void fillersAreDroppedFromSpeechOnly() {
        const PrompterText text = prompterLines(QStringLiteral("The plan was to ship the product on time."));
        // Indexes 0 to 8, with ship at 4, product at 6 and time at 8. The position is the index of
        // the last match plus one, hence 7 and 9 below.
        QCOMPARE(text.words.size(), 9);
        // "the", "was", "to", "on" stay in the answer and are passed over.
        QCOMPARE(readAlongPosition(QStringLiteral("um the plan so uh ship the product"), text), 7);
        QCOMPARE(readAlongPosition(QStringLiteral("plan ship product time"), text), 9);
    }

    void positionNeverMovesBack() {
        const PrompterText text = prompterLines(threeLineAnswer());
        // Speech that wanders: read ahead, repeat earlier words, say unrelated words.
        QStringList spoken = text.words.mid(0, 10);
        spoken << "starta"
               << "a2"
               << "a3"
               << "unrelated"
               << "words"
               << "here";
        spoken << text.words.mid(10, 20);
        // Six words in a row would make a full phrase, but they lie behind the reader, and phrases
        // are not looked for there.
        spoken << text.words.mid(2, 6);
        spoken << text.words.mid(30, 10);
        int previous = 0;
        // Replays the speech one word longer each time, as a live transcript would grow, because
        // the end position alone would hide a step back on the way.
        for (int k = 1; k <= spoken.size(); ++k) {
            const int position = readAlongPosition(spoken.mid(0, k).join(' '), text);
            QVERIFY2(position >= previous, qPrintable(QStringLiteral("word %1").arg(k)));
            previous = position;
        }
        // Words 0 to 39 have been spoken by now, and the detours have cost nothing.
        QCOMPARE(previous, 40);
    }

    void nearSearchStaysInTheLineBeingRead() {
        const PrompterText text = prompterLines(threeLineAnswer());
        // b3 is within 12 words of position 14 but on the next line, which is not yet nearly read.
        const QString start = QStringList(text.words.mid(0, 14)).join(' ');
        QCOMPARE(readAlongPosition(start + " b3", text), 14);
        // Once the line is nearly read, the next line is searched.
        const QString nearlyRead = QStringList(text.words.mid(0, 22)).join(' ');
        // 22 of 23 words are read, which is near enough to the end. b3 has index 23 + 2 = 25, so
        // the position becomes 26.
        QCOMPARE(readAlongPosition(nearlyRead + " b3", text), 26);
    }

    void jumpsOnlyOnAFiveWordPhrase_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("position");
        // The reader is at 5 and skips to b10 (index 32), far beyond the near window.
        QTest::newRow("anchor and four more words") << "b10 b11 b12 b13 b14" << 37;
        QTest::newRow("only three more words") << "b10 b11 b12 b13" << 5;
        // From b13 to b19 five answer words are skipped, one more than allowed. b18 in the next
        // row skips four and is accepted, at index 40 and so position 41.
        QTest::newRow("gap of five answer words") << "b10 b11 b12 b13 b19" << 5;
        QTest::newRow("gap of four answer words") << "b10 b11 b12 b13 b18" << 41;
        QTest::newRow("fillers do not break the phrase") << "b10 um b11 the b12 so b13 b14" << 37;
        // b11 lies before b12, so no more than four of the words are in order, one short of a
        // phrase.
        QTest::newRow("phrase out of order") << "b10 b12 b11 b13 b14" << 5;
        QTest::newRow("unknown words") << "lorem ipsum dolor sit amet" << 5;
    }
    void jumpsOnlyOnAFiveWordPhrase() {
        QFETCH(QString, after);
        QFETCH(int, position);
        const PrompterText text = prompterLines(threeLineAnswer());
        // Guards the arithmetic of the rows: if the answer's layout changed, this would fail
        // before a puzzling position does.
        QCOMPARE(text.words.at(32), QStringLiteral("b10"));
        const QString start = QStringList(text.words.mid(0, 5)).join(' ');
        QCOMPARE(readAlongPosition(start + " " + after, text), position);
    }

    // The result is tested as true or false: a pattern that does not compile gives nothing, so
    // callers can check for it before matching.
    void invalidPatternGivesNothing() {
        QVERIFY(!makeRegularExpression(QStringLiteral("(unclosed")));
        QVERIFY(
            makeRegularExpression(QStringLiteral("\\d+"), QRegularExpression::UseUnicodePropertiesOption));
    }
};

KESTROVA_TEST_MAIN(TestPrompter)
#include "tst_prompter.moc"
