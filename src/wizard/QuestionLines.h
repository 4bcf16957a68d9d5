#pragma once

#include "model/SessionSetup.h"

#include <QString>
#include <QStringList>
#include <optional>

// The editing rules of a question list stored as one text, one question per line: what the
// question list editor shows as rows and what each of its actions writes back. Every action
// cuts the text at line feeds, changes the rows and joins them again with line feeds; nothing
// is trimmed or dropped while the user edits, so an empty row stays where it was put.
//
// An empty text is no row, or one empty row while `blank` is set: an insertion or an edit that
// leaves exactly one row sets it, "Remove all" and removing the last row clear it.
//
// The text is held to the limits of a question list (SessionSetup::capQuestions): a text set
// or pasted beyond them loses what is over, which lastCut() reports until the next action; no
// row is added past the last allowed one, and a row's text is cut to the longest question.
class QuestionLines {
public:
    QuestionLines() = default;
    explicit QuestionLines(QString text)
        : m_text(std::move(text)) {}

    QString text() const { return m_text; }
    // A text from outside (the bound setup changed); `blank` is kept.
    void setText(const QString& text);
    // What the last setText or paste left out of the text it was given.
    SessionSetup::CappedQuestions lastCut() const { return m_cut; }
    // What was left out of the text before setText had it (a stored list read within the
    // limits), reported by lastCut() the same way.
    void setCut(const SessionSetup::CappedQuestions& cut) { m_cut = cut; }
    // What the user is told about that; empty when nothing was left out.
    static QString cutNote(const SessionSetup::CappedQuestions& cut);
    bool isFull() const { return rowCount() >= SessionSetup::maximumQuestions; }
    bool isBlank() const { return m_blank; }

    QStringList rows() const;
    int rowCount() const { return int(rows().size()); }
    // The row's text; empty outside the rows.
    QString line(int index) const;

    // A row's field was edited: line feeds become blanks, so a row stays one line.
    void setLine(int index, const QString& text);
    // An empty row after the row (index -1: at the top); returns the new row's index, or -1
    // when the list is full.
    int insertLine(int after);
    // An empty row at the end; returns its index.
    int addQuestion() { return insertLine(rowCount() - 1); }
    // Swaps the row with its neighbour (step -1 or +1); nothing without one.
    void move(int index, int step);
    void remove(int index);
    void removeAll();
    // The current rows, trimmed, empty ones dropped, then the questions of the clipboard
    // text; false (nothing changes) when the clipboard holds no question.
    bool paste(const QString& clipboard);

    // The questions of a pasted text: one per line, a leading bullet or list number of one or
    // two digits removed, trimmed of spaces and tabs, empty ones dropped.
    static QStringList pastedQuestions(const QString& clipboard);

private:
    void write(const QStringList& rows);

    QString m_text;
    bool m_blank = false;
    SessionSetup::CappedQuestions m_cut;
};
