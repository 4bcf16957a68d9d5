/*
 * Opens a popup window beside its anchor and closes it again. Opening sizes the window first, then
 * computes a position from that size, then shows it. An event filter on the anchor turns the
 * anchor's hiding into a close, and Escape and presses outside end in a close too. Hiding is the
 * one point where listeners are told.
 */
#include "ui/Popover.h"

#include "ui/Palette.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {
constexpr qreal radius = 10;
// Space between the anchor and the popover.
constexpr int gap = 6;
// Nearest distance to the screen's edge.
constexpr int margin = 4;

QRegion roundedRegion(const QRect& rect) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}
} // namespace

Popover::Popover(QWidget* anchor, Placement placement)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , m_anchor(anchor)
    , m_placement(placement) {
    // Rounded corners: a compositor (always there on Wayland) blends a translucent window; an
    // X server without one would show its corners black, so there the window gets a mask.
    const QString platform = QGuiApplication::platformName();
    // Decided once, before the window exists: translucency has to be set before the native window
    // is created, and resizeEvent relies on the same flag.
    m_masked = platform == QStringLiteral("xcb");
    setAttribute(Qt::WA_TranslucentBackground, !m_masked);
    anchor->installEventFilter(this);
}

void Popover::open() {
    if (isVisible() || !m_anchor || !m_anchor->isVisible())
        return;
    // Clears what an earlier press on the anchor left set, so that suppression lasts for one
    // opening only.
    setAttribute(Qt::WA_NoMouseReplay, false);
    adjustSize();
    move(placement());
    show();
}

// Needs the final size, so it runs after adjustSize(). The preferred side is given up only when it
// does not fit and the other does.
QPoint Popover::placement() const {
    const QRect anchorRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    QScreen* screen = m_anchor->screen();
    const QRect area =
        screen ? screen->availableGeometry().marginsRemoved(QMargins(margin, margin, margin, margin))
               : QRect(anchorRect.center() - QPoint(5000, 5000), QSize(10000, 10000));
    const QSize own = size();
    int x = anchorRect.center().x() - own.width() / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a popover wider than the area starts at its left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - own.width()));
    // QRect::bottom() is the last row inside, hence the + 1: an anchor at 100, 30 high, has bottom
    // 129 and puts the popover at 136.
    const int below = anchorRect.bottom() + 1 + gap;
    const int above = anchorRect.top() - gap - own.height();
    const bool fitsBelow = below + own.height() <= area.bottom() + 1;
    const bool fitsAbove = above >= area.top();
    int y = m_placement == Placement::below ? (fitsBelow || !fitsAbove ? below : above)
                                            : (fitsAbove || !fitsBelow ? above : below);
    return {x, y};
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_anchor && event->type() == QEvent::Hide && isVisible())
        close();
    return QWidget::eventFilter(watched, event);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Palette::surface());
    painter.setPen(QPen(Palette::border(), 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void Popover::resizeEvent(QResizeEvent* event) {
    if (m_masked)
        setMask(roundedRegion(rect()));
    QWidget::resizeEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

void Popover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::mousePressEvent(QMouseEvent* event) {
    // An open popup receives presses outside itself. The attribute must be set before the base
    // handler closes the popup, or Qt could replay the press to the anchor.
    if (!rect().contains(event->position().toPoint()) && m_anchor &&
        m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint())))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}
