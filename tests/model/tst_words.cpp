/*
 * Checks the free functions of model/Words.h: splitting text into normalized words, counting
 * words, finding a question mark and judging whether two texts are similar. Apart from one plain
 * slot, the checks come in pairs: a slot ending in _data fills a table, and Qt Test runs its
 * partner once for each row, with init() called before the row. Those partner slots bear the names
 * of the functions they check, so they reach them with a leading "::". The two helpers at the top
 * build texts with a known number of distinct words, which puts the similarity rows just on or
 * beside a limit.
 */
#include "TestEnv.h"

#include "model/Words.h"

namespace {
// n distinct words "<prefix>1" … "<prefix>n", joined by single blanks.
QString wordsOf(const char* prefix, int n) {
    QStringList words;
    // Counting starts at 1, so an n of 0 gives an empty text.
    for (int i = 1; i <= n; ++i)
        words << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
    return words.join(QLatin1Char(' '));
}
// Leaves empty parts out, so that they add no second blank between words.
QString joined(std::initializer_list<QString> parts) {
    QStringList list;
    for (const QString& p : parts)
        if (!p.isEmpty())
            list << p;
    return list.join(QLatin1Char(' '));
}
} // namespace

class TestWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::reset(); }

    void normalizedWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("straight apostrophe") << QStringLiteral("Don't, STOP") << QStringList{"don't", "stop"};
        // Only the straight apostrophe is part of a word; U+2019 separates, so the same word gives
        // two pieces here and one in the row above.
        QTest::newRow("typographic apostrophe")
            << QStringLiteral("Don\u2019t, STOP") << QStringList{"don", "t", "stop"};
        QTest::newRow("apostrophes at the ends stay")
            << QStringLiteral("'quoted' rock'n'roll") << QStringList{"'quoted'", "rock'n'roll"};
        QTest::newRow("hyphen and digits")
            << QStringLiteral("Top-3 items: 42%") << QStringList{"top", "3", "items", "42"};
        QTest::newRow("only punctuation") << QStringLiteral(" ... -- !? ") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        // The second word is typed as "e" plus a combining accent and is expected as the single
        // U+00E9, so the mark must neither split the word nor stay a separate code point.
        QTest::newRow("marks belong to words")
            << QStringLiteral("na\u00EFve Cafe\u0301")
            << QStringList{QStringLiteral("na\u00EFve"), QStringLiteral("caf\u00E9")};
        QTest::newRow("ideographs are one piece")
            << QStringLiteral("\u65E5\u672C\u8A9E\u3002\u306F\u3044")
            << QStringList{QStringLiteral("\u65E5\u672C\u8A9E"), QStringLiteral("\u306F\u3044")};
        // These letters take two UTF-16 units each. Splitting by single QChar would see surrogates
        // instead of letters and lose them.
        QTest::newRow("supplementary letters")
            << QStringLiteral("\U0001D400x \U00020000y")
            << QStringList{QStringLiteral("\U0001D400x"), QStringLiteral("\U00020000y")};
        QTest::newRow("emoji separates") << QStringLiteral("good\U0001F600day") << QStringList{"good", "day"};
    }
    void normalizedWords() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(::normalizedWords(text), words);
        // The count must agree with the list, whichever way it is worked out.
        QCOMPARE(normalizedWordCount(text), int(words.size()));
    }

    void composedAndDecomposedWordsAreEqual() {
        QCOMPARE(::normalizedWords(QStringLiteral("Cafe\u0301")),
                 ::normalizedWords(QStringLiteral("CAF\u00C9")));
    }

    void wordCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks only") << QStringLiteral(" \t\n ") << 0;
        QTest::newRow("plain") << QStringLiteral("  one two   three ") << 3;
        // "\r\n" is one gap, not an empty word between two separators, so five letters give 5.
        QTest::newRow("line breaks and tabs") << QStringLiteral("a\nb\tc\r\nd\u2028e") << 5;
        QTest::newRow("no-break and ideographic spaces") << QStringLiteral("a\u00A0b\u3000c") << 3;
        // The three are "well,then", "-" and "ok": only blanks separate here, unlike in
        // normalizedWords.
        QTest::newRow("punctuation is not a separator") << QStringLiteral("well,then - ok") << 3;
        // The rows in scripts without blanks all fit n / 2 + 1 in whole numbers: 12 gives 7, 13
        // gives 7, 1 gives 1 and the five kana give 3.
        QTest::newRow("12 ideographs") << QString(12, QChar(0x4E00)) << 7;
        QTest::newRow("13 ideographs") << QString(13, QChar(0x4E00)) << 7;
        QTest::newRow("one ideograph") << QString(1, QChar(0x4E00)) << 1;
        QTest::newRow("kana") << QStringLiteral("\u3053\u3093\u306B\u3061\u306F") << 3;
        // Thai: 10 code points but 7 characters, the vowel signs joining their consonants.
        QTest::newRow("thai") << QStringLiteral(
                                     "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A")
                              << 4;
        // Three words between blanks plus 2 for the pair of ideographs.
        QTest::newRow("mixed") << QStringLiteral("I love \u65E5\u672C today") << 5;
        QTest::newRow("hangul has blanks") << QStringLiteral("\uC548\uB155 \uD558\uC138\uC694") << 2;
    }
    void wordCount() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(::wordCount(text), count);
    }

    void hasQuestionMark_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("has");
        QTest::newRow("at the end") << QStringLiteral("Why?") << true;
        QTest::newRow("in the middle") << QStringLiteral("Why? Tell me") << true;
        QTest::newRow("full width") << QStringLiteral("\u4E3A\u4EC0\u4E48\uFF1F") << true;
        QTest::newRow("arabic") << QStringLiteral("\u0644\u0645\u0627\u0630\u0627\u061F") << true;
        QTest::newRow("none") << QStringLiteral("Tell me.") << false;
        // The Spanish opening mark alone does not make a question.
        QTest::newRow("inverted only") << QStringLiteral("\u00BFQu\u00E9") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void hasQuestionMark() {
        QFETCH(QString, text);
        QFETCH(bool, has);
        QCOMPARE(::hasQuestionMark(text), has);
    }

    void isSimilar_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("similar");
        const QString ten = wordsOf("w", 10);
        QTest::newRow("equal") << ten << ten << true;
        QTest::newRow("both empty") << QString() << QString() << true;
        QTest::newRow("10 of 12") << ten << joined({ten, wordsOf("x", 2)}) << true;
        // 10 / 13 is about 0.77. The counts differ by just 3, which is still allowed, so the share
        // of common words decides this row.
        QTest::newRow("10 of 13") << ten << joined({ten, wordsOf("x", 3)}) << false;
        // 41 shared of 50 distinct is exactly 0.82.
        QTest::newRow("exactly 0.82") << joined({wordsOf("s", 41), wordsOf("a", 4)})
                                      << joined({wordsOf("s", 41), wordsOf("b", 5)}) << true;
        // 40 of 49 is just below.
        QTest::newRow("just below 0.82") << joined({wordsOf("s", 40), wordsOf("a", 4)})
                                         << joined({wordsOf("s", 40), wordsOf("b", 5)}) << false;
        // 4 words against 7. Repeats do not change the set of distinct words, so only the
        // difference in counts can part this row from the next, where it is 4 against 8.
        QTest::newRow("counts differ by 3, same words")
            << QStringLiteral("tell me about you") << QStringLiteral("tell me about you you you you") << true;
        QTest::newRow("counts differ by 4, same words")
            << QStringLiteral("tell me about you") << QStringLiteral("tell me about you you you you you")
            << false;
        QTest::newRow("word order ignored")
            << QStringLiteral("why this role") << QStringLiteral("role this why") << true;
        QTest::newRow("empty and one word") << QString() << QStringLiteral("why") << false;
    }
    void isSimilar() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, similar);
        QCOMPARE(::isSimilar(a, b), similar);
        // Similarity must not depend on which text comes first.
        QCOMPARE(::isSimilar(b, a), similar);
    }
};

// Q_OBJECT in a .cpp file needs the moc output included after the class, or the test does not
// link.
KESTROVA_TEST_MAIN(TestWords)
#include "tst_words.moc"
