#pragma once

#include "wizard/QuestionLines.h"

#include <QList>
#include <QMap>
#include <QWidget>

class PlainButton;
class QVBoxLayout;
class QuestionRow;
class TextLabel;

// The question list editor: a text of one question per line shown as numbered rows, each an
// editable field with Move up, Move down and Remove, and under them "Add question", "Paste
// list" (when allowed) and "Remove all". The editing rules are QuestionLines'.
//
// It edits a text that lives elsewhere (the setup's question text): setText shows it, and
// every edit of the user's is reported as textEdited with the whole new text, which the owner
// writes back (and may hand in again through setText; an unchanged text changes nothing).
//
//   auto* list = new QuestionList;
//   list->setText(setup.questionsText);
//   connect(list, &QuestionList::textEdited, this, [this](const QString& text) { … });
//
// A text beyond the limits of a question list is cut to them, and the list says what it left
// out and reports the shorter text as textEdited, so the setup holds what is shown.
//
// Rows are changed in place, never rebuilt: a row whose own signal led to an edit is never
// deleted under it, and a field being typed in keeps its cursor. Return in a field adds a row
// after it and never reaches the dialog's default button.
class QuestionList : public QWidget {
    Q_OBJECT
public:
    explicit QuestionList(QWidget* parent = nullptr);

    void setText(const QString& text);
    // What was left out of the text before it came here (a stored draft's list over the
    // limits): the list says so as it does for its own cuts, until the next edit.
    void setEarlierCut(const SessionSetup::CappedQuestions& cut);
    QString text() const { return m_lines.text(); }
    void setAllowPaste(bool allow);
    // Question text -> the note shown under every row whose text equals it exactly.
    void setNotes(const QMap<QString, QString>& notes);

    // The rows as shown (tests, screenshots).
    QList<QuestionRow*> rows() const;

Q_SIGNALS:
    void textEdited(const QString& text);

private:
    // Applies an action of the user's: redraws, then reports the new text.
    void edited();
    void sync();
    int indexOf(QuestionRow* row) const;
    QuestionRow* makeRow();
    void focusRow(int index);
    void pasteClipboard();

    QuestionLines m_lines;
    QMap<QString, QString> m_notes;
    QList<QuestionRow*> m_rows;
    QVBoxLayout* m_rowColumn;
    TextLabel* m_empty;
    PlainButton* m_add;
    PlainButton* m_paste;
    PlainButton* m_removeAll;
    // What the last text or paste left out of the list, until the next edit.
    TextLabel* m_cutNote;
};
