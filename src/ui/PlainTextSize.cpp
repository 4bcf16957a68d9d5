#include "ui/PlainTextSize.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <climits>
#include <cmath>

namespace {

// A break decided closer than this to the width is left to the text layout.
constexpr qreal kDoubtPx = 0.5;

} // namespace

PlainTextSize::PlainTextSize(const QString& text, const QFont& font)
    : m_font(font) {
    const QFontMetricsF metrics(font);
    QTextOption unbroken;
    unbroken.setWrapMode(QTextOption::ManualWrap);
    // The document makes a block of each line feed's piece.
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        Paragraph paragraph;
        paragraph.text = piece;
        paragraph.laidOut = (!piece.isEmpty() && piece.at(0).isSpace()) ||
                            piece.contains(QChar::LineSeparator) || piece.contains(QChar(QChar::SoftHyphen));
        QTextLayout layout(piece, font);
        layout.setTextOption(unbroken);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setNumColumns(INT_MAX / 4);
        layout.endLayout();
        paragraph.lineHeight = line.height();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, piece);
        for (qsizetype start = 0; start < piece.size();) {
            qsizetype next = breaks.toNextBoundary();
            if (next < 0)
                next = piece.size();
            qsizetype ink = next;
            while (ink > start && piece.at(ink - 1).isSpace())
                --ink;
            paragraph.starts.append(line.cursorToX(int(start)));
            paragraph.inkEnds.append(line.cursorToX(int(ink)));
            // In the text layout's fixed point: 1/64 of a pixel, halves away from zero.
            const qreal bearing =
                ink > start ? std::min<qreal>(0, metrics.rightBearing(piece.at(ink - 1))) : 0;
            paragraph.overhangs.append(-std::round(bearing * 64) / 64);
            start = next;
        }
        m_paragraphs.append(paragraph);
    }
}

bool PlainTextSize::handles(const QString& text, const QFont& font) {
    if (text.isEmpty())
        return false;
    const QFontMetrics metrics(font);
    for (const char32_t c : text.toUcs4()) {
        if (c == u'\n')
            continue;
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Separator_Paragraph)
            return false;
        // A character from a fallback font may make its line taller than the document has it.
        if (!metrics.inFontUcs4(c))
            return false;
    }
    return true;
}

std::optional<qreal> PlainTextSize::packedHeight(const Paragraph& paragraph, qreal width) const {
    if (paragraph.laidOut)
        return std::nullopt;
    // As the text layout packs a line: pieces while the ink of the last one (and whatever its
    // last glyph reaches past it) fits, the blanks after it hanging over the edge; a line holds
    // at least one piece with ink. A piece wider than the line is left to the layout too.
    int lines = 1;
    qsizetype first = 0;
    bool inked = false;
    for (qsizetype k = 0; k < paragraph.starts.size(); ++k) {
        const qreal needed = paragraph.inkEnds.at(k) - paragraph.starts.at(first) + paragraph.overhangs.at(k);
        if (std::abs(needed - width) <= kDoubtPx)
            return std::nullopt;
        if (needed > width) {
            if (!inked)
                return std::nullopt;
            ++lines;
            first = k;
            if (paragraph.inkEnds.at(k) - paragraph.starts.at(k) + paragraph.overhangs.at(k) >=
                width - kDoubtPx)
                return std::nullopt;
        }
        inked = inked || paragraph.inkEnds.at(k) != paragraph.starts.at(k);
    }
    return lines * paragraph.lineHeight;
}

PlainTextSize::Lines PlainTextSize::laidOut(const Paragraph& paragraph, qreal width) const {
    Lines lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    QTextLayout layout(paragraph.text, m_font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.height += line.height();
        lines.widest = std::max(lines.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return lines;
}

PlainTextSize::Lines PlainTextSize::lines(qreal width, bool packing) const {
    Lines all;
    for (const Paragraph& paragraph : m_paragraphs) {
        // Packed lines are never wider than the width.
        const std::optional<qreal> height = packing ? packedHeight(paragraph, width) : std::nullopt;
        const Lines these = height ? Lines{*height, 0} : laidOut(paragraph, width);
        all.height += these.height;
        all.widest = std::max(all.widest, these.widest);
    }
    return all;
}

QSizeF PlainTextSize::at(qreal width) const {
    const Lines laid = lines(width, true);
    return {std::max(width, laid.widest), laid.height};
}

QSizeF PlainTextSize::adjusted() const {
    // QTextDocument::adjustSize(), step by step: each width the document tries, and its size
    // there.
    const int most = QFontMetrics(m_font).horizontalAdvance(QLatin1Char('x')) * 80;
    QSizeF size = at(most);
    qreal last = most;
    if (size.width() != 0) {
        int width = int(std::sqrt(double(uint(5 * size.height() * size.width() / 3))));
        last = std::min(width, most);
        size = at(last);
        if (width * 3 < 5 * size.height()) {
            width = int(std::sqrt(double(uint(2 * size.height() * size.width()))));
            last = std::min(width, most);
        }
    }
    // At last the document takes the width of its widest line there: both laid out for real,
    // for a width exact to the last fraction.
    const qreal ideal = lines(last, false).widest;
    const Lines laid = lines(ideal, false);
    return {std::max(ideal, laid.widest), laid.height};
}
