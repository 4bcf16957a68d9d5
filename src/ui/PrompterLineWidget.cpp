/*
 * Wraps one drawn line in a widget, passing its own width, colour, spacing and layout direction to
 * the line for measuring and painting. Changes that affect the size ask the parent layout for a
 * new one as well as a repaint; a change of colour only repaints.
 */
#include "ui/PrompterLineWidget.h"

#include "ui/Palette.h"

#include <QPainter>
#include <cmath>

PrompterLineWidget::PrompterLineWidget(const QString& line, bool isCurrent, qreal fontSize, QWidget* parent)
    : QWidget(parent)
    , m_line(line, isCurrent, fontSize)
    , m_foreground(Palette::text()) {
    // Layouts look at this flag in the size policy before they ask for a height at a given width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_line.text());
}

void PrompterLineWidget::setLine(const QString& line, bool isCurrent, qreal fontSize) {
    m_line = PrompterLine(line, isCurrent, fontSize);
    setAccessibleName(m_line.text());
    updateGeometry();
    update();
}

void PrompterLineWidget::setForeground(const QColor& colour) {
    m_foreground = colour;
    update();
}

void PrompterLineWidget::setLineSpacing(qreal spacing) {
    m_lineSpacing = spacing;
    updateGeometry();
    update();
}

int PrompterLineWidget::heightForWidth(int width) const {
    // Rounded up, so a fractional height does not cut off the last row of pixels.
    return int(std::ceil(m_line.heightForWidth(width, m_lineSpacing)));
}

QSize PrompterLineWidget::sizeHint() const {
    const int width = int(m_line.naturalWidth());
    return {width, heightForWidth(width)};
}

QSize PrompterLineWidget::minimumSizeHint() const {
    // Narrower means more lines; the layout asks heightForWidth for the height.
    return {int(std::ceil(m_line.fontSize() * 4)), heightForWidth(QWIDGETSIZE_MAX)};
}

void PrompterLineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_line.paint(painter, QPointF(0, 0), width(), m_foreground, m_lineSpacing, layoutDirection());
}
