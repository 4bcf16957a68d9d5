/*
 * Sets a symbol beside a text. The icon box takes its height from the label's font, so the symbol
 * stays level with the first line however far the text wraps.
 */
#include "app/IconLine.h"

#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

IconLine::IconLine(const QString& symbol, const QColor& symbolColour, const QString& text, qreal px,
                   QFont::Weight weight, QWidget* parent)
    : QWidget(parent)
    , m_text(new TextLabel(text, px, weight, Palette::text())) {
    m_text->setSelectable(true);
    const int lineHeight = m_text->fontMetrics().height();
    // The fraction is dropped: 12.5 px gives a 12 px symbol.
    const int size = int(px);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(symbol, size, symbolColour, devicePixelRatioF()));
    // Centred on the first line of the text.
    icon->setFixedSize(size, lineHeight);
    icon->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(icon, 0, Qt::AlignTop);
    // The stretch of 1 gives the text the width the icon leaves.
    row->addWidget(m_text, 1);
}
