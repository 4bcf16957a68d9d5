/*
 * Draws a single line of text that is cut with "…" at its trailing end when the label is narrower
 * than the text. The size hints, the fit test and the painting all start from the label's current
 * font and text.
 */
#include "panel/ElidingLabel.h"

#include "ui/AppStyle.h"

#include <QFontMetrics>
#include <QPainter>

ElidingLabel::ElidingLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidingLabel::sizeHint() const {
    return QSize(AppStyle::textWidth(font(), text()), QFontMetrics(font()).height());
}

QSize ElidingLabel::minimumSizeHint() const {
    // The label can shrink to the width of "…", or of its text if that is narrower; an empty label
    // asks for no width.
    return QSize(std::min(AppStyle::textWidth(font(), QStringLiteral("…")), sizeHint().width()),
                 QFontMetrics(font()).height());
}

// The fit is measured the way sizeHint measures, so rounding differences in QFontMetrics cannot
// cut text that was given its full width.
QString ElidingLabel::shownText() const {
    // Whole whenever the label has the width it asked for.
    if (AppStyle::textWidth(font(), text()) <= contentsRect().width())
        return text();
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(Qt::AlignVCenter | Qt::AlignLeading), shownText());
}
