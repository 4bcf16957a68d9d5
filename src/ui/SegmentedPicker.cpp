#include "ui/SegmentedPicker.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace {
constexpr int inset = 2;
constexpr qreal trackRadius = 7;
// The space either side of a segment's title: what it asks for, and the least it takes when
// its row is short of room.
constexpr int regularPadding = 10;
constexpr int smallPadding = 8;
constexpr int tightPadding = 4;
} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(inset);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTitles(titles);
}

void SegmentedPicker::setTitles(const QStringList& titles) {
    if (titles == m_titles && !m_segments.isEmpty())
        return;
    m_titles = titles;
    // Segments beyond the new count go; the others are renamed in place, so a click handler
    // that changes the titles never deletes the segment it runs in.
    while (m_segments.size() > titles.size())
        m_segments.takeLast()->deleteLater();
    while (m_segments.size() < titles.size()) {
        const int index = int(m_segments.size());
        auto* segment = new PlainButton(this);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setCheckable(true);
        connect(segment, &PlainButton::clicked, this, [this, index] { choose(index); });
        layout()->addWidget(segment);
        static_cast<QHBoxLayout*>(layout())->setStretch(index, 1);
        m_segments << segment;
    }
    for (int i = 0; i < titles.size(); ++i)
        m_segments[i]->setText(titles[i]);
    m_current = std::clamp(m_current, 0, std::max(0, int(titles.size()) - 1));
    restyle();
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    restyle();
}

void SegmentedPicker::setControlSize(ControlSize size) {
    m_size = size;
    restyle();
}

PlainButton* SegmentedPicker::segment(int index) const {
    return m_segments.value(index);
}

void SegmentedPicker::choose(int index) {
    if (index == m_current) {
        restyle(); // a click on the chosen segment must not uncheck it
        return;
    }
    m_current = index;
    restyle();
    Q_EMIT activated(index);
}

void SegmentedPicker::restyle() {
    const bool small = m_size == ControlSize::small;
    const int height = small ? 20 : 24;
    const qreal px = small ? 11 : 12;
    const int padding = small ? smallPadding : regularPadding;
    int widest = 0;
    for (int i = 0; i < m_segments.size(); ++i) {
        PlainButton* segment = m_segments[i];
        const bool chosen = i == m_current;
        segment->setLabelFont(px, chosen ? QFont::DemiBold : QFont::Normal);
        segment->setPadding(QMargins(padding, 0, padding, 0));
        segment->setColour(chosen ? Palette::white() : Palette::text());
        segment->setFill(chosen ? std::optional<QColor>(Palette::accent()) : std::nullopt,
                         trackRadius - inset);
        segment->setChecked(chosen);
        // Chosen segments are bold: size every segment for its bold title.
        widest = std::max(widest, AppStyle::textWidth(AppStyle::font(px, QFont::DemiBold), segment->text()));
    }
    // Equal segments, each as wide as the widest title with its padding; squeezed, a segment
    // gives up padding before any of its title.
    m_segmentWidth = widest + 2 * padding;
    for (PlainButton* segment : m_segments) {
        segment->setMinimumWidth(widest + 2 * tightPadding);
        segment->setFixedHeight(height - 2 * inset);
    }
    setFixedHeight(height);
    updateGeometry();
    update();
}

QSize SegmentedPicker::sizeHint() const {
    const int count = int(m_segments.size());
    return {count * m_segmentWidth + (count + 1) * inset, height()};
}

QSize SegmentedPicker::minimumSizeHint() const {
    return layout()->minimumSize();
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Palette::surface());
    painter.setPen(QPen(hasFocus() ? Palette::accent() : Palette::border(), 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius, trackRadius);
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = rightToLeft ? -1 : 1;
    else if (event->key() == Qt::Key_Left)
        step = rightToLeft ? 1 : -1;
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int index = m_current + step;
    if (index >= 0 && index < m_segments.size())
        choose(index);
}
