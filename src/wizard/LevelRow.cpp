/*
 * Shows a sound level as text and a painted bar. setLevel stores the raw level, switches the
 * "Working" mark at once and starts an animation; each animation step updates m_shown and asks for
 * a repaint, and paintEvent draws from m_shown. So m_level is the latest value and m_shown is what
 * the eye sees on its way there.
 */
#include "wizard/LevelRow.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// The bar's height and the gap above it: the layout keeps 8 + 6 = 14 px free at the bottom, and
// paintEvent draws in the lowest 8.
constexpr int barHeight = 8;
constexpr int spacing = 6;
} // namespace

LevelRow::LevelRow(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
    , m_working(new QWidget(this))
    , m_animation(new QVariantAnimation(this)) {
    setAccessibleName(title);
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(4);
    working->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), 11, Palette::accent(), m_working));
    working->addWidget(
        new TextLabel(QStringLiteral("Working"), 11, QFont::Medium, Palette::accent(), m_working));
    m_working->hide();

    auto* row = new QHBoxLayout(this);
    // The bar is painted in the bottom margin.
    row->setContentsMargins(0, 0, 0, barHeight + spacing);
    // Our own short texts on one line, never cut.
    for (auto [text, px, weight, colour] :
         {std::tuple{title, 13, QFont::DemiBold, Palette::text()},
          std::tuple{detail, 11, QFont::Normal, Palette::textSecondary()}}) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(AppStyle::font(px, weight));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
        row->addWidget(label);
    }
    row->addStretch();
    row->addWidget(m_working);

    m_animation->setDuration(100);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toReal();
        update();
    });
}

// The limit itself does not count: 0.08 is not working, 0.09 is.
bool LevelRow::isWorking(float level) {
    return level > 0.08f;
}

// On a 200 px track, 0.5 gives 100, 0.01 gives 2 and is raised to 4, and 1.5 is clamped to 200.
qreal LevelRow::fillWidth(float level, qreal trackWidth) {
    return std::max<qreal>(4, std::clamp<qreal>(level, 0, 1) * trackWidth);
}

void LevelRow::setLevel(float level) {
    if (level == m_level)
        return;
    m_level = level;
    m_working->setVisible(isWorking(level));
    m_animation->stop();
    // Starts from what is drawn now, so a level that arrives mid-way causes no jump: a bar at 0.3
    // glides from there to 0.8. Both ends must be qreal, since the animation interpolates between
    // values of one type.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(qreal(std::clamp<float>(level, 0, 1)));
    m_animation->start();
}

void LevelRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, height() - barHeight, width(), barHeight);
    const qreal radius = barHeight / 2.0;
    painter.setBrush(Palette::surface());
    painter.drawRoundedRect(track, radius, radius);
    QRectF fill = track;
    fill.setWidth(fillWidth(float(m_shown), track.width()));
    // In a right-to-left layout the bar grows from the right edge.
    if (layoutDirection() == Qt::RightToLeft)
        fill.moveRight(track.right());
    painter.setBrush(Palette::accent());
    painter.drawRoundedRect(fill, radius, radius);
}
