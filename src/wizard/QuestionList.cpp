/*
 * Connects the row widgets to the text rules in QuestionLines. A user's action changes m_lines
 * first, then edited() runs sync(), which brings the widgets in line with the new rows, and
 * reports the text. Changes from the owner go through sync() as well, but are reported back only
 * when the text had to be cut. Widgets belong to positions rather than to questions, so m_rows and
 * m_lines must agree in length whenever a handler looks up an index.
 */
#include "wizard/QuestionList.h"

#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/TextLabel.h"
#include "wizard/QuestionField.h"
#include "wizard/QuestionRow.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

PlainButton* footerButton(const QString& text, const QString& symbol, const QColor& colour) {
    // Made without a parent; the widget takes ownership once the button's layout is added to its
    // own.
    auto* button = new PlainButton;
    button->setText(text);
    button->setSymbol(symbol);
    button->setLabelFont(12);
    button->setColour(colour);
    button->setPadding(QMargins(0, 2, 0, 2));
    return button;
}

} // namespace

QuestionList::QuestionList(QWidget* parent)
    : QWidget(parent)
    , m_rowColumn(new QVBoxLayout)
    , m_empty(new TextLabel(QStringLiteral("No questions yet."), 12, QFont::Normal, Palette::textSecondary()))
    , m_add(footerButton(QStringLiteral("Add question"), QStringLiteral("plus"), Palette::accentSoft()))
    , m_paste(footerButton(QStringLiteral("Paste list"), QStringLiteral("doc.on.clipboard"),
                           Palette::accentSoft()))
    , m_removeAll(footerButton(QStringLiteral("Remove all"), QString(), Palette::textSecondary()))
    , m_cutNote(new TextLabel(QString(), 11, QFont::Normal, Palette::amber())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_empty->setContentsMargins(0, 6, 0, 6);
    column->addWidget(m_empty);
    m_rowColumn->setContentsMargins(0, 0, 0, 0);
    m_rowColumn->setSpacing(8);
    column->addLayout(m_rowColumn);

    m_paste->setHelpText(QStringLiteral("Adds each line on the clipboard as a question"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(12);
    buttons->addWidget(m_add);
    buttons->addWidget(m_paste);
    buttons->addStretch();
    buttons->addWidget(m_removeAll);
    column->addLayout(buttons);
    m_cutNote->hide();
    column->addWidget(m_cutNote);

    connect(m_add, &PlainButton::clicked, this, [this] {
        const int added = m_lines.addQuestion();
        // The widget for the new row exists only after this, so the focus has to come second.
        edited();
        focusRow(added);
    });
    connect(m_paste, &PlainButton::clicked, this, &QuestionList::pasteClipboard);
    connect(m_removeAll, &PlainButton::clicked, this, [this] {
        m_lines.removeAll();
        edited();
    });
    sync();
}

void QuestionList::setText(const QString& text) {
    // An owner that hands the reported text straight back stops here. Going on would replace the
    // last cut, and the note about it would disappear right after it was shown.
    if (text == m_lines.text())
        return;
    m_lines.setText(text);
    sync();
    // The owner keeps what is shown, not what was cut from it.
    if (m_lines.lastCut().changed())
        Q_EMIT textEdited(m_lines.text());
}

void QuestionList::setEarlierCut(const SessionSetup::CappedQuestions& cut) {
    // A cut of its own says more: it is of the text shown now.
    if (!cut.changed() || m_lines.lastCut().changed())
        return;
    m_lines.setCut(cut);
    // Just the note changes, so sync() is enough and no textEdited goes out.
    sync();
}

void QuestionList::setAllowPaste(bool allow) {
    m_paste->setVisible(allow);
}

void QuestionList::setNotes(const QMap<QString, QString>& notes) {
    if (notes == m_notes)
        return;
    m_notes = notes;
    sync();
}

QList<QuestionRow*> QuestionList::rows() const {
    return m_rows;
}

void QuestionList::edited() {
    // The rows are up to date before the signal, so an owner that calls setText from its slot
    // finds a finished list.
    sync();
    Q_EMIT textEdited(m_lines.text());
}

int QuestionList::indexOf(QuestionRow* row) const {
    return int(m_rows.indexOf(row));
}

QuestionRow* QuestionList::makeRow() {
    auto* row = new QuestionRow;
    // Each handler finds the row's index when it runs: rows keep their widgets while their
    // texts move.
    connect(row, &QuestionRow::edited, this, [this, row](const QString& text) {
        // The text goes through setLine's limits, and sync() then shows the result in the same
        // field, which is left untouched if nothing was altered.
        m_lines.setLine(indexOf(row), text);
        edited();
    });
    connect(row, &QuestionRow::returnPressed, this, [this, row] {
        const int inserted = m_lines.insertLine(indexOf(row));
        edited();
        // Now, inside the key's own handler: keys typed right after Return go to the new row.
        focusRow(inserted);
    });
    connect(row, &QuestionRow::moveUpClicked, this, [this, row] {
        // The texts swap, not the widgets: moving up index 2 leaves the third widget in place, now
        // showing what the second one held.
        m_lines.move(indexOf(row), -1);
        edited();
    });
    connect(row, &QuestionRow::moveDownClicked, this, [this, row] {
        m_lines.move(indexOf(row), +1);
        edited();
    });
    connect(row, &QuestionRow::removeClicked, this, [this, row] {
        // The remaining widgets take over the texts that follow, so a field that kept the focus
        // could suddenly hold another question, and typing would change that one.
        if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            focus->clearFocus();
        m_lines.remove(indexOf(row));
        edited();
    });
    return row;
}

void QuestionList::sync() {
    const QStringList lines = m_lines.rows();
    // Appending at the end suffices even for an insertion in the middle, since the loop below
    // gives each position its text again.
    while (m_rows.size() < lines.size()) {
        QuestionRow* row = makeRow();
        m_rowColumn->addWidget(row);
        row->show();
        m_rows.append(row);
    }
    // Surplus rows go from the end, later: the row whose button asked for the removal may
    // be one of them, still inside its signal.
    while (m_rows.size() > lines.size()) {
        QuestionRow* row = m_rows.takeLast();
        m_rowColumn->removeWidget(row);
        row->hide();
        // Until its deferred deletion the row still exists. Cut off from the list, it can't call a
        // handler in which indexOf would find nothing.
        row->disconnect(this);
        row->deleteLater();
    }
    for (int i = 0; i < lines.size(); ++i) {
        // Notes are looked up by the exact text, so two equal questions show the same note, and a
        // changed question loses its note unless the new text has one.
        const auto note = m_notes.constFind(lines.at(i));
        m_rows.at(i)->setRow(i + 1, lines.at(i), note == m_notes.cend() ? QString() : *note, i == 0,
                             i == lines.size() - 1);
    }
    m_empty->setVisible(lines.isEmpty());
    m_removeAll->setVisible(!lines.isEmpty());
    m_add->setEnabled(!m_lines.isFull());
    const QString note = QuestionLines::cutNote(m_lines.lastCut());
    m_cutNote->setText(note);
    m_cutNote->setVisible(!note.isEmpty());
}

void QuestionList::focusRow(int index) {
    // Takes the -1 of a full list without harm.
    if (index >= 0 && index < m_rows.size())
        m_rows.at(index)->field()->setFocus(Qt::OtherFocusReason);
}

void QuestionList::pasteClipboard() {
    // A clipboard without questions changes nothing, so nothing is redrawn or reported.
    if (m_lines.paste(QGuiApplication::clipboard()->text()))
        edited();
}
