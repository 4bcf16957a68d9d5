#include "ui/TextLabel.h"

#include "ui/AppStyle.h"

#include <QEvent>
#include <QTextLayout>

TextLabel::TextLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

TextLabel::TextLabel(const QString& text, qreal px, QFont::Weight weight, const QColor& colour,
                     QWidget* parent)
    : TextLabel(text, parent) {
    setLabelFont(px, weight);
    setColour(colour);
}

void TextLabel::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    refit();
}

void TextLabel::setLabelFont(qreal px, QFont::Weight weight) {
    setFont(AppStyle::font(px, weight));
}

void TextLabel::setColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

void TextLabel::setMaxLines(int lines) {
    m_maxLines = std::max(0, lines);
    setWordWrap(m_maxLines != 1);
    refit();
}

void TextLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

QSize TextLabel::minimumSizeHint() const {
    // A limited label may shrink to its ellipsis; the height stays that of its lines.
    const QSize hint = QLabel::minimumSizeHint();
    return m_maxLines > 0 ? QSize(std::min(hint.width(), fontMetrics().height() * 2), hint.height()) : hint;
}

void TextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void TextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void TextLabel::refit() {
    const QString shown = m_maxLines > 0 ? fitted(contentsRect().width()) : m_text;
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

QString TextLabel::fitted(int width) const {
    if (width <= 0)
        return m_text;
    const QFontMetrics metrics(font());
    if (m_maxLines == 1) {
        const QString firstLine = m_text.section(QLatin1Char('\n'), 0, 0);
        return metrics.elidedText(firstLine.size() < m_text.size() ? firstLine + QStringLiteral("…")
                                                                   : firstLine,
                                  Qt::ElideRight, width);
    }
    // QLabel breaks plain text at line feeds; a text layout does at line separators.
    QString laidOut = m_text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    // The wrapping QLabel itself does, so the cut falls where its lines end.
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines == m_maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!more)
        return m_text;
    const QString last = m_text.mid(lastStart).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return m_text.left(lastStart) + metrics.elidedText(last + QStringLiteral("…"), Qt::ElideRight, width);
}
