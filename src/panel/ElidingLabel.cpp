#include "panel/ElidingLabel.h"

#include <QFontMetrics>
#include <QPainter>

ElidingLabel::ElidingLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()), metrics.height());
}

QSize ElidingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(std::min(metrics.horizontalAdvance(QStringLiteral("…")), sizeHint().width()),
                 metrics.height());
}

QString ElidingLabel::shownText() const {
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(Qt::AlignVCenter | Qt::AlignLeading), shownText());
}
