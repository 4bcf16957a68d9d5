/*
 * Makes a plain text edit behave like a form field that is as tall as its wrapped text. Changes of
 * the document's size and of the widget's width both lead to fitHeight, which counts the laid-out
 * lines and fixes the height; the size hints repeat that height to the layout around the field.
 */
#include "wizard/QuestionField.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace {
constexpr int kMaxLines = 6;
}

QuestionField::QuestionField(QWidget* parent)
    : QPlainTextEdit(parent) {
    setFont(AppStyle::font(13));
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(QStringLiteral("Type a question"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row's own fill shows through the field.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    document()->setDocumentMargin(0);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

void QuestionField::showText(const QString& text) {
    if (toPlainText() == text)
        return;
    // setPlainText puts the cursor back at the start, so the old position is restored, held within
    // the new text: position 12 in a text of 5 characters becomes 5.
    const int position = textCursor().position();
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin(position, int(text.size())));
    setTextCursor(cursor);
}

void QuestionField::keyPressEvent(QKeyEvent* event) {
    // Shift is not among the excluded modifiers, so Shift+Return reports too and inserts no line
    // break.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        // A held key is swallowed but reported once, so it can't add a row per repeat.
        if (!event->isAutoRepeat())
            Q_EMIT returnPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QuestionField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width may wrap the text differently.
    fitHeight();
}

int QuestionField::heightForLines(int lines) const {
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * frameWidth() + 6;
}

void QuestionField::fitHeight() {
    // Wrapped lines of every block, as laid out at the current width.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    // Up to six lines the field grows; beyond, it scrolls.
    setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = heightForLines(qBound(1, lines, kMaxLines));
    // setFixedHeight can cause a resize event that comes back here. With m_height stored first,
    // that second pass finds the same height and stops.
    if (height == m_height)
        return;
    m_height = height;
    setFixedHeight(height);
    updateGeometry();
}

QSize QuestionField::sizeHint() const {
    return {200, m_height > 0 ? m_height : heightForLines(1)};
}

QSize QuestionField::minimumSizeHint() const {
    return {60, m_height > 0 ? m_height : heightForLines(1)};
}
