#include "app/WrapLines.h"

#include <QFontMetrics>
#include <QRect>
#include <cmath>
#include <limits>

namespace {

// The sum of the characters' advances differs from the shaped text by its kerning and
// rounding, well under a pixel a piece at list sizes; a decision closer than this to the
// width is left to the text layout.
constexpr qreal kDoubtPx = 4.0;

// Characters that neither open a break opportunity nor join or reorder with their neighbours.
bool isPlainMark(QChar c) {
    switch (c.unicode()) {
    case u',':
    case u'.':
    case u':':
    case 0x00A0: // no-break space
    case 0x00B7: // middle dot
        return true;
    default:
        return false;
    }
}

} // namespace

WrapLines::WrapLines(const QFont& font)
    : m_font(font)
    , m_metrics(font) {
    m_advances.fill(std::numeric_limits<qreal>::quiet_NaN());
}

std::optional<qreal> WrapLines::advance(QChar c) {
    const char16_t code = c.unicode();
    if (code >= m_advances.size())
        return std::nullopt;
    qreal& known = m_advances[code];
    if (std::isnan(known)) {
        const bool plain = code == u' ' || isPlainMark(c) || (c.isLetterOrNumber() && !c.isMark());
        // A character the font lacks comes from another font, whose lines may be taller.
        known = plain && m_metrics.inFont(c) ? m_metrics.horizontalAdvance(c) : -1.0;
    }
    if (known < 0)
        return std::nullopt;
    return known;
}

std::optional<int> WrapLines::lines(const QString& text, int width) {
    if (text.isEmpty())
        return std::nullopt;
    int lines = 1;
    // The line so far, the spaces after its last piece included; -1 before its first piece.
    qreal line = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        qreal piece = 0;
        for (; i < text.size() && text.at(i) != QLatin1Char(' '); ++i) {
            const std::optional<qreal> step = advance(text.at(i));
            if (!step)
                return std::nullopt;
            piece += *step;
        }
        qreal spaces = 0;
        for (; i < text.size() && text.at(i) == QLatin1Char(' '); ++i)
            spaces += *advance(text.at(i));
        // The first piece of a line stays on it however wide; a later one goes to a new line
        // when it does not fit (the spaces after it may hang over the edge).
        if (line >= 0) {
            const qreal wanted = line + piece;
            if (std::abs(wanted - width) <= kDoubtPx)
                return std::nullopt;
            if (wanted > width) {
                ++lines;
                line = -1;
            }
        }
        line = std::max<qreal>(line, 0) + piece + spaces;
    }
    return lines;
}

int WrapLines::heightOfLines(int lines) {
    auto known = m_heightOfLines.constFind(lines);
    if (known == m_heightOfLines.constEnd()) {
        // Lines of one digit each: the font's own line height, as the text has.
        QStringList digits;
        for (int n = 0; n < lines; ++n)
            digits << QStringLiteral("0");
        known = m_heightOfLines.insert(lines, laidOutHeight(digits.join(QLatin1Char('\n')), 100000));
    }
    return *known;
}

int WrapLines::height(const QString& text, int width) {
    if (const std::optional<int> count = lines(text, width))
        return heightOfLines(*count);
    return laidOutHeight(text, width);
}

int WrapLines::laidOutHeight(const QString& text, int width) const {
    return QFontMetrics(m_font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}
