// The wizard's building blocks as a user meets them: cards and rows that take clicks, the
// editor that keeps its cursor, the editor buttons' states and the style samples' rows.
#include "ViewTest.h"
#include "ui/Palette.h"
#include "wizard/BigTextEditor.h"
#include "wizard/EditorButtons.h"
#include "wizard/LabeledField.h"
#include "wizard/LibraryRow.h"
#include "wizard/OptionCard.h"
#include "wizard/PrompterSample.h"
#include "wizard/StepIntro.h"
#include "wizard/SymbolView.h"
#include "wizard/WizardButton.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

// Puts each of the wizard's widgets through real mouse and key events and checks what comes back:
// signal counts, visible texts, sizes and enabled states. Most tests build one widget on the
// stack, show it and wait, and only then click, since positions and wrapped heights are settled by
// the layout. Signal spies are attached before the input they count. Exact counts matter
// throughout, because a click handled by both a child and its parent would show up as one signal
// too many.
class TestBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the rule on
    // warnings is set anew for every one of them.
    void init() { ViewTest::failOnUnexpectedWarnings(); }

    // A long detail wraps and the card grows to show it; a click on the symbol, the texts or
    // the empty space beside them reaches the card.
    void optionCardTakesClicksAnywhere() {
        OptionCard card(
            QStringLiteral("Mock interview"),
            QStringLiteral("For practice. Kestrova asks the questions, from your own list or generated "
                           "from the job ad, and suggests answers you can read or replace with your own."),
            QStringLiteral("person.2.wave.2"));
        // The height depends on the width, so the width is pinned before showing. Left free, the
        // card could widen until the detail needs fewer lines, and the height check below would
        // say nothing about wrapping.
        card.setFixedWidth(300);
        QVERIFY(ViewTest::showAndWait(&card));
        const int oneLine = QFontMetrics(AppStyle::font(12)).height();
        // With a line height of 16, for example, the card has to be taller than 28 + 48 = 76.
        QVERIFY(card.height() > 28 + oneLine * 3);

        QSignalSpy clicked(&card, &Card::clicked);
        ViewTest::click(card.findChild<SymbolView*>());
        ViewTest::click(ViewTest::find(&card, QStringLiteral("Mock interview")));
        // Four pixels in from the right edge and four down from the top, clear of the symbol and
        // the texts. The width is read after showing, so the point follows the real size.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() - 4, 4));
        QCOMPARE(clicked.count(), 3);

        card.setSelected(true);
        QVERIFY(card.isSelected());
        QCOMPARE(card.findChild<SymbolView*>()->colour(), Palette::accent());
    }

    // Only a truly empty detail gets the fallback words; a single blank counts as a detail and is
    // shown as it is. The markup row must come out letter for letter, neither rendered as bold nor
    // stripped of its ampersand.
    void libraryRowShowsDetailAndSeparatesEditFromSelect_data() {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QStringLiteral("No details");
        QTest::newRow("one blank") << QStringLiteral(" ") << QStringLiteral(" ");
        QTest::newRow("markup") << QStringLiteral("<b>R&D</b>") << QStringLiteral("<b>R&D</b>");
    }
    void libraryRowShowsDetailAndSeparatesEditFromSelect() {
        QFETCH(QString, detail);
        QFETCH(QString, shown);
        LibraryRow row(QStringLiteral("R&D Manager at Procter & Gamble"), detail);
        row.resize(400, 80);
        QVERIFY(ViewTest::showAndWait(&row));
        QVERIFY(ViewTest::visibleTexts(&row).contains(shown));
        QVERIFY(ViewTest::visibleTexts(&row).contains(QStringLiteral("R&D Manager at Procter & Gamble")));

        QSignalSpy select(&row, &LibraryRow::selectRequested);
        QSignalSpy edit(&row, &LibraryRow::editRequested);
        // The button lies inside the row, so its click must stop there: one edit request and no
        // selection. The later click on the row itself must raise the selection count and leave
        // the edit count at 1.
        ViewTest::click(row.editButton());
        QCOMPARE(edit.count(), 1);
        QCOMPARE(select.count(), 0);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 6));
        QCOMPARE(select.count(), 1);
        QCOMPARE(edit.count(), 1);
    }

    // Writing back the user's own edit changes nothing, so the cursor stays where they type;
    // only the user's edits are reported.
    void bigTextEditorKeepsCursorAndReportsOnlyEdits() {
        BigTextEditor box(120);
        QCOMPARE(box.height(), 120);
        QSignalSpy edited(&box, &BigTextEditor::textEdited);
        // Sends each reported edit straight back into the box, as a page bound to a setup would.
        // This runs inside the signal, so if setText reported its own change the two would call
        // each other without end.
        connect(&box, &BigTextEditor::textEdited, &box, [&box](const QString& text) { box.setText(text); });
        box.setText(QStringLiteral("Senior engineer"));
        QCOMPARE(edited.count(), 0);
        QVERIFY(ViewTest::showAndWait(&box));

        QPlainTextEdit* editor = box.editor();
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        // Position 6 is just after "Senior". Typing the six characters of "staff " there gives
        // "Seniorstaff  engineer" with two blanks, the typed one and the old one, and the cursor
        // ends at 6 + 6 = 12. Replacing the whole text on each write-back would send the cursor to
        // the start and scatter the letters.
        cursor.setPosition(6);
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, QStringLiteral("staff "));
        QCOMPARE(box.text(), QStringLiteral("Seniorstaff  engineer"));
        QCOMPARE(editor->textCursor().position(), 12);
        // One report for each key, none for the write-backs.
        QCOMPARE(edited.count(), 6);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(box.text().count(QLatin1Char('\n')), 1);
    }

    void editorButtonsFollowTheirState() {
        EditorButtons bar;
        bar.resize(500, 40);
        QVERIFY(ViewTest::showAndWait(&bar));
        // The list is compared whole and in order, so this also proves that the delete button and
        // the error text are hidden until asked for.
        QCOMPARE(ViewTest::visibleTexts(&bar),
                 (QStringList{QStringLiteral("Cancel"), QStringLiteral("Save")}));
        QVERIFY(bar.saveButton()->isEnabled());

        bar.setCanSave(false);
        QVERIFY(!bar.saveButton()->isEnabled());
        // Saving is allowed again before the saving state is set, so the disabled button checked
        // below is due to the running save alone. Cancel and Delete must still answer in that
        // state.
        bar.setCanSave(true);
        bar.setDeletable(true);
        bar.setSaving(true);
        bar.setError(QStringLiteral("Server error 500."));
        QCOMPARE(ViewTest::visibleTexts(&bar),
                 (QStringList{QStringLiteral("Delete"), QStringLiteral("Server error 500."),
                              QStringLiteral("Cancel"), QStringLiteral("Saving…")}));
        QVERIFY(!bar.saveButton()->isEnabled());
        QSignalSpy cancel(&bar, &EditorButtons::cancelClicked);
        QSignalSpy remove(&bar, &EditorButtons::deleteClicked);
        ViewTest::click(bar.cancelButton());
        ViewTest::click(bar.deleteButton());
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(remove.count(), 1);

        // The permission given earlier outlasts the save: ending it brings back both the caption
        // and the enabled state without another setCanSave call.
        bar.setSaving(false);
        bar.setError(std::nullopt);
        QCOMPARE(bar.saveButton()->text(), QStringLiteral("Save"));
        QVERIFY(bar.saveButton()->isEnabled());
        QVERIFY(!ViewTest::visibleTexts(&bar).contains(QStringLiteral("Server error 500.")));
    }

    // In a dialog Return presses the focused block button itself, as on any Linux desktop:
    // never the dialog's default, and an "Edit" in a row edits without selecting the row.
    // None of them becomes the default by having the focus.
    void focusedBlockButtonsPressOnReturn() {
        QDialog dialog;
        // The layout hands the widgets added to it over to the dialog, which deletes them when it
        // goes out of scope.
        auto* column = new QVBoxLayout(&dialog);
        auto* bar = new EditorButtons;
        auto* row = new LibraryRow(QStringLiteral("Staff Engineer"), {});
        auto* next = new QPushButton(QStringLiteral("Next"));
        column->addWidget(bar);
        column->addWidget(row);
        column->addWidget(next);
        next->setDefault(true);
        QVERIFY(ViewTest::showAndWait(&dialog));
        QSignalSpy cancel(bar, &EditorButtons::cancelClicked);
        QSignalSpy edit(row, &LibraryRow::editRequested);
        QSignalSpy select(row, &LibraryRow::selectRequested);
        QSignalSpy nextPressed(next, &QPushButton::clicked);
        // QDialog lets its default button answer a Return that the focused widget leaves
        // unhandled, so "Next" is there to catch any key that gets through. Push buttons in a
        // dialog are autoDefault unless told otherwise and would take over the default on focus,
        // hence the check after each key.
        for (QPushButton* button :
             {static_cast<QPushButton*>(bar->cancelButton()), static_cast<QPushButton*>(row->editButton())}) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(edit.count(), 1);
        QCOMPARE(select.count(), 0);
        QCOMPARE(nextPressed.count(), 0);
    }

    // Empty pieces are dropped and the rest kept untrimmed. "A\n\nB\n" splits into "A", "", "B"
    // and "", which leaves two rows, while the line of two blanks is not empty and stays.
    void prompterSampleRows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("blank line and final feed")
            << QStringLiteral("A\n\nB\n") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("line of blanks kept")
            << QStringLiteral("\nA\n  \nB")
            << QStringList{QStringLiteral("A"), QStringLiteral("  "), QStringLiteral("B")};
    }
    void prompterSampleRows() {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QCOMPARE(PrompterSample::sampleLines(text), rows);
        // Starts with four rows so that setText has to take rows away: down to 0, 2 and 3 for the
        // three cases. Rows left over from the old text would show in the count.
        PrompterSample sample(QStringLiteral("one\ntwo\nthree\nfour"));
        sample.setText(text);
        QCOMPARE(sample.rowCount(), rows.size());
    }

    void labeledFieldAndIntro() {
        QWidget form;
        auto* column = new QVBoxLayout(&form);
        // The second text is empty and must leave no entry of its own among the visible texts
        // compared below.
        column->addWidget(new StepIntro(QStringLiteral("What kind of session?"), {}));
        QLineEdit* company = labeledField(column, QStringLiteral("Company"), QStringLiteral("Acme"));
        QVERIFY(ViewTest::showAndWait(&form));
        QCOMPARE(ViewTest::visibleTexts(&form),
                 (QStringList{QStringLiteral("What kind of session?"), QStringLiteral("Company")}));
        QCOMPARE(company->placeholderText(), QStringLiteral("Acme"));
        // The edit must be found by its label's words, although its own placeholder says something
        // else.
        QCOMPARE(ViewTest::find<QLineEdit>(&form, QStringLiteral("Company")), company);
    }

    // Qt takes a single ampersand in a button's text as the mark of a shortcut, so "R&D" would
    // lose the sign and claim Alt+D. Doubling it makes Qt draw one plain ampersand, which is why
    // text() returns the doubled form.
    void outsideTextOnButtonsKeepsAmpersands() {
        WizardButton button(WizardButton::literal(QStringLiteral("R&D Manager at Procter & Gamble")));
        QVERIFY(button.shortcut().isEmpty());
        QCOMPARE(button.text(), QStringLiteral("R&&D Manager at Procter && Gamble"));
    }
};

KESTROVA_VIEW_TEST_MAIN(TestBlocks)
#include "tst_blocks.moc"
