/*
 * Draws an arc turning over a faint full ring. The timer advances the angle and asks for a
 * repaint, and paintEvent derives the arc's start from that angle; the show and hide events start
 * and stop the timer.
 */
#include "ui/BusySpinner.h"

#include "ui/Palette.h"

#include <QPainter>
#include <QTimer>

namespace {
// Twelve steps of 30 degrees at 50 ms each make one turn in about 600 ms.
constexpr int tickMs = 50;
constexpr int stepDegrees = 30;
} // namespace

BusySpinner::BusySpinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this)) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Working"));
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + stepDegrees) % 360;
        update();
    });
}

QSize BusySpinner::sizeHint() const {
    return {m_size, m_size};
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A size of 14 gives a 2 px pen; below 10.5 the minimum of 1.5 applies. Insetting the box by
    // half the pen keeps the stroke inside the widget.
    const qreal pen = std::max(1.5, m_size / 7.0);
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(QPen(Palette::withOpacity(Palette::textSecondary(), 0.25), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(Palette::textSecondary(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock.
    painter.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}
