/*
 * Draws the logo through one shared SVG renderer; the widget and pixmap both go through paint, so
 * they show the same shape.
 */
#include "ui/LogoMark.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

LogoMark::LogoMark(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize LogoMark::sizeHint() const {
    return {m_side, m_side};
}

QSvgRenderer& LogoMark::renderer() {
    static QSvgRenderer svg(QStringLiteral(":/kestrova/logo.svg"));
    return svg;
}

// A rect 100 wide and 40 high gives a side of 40, from x 30 to 70. save and restore keep the clip
// and hints out of the caller's later drawing.
void LogoMark::paint(QPainter& painter, const QRectF& rect) {
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    QPainterPath clip;
    clip.addRoundedRect(square, side * 0.225, side * 0.225);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip);
    renderer().render(&painter, square);
    painter.restore();
}

QPixmap LogoMark::pixmap(int side, qreal devicePixelRatio) {
    QPixmap image(QSize(side, side) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, so the corners outside the clip need this fill to be
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, side, side));
    return image;
}

void LogoMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect());
}
