// The question list: its editing rules on the stored text, and the editor over them, which
// changes its rows in place and keeps Return to itself.
#include "ViewFixture.h"
#include "ViewTest.h"
#include "ui/PlainButton.h"
#include "wizard/QuestionField.h"
#include "wizard/QuestionLines.h"
#include "wizard/QuestionList.h"
#include "wizard/QuestionRow.h"

#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// One action of the user's, by name: "set 1 text", "insert 1", "add", "move 1 -1", "remove 0",
// "removeAll", "paste text".
void apply(QuestionLines& lines, const QString& action) {
    // The verb and indexes are single blank-separated fields, while text runs from its field to
    // the end and keeps its own blanks and line feeds: "set 0 Why us?" gives row 0 and "Why us?",
    // and "set 0 " gives an empty text. An unknown verb fails the test, but QFAIL returns only
    // from this helper.
    const QString verb = action.section(' ', 0, 0);
    if (verb == "set")
        lines.setLine(action.section(' ', 1, 1).toInt(), action.section(' ', 2));
    else if (verb == "insert")
        lines.insertLine(action.section(' ', 1, 1).toInt());
    else if (verb == "add")
        lines.addQuestion();
    else if (verb == "move")
        lines.move(action.section(' ', 1, 1).toInt(), action.section(' ', 2, 2).toInt());
    else if (verb == "remove")
        lines.remove(action.section(' ', 1, 1).toInt());
    else if (verb == "removeAll")
        lines.removeAll();
    else if (verb == "paste")
        lines.paste(action.section(' ', 1));
    else
        QFAIL(qPrintable(action));
}

// Reads what the fields display instead of the stored text, so a test that compares both catches
// an editor that has drifted from its list.
QStringList fieldTexts(const QuestionList& list) {
    QStringList texts;
    for (QuestionRow* row : list.rows())
        texts.append(row->field()->toPlainText());
    return texts;
}

} // namespace

// Covers two layers. QuestionLines is driven directly for the rules on rows, limits and pasting;
// QuestionList is then shown and worked with keys and clicks. Some of these tests connect its
// edited signal back to its setter, which makes every edit come round again as new text while the
// user is still in a field.
class TestQuestionList : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() { fx.reset(); }

    // The text and the rows are expected separately because the text alone is ambiguous: an empty
    // string stands both for no row and for one blank row.
    void editing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("empty list has no row") << "" << QStringList{} << "" << QStringList{};
        // The blank row exists only as state beside the text, which stays empty.
        QTest::newRow("add on empty shows one blank row")
            << "" << QStringList{"add"} << "" << QStringList{""};
        QTest::newRow("typing into the blank row")
            << "" << QStringList{"add", "set 0 Why us?"} << "Why us?" << QStringList{"Why us?"};
        // Emptying a row is not removing it: the field being typed in has to stay, whereas the two
        // remove actions below leave no row behind.
        QTest::newRow("clearing the only row keeps it")
            << "Why us?" << QStringList{"set 0 "} << "" << QStringList{""};
        QTest::newRow("remove all forgets the blank row")
            << "" << QStringList{"add", "removeAll"} << "" << QStringList{};
        QTest::newRow("removing the only row") << "Q" << QStringList{"remove 0"} << "" << QStringList{};
        QTest::newRow("empty lines are rows")
            << "A\n\nB" << QStringList{} << "A\n\nB" << QStringList{"A", "", "B"};
        // A line feed separates rows rather than ending them, so "A" with one after it is two
        // rows, the second blank.
        QTest::newRow("trailing line feed is a row") << "A\n"
                                                     << QStringList{} << "A\n"
                                                     << QStringList{"A", ""};
        // The index names the row to insert after: 1 is "B", and the new blank row becomes row 2.
        QTest::newRow("insert after the middle row")
            << "A\nB\nC" << QStringList{"insert 1"} << "A\nB\n\nC" << QStringList{"A", "B", "", "C"};
        // One row is one line of the stored text, so a line feed inside a row would split it in
        // two when the text is read again.
        QTest::newRow("line feeds typed become blanks")
            << "A" << QStringList{"set 0 one\ntwo"} << "one two" << QStringList{"one two"};
        // The first number is the row and the second the step, here one place up.
        QTest::newRow("move the second up")
            << "A\nB\nC" << QStringList{"move 1 -1"} << "B\nA\nC" << QStringList{"B", "A", "C"};
        // The first action has nothing above it, the second nothing below, and the third names a
        // row that does not exist. None of them wraps round or clamps to the nearest row.
        QTest::newRow("no neighbour, no move")
            << "A\nB" << QStringList{"move 0 -1", "move 1 1", "move 5 -1"} << "A\nB" << QStringList{"A", "B"};
        QTest::newRow("outside the rows nothing happens")
            << "A" << QStringList{"set 3 X", "remove 7", "set -1 X"} << "A" << QStringList{"A"};
        QTest::newRow("duplicates are kept")
            << "A" << QStringList{"add", "set 1 A"} << "A\nA" << QStringList{"A", "A"};
        // Pasting tidies the rows already there too: " A " is trimmed and the blank row goes. One
        // or two digits with a dot or bracket count as a marker, but "123." stays as part of the
        // question. A line with only a bullet is dropped, and U+2028 and CR LF both end a line.
        QTest::newRow("paste drops empty rows and markers")
            << " A \n\nB"
            << QStringList{"paste 1. One\n- Two\n\n *  \n12) Three\n123. Four\r\n• Five\u2028– Six"}
            << "A\nB\nOne\nTwo\nThree\n123. Four\nFive\nSix"
            << QStringList{"A", "B", "One", "Two", "Three", "123. Four", "Five", "Six"};
        // When no pasted line has any text the list is left exactly as it was, so even the blank
        // last row, which a real paste would drop, survives.
        QTest::newRow("paste of nothing changes nothing") << "A\n"
                                                          << QStringList{"paste  \n - \n3."} << "A\n"
                                                          << QStringList{"A", ""};
    }
    void editing() {
        QFETCH(QString, text);
        QFETCH(QStringList, actions);
        QFETCH(QString, after);
        QFETCH(QStringList, rows);
        QuestionLines lines(text);
        for (const QString& action : actions)
            apply(lines, action);
        // The stored text and the rows must agree after the whole run of actions, not after each
        // one.
        QCOMPARE(lines.text(), after);
        QCOMPARE(lines.rows(), rows);
    }

    // Typing, Return and the row buttons change the rows in place: the row that sent the
    // signal is never deleted under it, the field keeps its cursor, and Return adds a row
    // after the field without pressing the dialog's default button.
    void editsInPlace() {
        QDialog dialog;
        auto* column = new QVBoxLayout(&dialog);
        auto* list = new QuestionList;
        column->addWidget(list);
        auto* next = new QPushButton("Next");
        // A Return that the field let through would reach the dialog and press this button, which
        // the spy below would count.
        next->setDefault(true);
        column->addWidget(next);
        QSignalSpy nextPressed(next, &QPushButton::clicked);
        list->setText("First\nSecond\nThird");
        // The owner writes every edit back, as the setup binding does.
        QObject::connect(list, &QuestionList::textEdited, list, &QuestionList::setText);
        QSignalSpy edits(list, &QuestionList::textEdited);
        QVERIFY(ViewTest::showAndWait(&dialog));
        // Kept as pointers, so the later comparison asks whether the very same widgets are still
        // there and not just whether the texts match.
        const QList<QuestionRow*> before = list->rows();

        QuestionField* second = before.at(1)->field();
        second->setFocus();
        second->moveCursor(QTextCursor::End);
        QTest::keyClicks(second, " one");
        QCOMPARE(list->text(), QString("First\nSecond one\nThird"));
        // "Second" is 6 characters and " one" adds 4, so the cursor belongs at 10. Each key also
        // sends the text back through setText, and refilling the field there would throw the
        // cursor back to the start.
        QCOMPARE(second->textCursor().position(), 10);
        QCOMPARE(list->rows(), before);

        // Return in row 1 opens a blank row at index 2 and moves the focus to it, while the text
        // gains an empty line in the same place.
        QTest::keyClick(second, Qt::Key_Return);
        QCOMPARE(list->text(), QString("First\nSecond one\n\nThird"));
        QCOMPARE(fieldTexts(*list), (QStringList{"First", "Second one", "", "Third"}));
        QTRY_VERIFY(list->rows().at(2)->field()->hasFocus());
        QCOMPARE(nextPressed.count(), 0);

        QTest::keyClicks(list->rows().at(2)->field(), "Why?");
        ViewTest::click(ViewTest::find<PlainButton>(list->rows().at(2), "Move up"));
        QCOMPARE(list->text(), QString("First\nWhy?\nSecond one\nThird"));
        // The end rows have no neighbour on one side, so the matching button is off there; the
        // order has just changed, so this also shows that the buttons follow the new positions.
        QVERIFY(!ViewTest::find<PlainButton>(list->rows().first(), "Move up")->isEnabled());
        QVERIFY(!ViewTest::find<PlainButton>(list->rows().last(), "Move down")->isEnabled());

        // Removing the last row from its own button.
        QPointer<QuestionRow> last = list->rows().last();
        ViewTest::click(ViewTest::find<PlainButton>(last, "Remove"));
        QCOMPARE(list->text(), QString("First\nWhy?\nSecond one"));
        QCOMPARE(fieldTexts(*list), (QStringList{"First", "Why?", "Second one"}));
        QTRY_VERIFY(!last);
        QVERIFY(edits.count() > 0);
        QCOMPARE(nextPressed.count(), 0);
    }

    // Keys typed faster than the event loop turns (one key every few milliseconds) go where
    // the user sees the focus: after Return, into the new row, never into the old one.
    void fastTypingAfterReturnLandsInTheNewRow() {
        QDialog dialog;
        auto* column = new QVBoxLayout(&dialog);
        auto* list = new QuestionList;
        column->addWidget(list);
        list->setText("Why us?");
        QObject::connect(list, &QuestionList::textEdited, list, &QuestionList::setText);
        QVERIFY(ViewTest::showAndWait(&dialog));
        dialog.activateWindow();
        // Qt has a focus widget only while one of its windows is active, and the keys below are
        // sent to whatever that call returns.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QuestionField* first = list->rows().first()->field();
        first->setFocus();
        first->moveCursor(QTextCursor::End);
        QTRY_VERIFY(first->hasFocus());
        // Each key to the widget that has the focus at that moment, without a turn of the
        // event loop in between.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The characters are converted to Latin-1 because the key call takes a plain char; that is
        // enough for this text.
        for (const QChar c : QStringLiteral("Why now?"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        for (const QChar c : QStringLiteral("Why you?"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        // Had the focus moved only on a later turn of the event loop, "Why now?" would have been
        // added to the end of "Why us?".
        QCOMPARE(list->text(), QString("Why us?\nWhy now?\nWhy you?"));

        // "Add question" focuses its row at once too.
        ViewTest::click(ViewTest::find<PlainButton>(list, "Add question"));
        QTest::keyClick(QApplication::focusWidget(), 'Q');
        QCOMPARE(list->text(), QString("Why us?\nWhy now?\nWhy you?\nQ"));
    }

    void emptyListAndButtons() {
        QuestionList list;
        QVERIFY(ViewTest::showAndWait(&list));
        QCOMPARE(ViewTest::visibleTexts(&list),
                 (QStringList{"No questions yet.", "Add question", "Paste list"}));
        // Takes the paste button away, as the last check of the visible texts confirms.
        list.setAllowPaste(false);
        ViewTest::click(ViewTest::find<PlainButton>(&list, "Add question"));
        // The new row is blank, so the text is still empty although there is now one row, and that
        // row is enough to bring up the button for removing all.
        QCOMPARE(list.text(), QString());
        QCOMPARE(list.rows().size(), 1);
        QVERIFY(ViewTest::find<PlainButton>(&list, "Remove all")->isVisible());
        QTRY_VERIFY(list.rows().first()->field()->hasFocus());
        ViewTest::click(ViewTest::find<PlainButton>(&list, "Remove all"));
        QTRY_COMPARE(list.rows().size(), 0);
        QCOMPARE(ViewTest::visibleTexts(&list), (QStringList{"No questions yet.", "Add question"}));
    }

    void notesFollowExactText() {
        QuestionList list;
        list.setText("Why us?\nWhy you?");
        // Notes are looked up by the question's full text, letter case included: "why you?" does
        // not match the row "Why you?", so its note stays hidden.
        list.setNotes({{"Why us?", "Every interview opens with it."}, {"why you?", "not this one"}});
        QVERIFY(ViewTest::showAndWait(&list));
        QVERIFY(ViewTest::visibleTexts(list.rows().at(0)).contains("Every interview opens with it."));
        QVERIFY(!ViewTest::visibleTexts(list.rows().at(1)).contains("not this one"));
        // One added character makes it another question, and the note must go with the old text.
        list.setText("Why us?!\nWhy you?");
        QVERIFY(!ViewTest::visibleTexts(list.rows().at(0)).contains("Every interview opens with it."));
    }

    void pasteFromTheClipboard() {
        QuestionList list;
        // The line feed leaves a blank last row, which the paste is expected to drop before adding
        // its own.
        list.setText("Kept\n");
        QSignalSpy edits(&list, &QuestionList::textEdited);
        QVERIFY(ViewTest::showAndWait(&list));
        // Markup on the clipboard is plain text to the list: the tags and the ampersand arrive as
        // typed, and only the numbering is taken off.
        QGuiApplication::clipboard()->setText("1. <b>Bold</b> & more\n2) Next");
        ViewTest::click(ViewTest::find<PlainButton>(&list, "Paste list"));
        QCOMPARE(list.text(), QString("Kept\n<b>Bold</b> & more\nNext"));
        // Two pasted questions are one edit, so the owner gets one signal with the finished text.
        QCOMPARE(edits.count(), 1);
        // Only blanks and a line feed: the list does not change, so no second edit is announced.
        QGuiApplication::clipboard()->setText(" \n");
        ViewTest::click(ViewTest::find<PlainButton>(&list, "Paste list"));
        QCOMPARE(edits.count(), 1);
    }

    // A list is held to its limits whatever way its text comes in, and says what it left out.
    void limits_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QString>("note");
        // Ten more than the limit. The last line feed is chopped because it would count as one
        // more, blank, row and make the number left out 11.
        const QString many =
            QStringLiteral("Why us?\n").repeated(SessionSetup::maximumQuestions + 10).chopped(1);
        QTest::newRow("set: too many")
            << "setText " + many << SessionSetup::maximumQuestions << 7
            << "Left out 10 questions: a list holds at most 50 questions of up to 500 "
               "characters.";
        QTest::newRow("set: too long")
            << "setText " + QString(100000, 'x') << 1 << SessionSetup::maximumQuestionLength
            << "Shortened 1 question: a list holds at most 50 questions of up to 500 "
               "characters.";
        // The list starts with one blank row, which the paste drops, so all 50 places go to pasted
        // questions and 10 are left out.
        QTest::newRow("paste: too many")
            << "paste " + many << SessionSetup::maximumQuestions << 7
            << "Left out 10 questions: a list holds at most 50 questions of up to "
               "500 characters.";
        // Typing past the limit cuts the row to 500 without a note, unlike a text that is set as a
        // whole.
        QTest::newRow("typed: too long")
            << "set 0 " + QString(1000, 'y') << 1 << SessionSetup::maximumQuestionLength << QString();
        QTest::newRow("within") << "setText Why us?\nWhy now?" << 2 << 8 << QString();
    }
    void limits() {
        QFETCH(QString, action);
        QFETCH(int, rows);
        QFETCH(int, longest);
        QFETCH(QString, note);
        QuestionLines lines;
        // Inserting after -1 puts a blank row at the top, which gives the "set 0" action a row to
        // write to. Setting the text replaces it.
        lines.insertLine(-1);
        // The helper above has no verb for setting the whole text, so it is handled here; the
        // prefix with its blank is 8 characters long.
        if (action.startsWith("setText "))
            lines.setText(action.mid(8));
        else
            apply(lines, action);
        QCOMPARE(lines.rowCount(), rows);
        int widest = 0;
        for (const QString& row : lines.rows())
            widest = std::max(widest, int(row.size()));
        // Compared for equality, so a cut that takes off too much fails as surely as one that
        // takes too little.
        QCOMPARE(widest, longest);
        QCOMPARE(QuestionLines::cutNote(lines.lastCut()), note);
    }

    void fullListAddsNoRow() {
        QuestionLines lines(QStringLiteral("Why us?\n").repeated(SessionSetup::maximumQuestions).chopped(1));
        QVERIFY(lines.isFull());
        // Minus one is the answer for no row added, where otherwise a caller could expect an index
        // to focus.
        QCOMPARE(lines.addQuestion(), -1);
        QCOMPARE(lines.insertLine(0), -1);
        QCOMPARE(lines.rowCount(), SessionSetup::maximumQuestions);
    }

    // Twenty thousand questions and one of a megabyte, as a service or a draft could hand
    // them in: the editor shows what a list holds, says what it left out, hands the shorter
    // text back, and the window never freezes.
    void hugeListsDoNotFreezeTheEditor() {
        QuestionList list;
        list.resize(520, 600);
        QVERIFY(ViewTest::showAndWait(&list));
        QSignalSpy edited(&list, &QuestionList::textEdited);
        // The long line comes first, so it takes one of the 50 places and has to be shortened,
        // while the flood behind it has to be dropped: both limits are hit by one text.
        const QString huge = QString(1024 * 1024, 'q') + '\n' + QStringLiteral("Why us?\n").repeated(20000);
        list.setText(huge);
        // What the window lays out stays small whatever came in: the rows a list holds, each
        // cut to a question's length. What laying them out costs is for the benchmarks.
        QCOMPARE(list.rows().size(), SessionSetup::maximumQuestions);
        for (const QuestionRow* row : list.rows())
            QVERIFY(row->field()->toPlainText().size() <= SessionSetup::maximumQuestionLength);
        // Setting a text is normally the owner's own doing, but here the list kept less than it
        // was given. The single signal carries the shortened text, so that the owner does not go
        // on holding the huge one.
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.first().first().toString().split('\n').size(), SessionSetup::maximumQuestions);
        QVERIFY(ViewTest::visibleTexts(&list).join('\n').contains("Left out"));
        // A full list refuses new rows, and the button shows it before the user tries.
        QVERIFY(!ViewTest::find<PlainButton>(&list, "Add question")->isEnabled());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestQuestionList)
#include "tst_questionlist.moc"
