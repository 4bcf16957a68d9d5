/*
 * Paints a filled accent circle and lets QLabel draw the centred number over it.
 */
#include "ui/NumberBadge.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QPainter>

NumberBadge::NumberBadge(QWidget* parent)
    : QLabel(parent) {
    setFixedSize(diameter, diameter);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setFont(AppStyle::font(11, QFont::Bold));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Palette::white());
    setPalette(colours);
}

void NumberBadge::setNumber(int number) {
    setText(QString::number(number));
}

void NumberBadge::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLabel::paintEvent opens its own, since a
        // widget can have only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent());
        painter.drawEllipse(QRectF(rect()));
    }
    QLabel::paintEvent(event);
}
