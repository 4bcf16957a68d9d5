/*
 * Composes one question row and passes its children's signals on as its own. Data comes in through
 * setRow and goes out through edited, with the field's signals held back in between so that
 * showing a text doesn't count as editing it. What a move or a removal means is left to the
 * receiver of the signals.
 */
#include "wizard/QuestionRow.h"

#include "ui/NumberBadge.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/TextLabel.h"
#include "wizard/QuestionField.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// One fixed square size keeps the three buttons aligned from row to row.
PlainButton* rowButton(const QString& symbol, const QString& help) {
    auto* button = new PlainButton(symbol, help);
    button->setLabelFont(11, QFont::DemiBold);
    button->setPadding(QMargins(0, 0, 0, 0));
    button->setFixedSize(22, 22);
    return button;
}

} // namespace

QuestionRow::QuestionRow(QWidget* parent)
    : Card(parent)
    , m_badge(new NumberBadge)
    , m_field(new QuestionField)
    , m_note(new TextLabel(QString(), 11, QFont::Normal, Palette::textSecondary()))
    , m_up(rowButton(QStringLiteral("chevron.up"), QStringLiteral("Move up")))
    , m_down(rowButton(QStringLiteral("chevron.down"), QStringLiteral("Move down")))
    , m_remove(rowButton(QStringLiteral("trash"), QStringLiteral("Remove"))) {
    setHighlightsFocus(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    auto* badgeColumn = new QVBoxLayout;
    badgeColumn->setContentsMargins(0, 1, 0, 0);
    badgeColumn->addWidget(m_badge);
    // Takes up the height a growing field adds, so the badge stays level with the first line; the
    // button column does the same.
    badgeColumn->addStretch();
    row->addLayout(badgeColumn);

    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(3);
    textColumn->addWidget(m_field);
    m_note->setMaxLines(0);
    m_note->hide();
    textColumn->addWidget(m_note);
    row->addLayout(textColumn, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addWidget(m_remove);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addLayout(buttons);
    buttonColumn->addStretch();
    row->addLayout(buttonColumn);

    // textChanged also fires when the program sets the text, which is why setRow has to block the
    // field.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT edited(m_field->toPlainText()); });
    connect(m_field, &QuestionField::returnPressed, this, &QuestionRow::returnPressed);
    connect(m_up, &PlainButton::clicked, this, &QuestionRow::moveUpClicked);
    connect(m_down, &PlainButton::clicked, this, &QuestionRow::moveDownClicked);
    connect(m_remove, &PlainButton::clicked, this, &QuestionRow::removeClicked);
}

void QuestionRow::setRow(int number, const QString& text, const QString& note, bool first, bool last) {
    m_badge->setNumber(number);
    {
        // Showing the stored text is no edit of the user's.
        const QSignalBlocker quiet(m_field);
        // Without the blocker, edited would run the list's handler in the middle of its sync(). It
        // silences the field alone: the document layout still sends its size signal, so the height
        // follows the new text.
        m_field->showText(text);
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // The row at either end has no neighbour on that side; a list of one row gets both buttons
    // disabled.
    m_up->setEnabled(!first);
    m_down->setEnabled(!last);
}
