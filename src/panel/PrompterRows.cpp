#include "panel/PrompterRows.h"

#include "ui/Palette.h"

#include <algorithm>

namespace {
// The list's own margin left and right.
constexpr qreal listMargin = 6;
// A row's padding around its text.
constexpr qreal padTop = 6;
constexpr qreal padBottom = 6;
constexpr qreal padLeading = 11;
constexpr qreal padTrailing = 8;
// Headings and bullets sit this much closer to their neighbours, above and below.
constexpr qreal tighten = 3;
// A heading below another line gets this much of the font size above it.
constexpr qreal headingGap = 0.7;
} // namespace

QColor PrompterRows::foreground(int index, std::optional<int> current) {
    if (!current || index == *current)
        return Palette::text();
    if (index < *current)
        return Palette::withOpacity(Palette::textSecondary(), 0.45);
    return Palette::withOpacity(Palette::text(), 0.72);
}

qreal PrompterRows::measuredHeight(const PrompterLine& line, qreal textWidth) {
    QHash<QString, qreal>& cache = m_heights[line.isCurrent() ? 1 : 0];
    // The cache holds the lines of one answer, and a few left from the answers before it.
    if (cache.size() > 4096)
        cache.clear();
    // The shown text alone could stand for a heading and a plain line alike.
    const QString key = QString::number(int(line.kind())) + QLatin1Char(':') +
                        QString::number(line.boldLength()) + QLatin1Char(':') + line.text();
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;
    const qreal height = line.heightForWidth(textWidth, lineSpacing);
    cache.insert(key, height);
    return height;
}

void PrompterRows::layOut(const QStringList& lines, std::optional<int> current, qreal fontSize, qreal width) {
    if (fontSize != m_measuredSize || width != m_measuredWidth) {
        m_heights[0].clear();
        m_heights[1].clear();
        m_measuredSize = fontSize;
        m_measuredWidth = width;
    }
    m_rows.clear();
    m_rows.reserve(lines.size());
    const qreal frameWidth = std::max<qreal>(0, width - 2 * listMargin);
    const qreal textWidth = std::max<qreal>(1, frameWidth - padLeading - padTrailing);
    qreal y = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const bool isCurrent = current && *current == i;
        PrompterLine line = prompterLineView(lines.at(i), isCurrent, fontSize);
        const PrompterLineKind kind = line.kind();
        const qreal gap = kind == PrompterLineKind::heading && i > 0 ? headingGap * fontSize : 0;
        const qreal pull = kind == PrompterLineKind::plain ? 0 : tighten;
        const qreal textHeight = measuredHeight(line, textWidth);
        const qreal frameHeight = padTop + gap + textHeight - 2 * pull + padBottom;
        Row row{std::move(line),
                QRectF(listMargin, y, frameWidth, frameHeight),
                QPointF(listMargin + padLeading, y + padTop + gap - pull),
                textWidth,
                foreground(i, current),
                isCurrent};
        m_rows.push_back(std::move(row));
        y += frameHeight + rowSpacing;
    }
    m_height = y + trailingSpace;
}

std::optional<qreal> PrompterRows::scrollTarget(int current, qreal visibleHeight) const {
    if (m_rows.empty())
        return std::nullopt;
    const int last = int(m_rows.size()) - 1;
    const Row& row = m_rows.at(std::clamp(current, 0, last));
    const qreal target =
        row.frame.top() + readingPosition * row.frame.height() - readingPosition * visibleHeight;
    return std::clamp<qreal>(target, 0, std::max<qreal>(0, m_height - visibleHeight));
}
