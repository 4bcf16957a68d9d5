#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <array>
#include <optional>

// How tall a text is when drawn with Qt::TextWordWrap at a width, exactly as
// QFontMetrics::boundingRect gives it, found without laying the text out in the common case:
// a text of letters, digits and a few marks (no-break spaces, commas, points, colons, middle
// dots) whose only break opportunities are its plain spaces. Its pieces between breaks are
// measured by the advances of their characters, kept per character, and packed as the text
// layout packs them. A text of other characters, or a piece that comes within a few pixels
// of deciding a break, is laid out as before. A list of thousands of rows needs every row's
// height at once, and laying each one out takes tens of microseconds. Main thread only.
class WrapLines {
public:
    explicit WrapLines(const QFont& font);

    // The height of the text wrapped at the width (at least 1 pixel).
    int height(const QString& text, int width);
    // The same, always by laying the text out.
    int laidOutHeight(const QString& text, int width) const;

private:
    // The number of lines, or nothing when the text must be laid out.
    std::optional<int> lines(const QString& text, int width);
    int heightOfLines(int lines);
    // The advance of a character that needs no layout; nothing for any other.
    std::optional<qreal> advance(QChar c);

    QFont m_font;
    QFontMetricsF m_metrics;
    // Per character up to U+04FF (Latin, Greek, Cyrillic): its advance, negative for a
    // character that needs layout, NaN while not yet asked.
    std::array<qreal, 0x500> m_advances;
    QHash<int, int> m_heightOfLines;
};
