#include "app/ReviewTranscript.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

namespace {

// Entries are 14 apart, as the review's other parts.
constexpr qreal kEntrySpacing = 14;

QTextCharFormat textFormat(qreal px, QFont::Weight weight, const QColor& colour) {
    QTextCharFormat format;
    format.setFont(AppStyle::font(px, weight));
    format.setForeground(colour);
    return format;
}

// reuse: fill the block the cursor is in (the document's first, or the one after a box)
// instead of starting another.
void addBlock(QTextCursor& cursor, bool reuse, qreal topMargin, const QString& text,
              const QTextCharFormat& format) {
    QTextBlockFormat block;
    block.setTopMargin(topMargin);
    if (reuse)
        cursor.setBlockFormat(block);
    else
        cursor.insertBlock(block);
    cursor.setCharFormat(format);
    // insertText takes the text as it is: markup stays text. Line breaks stay inside the
    // entry's one paragraph.
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(lines, format);
}

// About how tall text stands at width, in lines of its font.
qreal textHeight(const QString& text, const QFont& font, int width) {
    const QFontMetricsF metrics(font);
    const qreal perLine = std::max(1.0, std::floor(width / metrics.averageCharWidth()));
    const qsizetype breaks = text.count(QLatin1Char('\n'));
    return (std::ceil(qreal(text.size() - breaks) / perLine) + qreal(breaks)) * metrics.lineSpacing();
}

} // namespace

ReviewTranscript::ReviewTranscript(QWidget* parent)
    : QTextEdit(parent) {
    setObjectName(QStringLiteral("transcript"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    // Read-only: nothing to undo, and no copy of every entry kept for it.
    document()->setUndoRedoEnabled(false);
    // The review's ground shows through; a style sheet would send the transcript through the
    // style sheet engine.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette ground = palette();
    ground.setColor(QPalette::Base, Qt::transparent);
    setPalette(ground);
}

void ReviewTranscript::setSession(const SavedSession& session) {
    m_answers.clear();
    m_entries = session.timeline();
    m_shown = 0;
    document()->clear();
    if (m_entries.isEmpty()) {
        QTextCursor cursor(document());
        addBlock(cursor, true, 0, QStringLiteral("Nothing was said in this session."),
                 textFormat(13, QFont::Normal, Palette::textSecondary()));
    }
    fitHeight();
}

void ReviewTranscript::setEntriesShown(qsizetype count) {
    count = std::min(count, m_entries.size());
    if (count <= m_shown)
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    bool afterBox = m_shown > 0 && std::holds_alternative<SavedSession::Answer>(m_entries.at(m_shown - 1));
    for (; m_shown < count; ++m_shown) {
        const SavedSession::Entry& entry = m_entries.at(m_shown);
        const bool first = m_shown == 0;
        const qreal top = first || afterBox ? 0 : kEntrySpacing;
        if (const auto* turn = std::get_if<SavedSession::Turn>(&entry)) {
            const bool panel = turn->speaker == QLatin1String("Panel");
            addBlock(
                cursor, first || afterBox, top, turn->speaker,
                textFormat(11, QFont::DemiBold, panel ? Palette::accentSoft() : Palette::textSecondary()));
            addBlock(cursor, false, 2, turn->text,
                     textFormat(14, QFont::Normal, panel ? Palette::text() : Palette::textSecondary()));
        } else {
            QTextFrameFormat box;
            box.setPadding(10);
            // The layout applies no block margin right after a box, so a box keeps the space
            // after it itself.
            box.setTopMargin(first || afterBox ? 0 : kEntrySpacing);
            box.setBottomMargin(kEntrySpacing);
            box.setBorder(0);
            if (afterBox) {
                // Boxes in a row: the empty block between them keeps only the spacing.
                QTextBlockFormat gap;
                gap.setLineHeight(0, QTextBlockFormat::FixedHeight);
                cursor.setBlockFormat(gap);
            }
            QTextFrame* frame = cursor.insertFrame(box);
            m_answers.append(frame);
            addBlock(cursor, true, 0, QStringLiteral("Suggested answer"),
                     textFormat(11, QFont::DemiBold, Palette::amber()));
            addBlock(cursor, false, 4, std::get<SavedSession::Answer>(entry).text,
                     textFormat(13, QFont::Normal, Palette::withOpacity(Palette::text(), 0.85)));
            cursor = QTextCursor(document());
            cursor.movePosition(QTextCursor::End);
        }
        afterBox = std::holds_alternative<SavedSession::Answer>(entry);
    }
    if (afterBox) {
        // A document always ends in a block; after a box it stays empty and takes no room
        // (the next entry, if any, fills it).
        QTextBlockFormat none;
        none.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(none);
    }
    cursor.endEditBlock();
    fitHeight();
}

qreal ReviewTranscript::estimatedHeight(qsizetype first, qsizetype last, int width) const {
    // The fonts and the spacing of setEntriesShown.
    static const QFont speaker = AppStyle::font(11, QFont::DemiBold);
    static const QFont said = AppStyle::font(14);
    static const QFont answer = AppStyle::font(13);
    const qreal labelHeight = QFontMetricsF(speaker).lineSpacing();
    qreal height = 0;
    for (qsizetype i = std::max(first, qsizetype(0)); i < std::min(last, m_entries.size()); ++i) {
        if (const auto* turn = std::get_if<SavedSession::Turn>(&m_entries.at(i)))
            height += kEntrySpacing + labelHeight + 2 + textHeight(turn->text, said, width);
        else
            height +=
                kEntrySpacing + 2 * 10 + labelHeight + 4 +
                textHeight(std::get<SavedSession::Answer>(m_entries.at(i)).text, answer, width - 2 * 10);
    }
    return height;
}

QSize ReviewTranscript::sizeHint() const {
    return {QTextEdit::sizeHint().width(), height()};
}

QSize ReviewTranscript::minimumSizeHint() const {
    return {0, height()};
}

void ReviewTranscript::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void ReviewTranscript::fitHeight() {
    // Setting the width lays the whole document out again, even the same width: only a new
    // width does, so entries added later are laid out alone.
    if (document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    const int needed = int(std::ceil(document()->size().height()));
    if (needed != height()) {
        setFixedHeight(needed);
        updateGeometry();
    }
}

void ReviewTranscript::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::surface());
        const QPointF scroll(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        for (QTextFrame* frame : m_answers) {
            // The box around the answer's blocks and its padding, across the width offered,
            // as the review's other cards.
            const qreal padding = frame->frameFormat().toFrameFormat().padding();
            const QRectF first = layout->blockBoundingRect(frame->firstCursorPosition().block());
            const QRectF last = layout->blockBoundingRect(frame->lastCursorPosition().block());
            const QRectF box(0, first.top() - padding, viewport()->width(),
                             last.bottom() - first.top() + 2 * padding);
            painter.drawRoundedRect(box.translated(scroll), 8, 8);
        }
    }
    QTextEdit::paintEvent(event);
}
