/*
 * Sorts an answer line into its kind, reduces it to the text to show, and measures or draws it.
 * The constructor does the sorting and rewriting once; fonts, colours and the indent are then
 * derived from the stored kind and size. Measuring and painting go through the same layout
 * routine, so a height asked for beforehand agrees with what is drawn at the same width and
 * spacing. Each call builds its own layout, and nothing is cached between calls.
 */
#include "ui/PrompterLine.h"

#include "model/TextNormal.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>

namespace {

const QString bulletMark = QStringLiteral("•");
constexpr int headingMaxLength = 32;

// Compiled once. \d and \s match every script's digits and blanks ("١." or a number followed
// by a no-break space), as answers in any language write them; Qt's default is ASCII only.
const QRegularExpression& leadLabelPattern() {
    // Group 1 is the label with its punctuation but without the blanks after it. Those blanks are
    // required, so "3.5 million" has no label while "3. Five" has "3.".
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2}[.)]|[A-Z][A-Za-z0-9 '\u2019&/-]{0,24}:)\\s+"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Counts what a reader sees as characters, so a letter with combining marks or an emoji of several
// code units counts once. An empty text gives 0.
int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isBullet(const QString& trimmed) {
    return trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(bulletMark + QLatin1Char(' '));
}

} // namespace

// The bullet test comes first, so "- Result:" is a bullet and not a heading. The heading limit
// counts the final colon, and "Time: 10:" stays plain because of its inner colon.
PrompterLineKind prompterLineKind(const QString& line) {
    const QString trimmed = trimSpaces(line);
    if (isBullet(trimmed))
        return PrompterLineKind::bullet;
    if (trimmed.endsWith(QLatin1Char(':')) && characterCount(trimmed) <= headingMaxLength &&
        !trimmed.chopped(1).contains(QLatin1Char(':')))
        return PrompterLineKind::heading;
    return PrompterLineKind::plain;
}

// Matches the line untrimmed, so a leading blank means no label. "2.   Use data" becomes "2. Use
// data" with a bold length of 2, counted in UTF-16 units as the text layout counts its format
// ranges.
LeadLabelText leadLabelText(const QString& line) {
    const QRegularExpressionMatch match = leadLabelPattern().match(line);
    if (!match.hasMatch())
        return {line, 0};
    const QString label = match.captured(1);
    const QString rest = trimSpaces(line.mid(match.capturedEnd(1)));
    return {label + QLatin1Char(' ') + rest, int(label.size())};
}

PrompterLine prompterLineView(const QString& line, bool isCurrent, qreal fontSize) {
    return PrompterLine(line, isCurrent, fontSize);
}

PrompterLine::PrompterLine(const QString& line, bool isCurrent, qreal fontSize)
    : m_kind(prompterLineKind(line))
    , m_current(isCurrent)
    , m_fontSize(fontSize) {
    switch (m_kind) {
    case PrompterLineKind::heading:
        m_text = trimSpaces(line).chopped(1).toUpper();
        break;
    case PrompterLineKind::bullet:
        // Both markers, "- " and "• ", are two code units long, so one offset serves for either.
        m_text = trimSpaces(line).mid(2);
        break;
    case PrompterLineKind::plain: {
        const LeadLabelText styled = leadLabelText(line);
        m_text = styled.text;
        m_boldLength = styled.boldLength;
        break;
    }
    }
}

QFont PrompterLine::font() const {
    if (m_kind == PrompterLineKind::heading)
        return AppStyle::font(0.8 * m_fontSize, QFont::Bold, 0.6);
    return AppStyle::font(m_fontSize, m_current ? QFont::Medium : QFont::Normal);
}

QFont PrompterLine::markFont() const {
    return AppStyle::font(m_fontSize, QFont::Bold);
}

std::optional<QColor> PrompterLine::colour() const {
    if (m_kind == PrompterLineKind::heading)
        return Palette::accentSoft();
    return std::nullopt;
}

qreal PrompterLine::textIndent() const {
    if (m_kind != PrompterLineKind::bullet)
        return 0;
    const qreal markWidth = QFontMetricsF(markFont()).horizontalAdvance(bulletMark);
    return 0.2 * m_fontSize + markWidth + 0.45 * m_fontSize;
}

// Fills the caller's layout, which can then be drawn or queried, and leaves the indent to the
// caller: the lines start at x = 0.
qreal PrompterLine::layOut(QTextLayout& layout, qreal width, qreal lineSpacing,
                           Qt::LayoutDirection direction) const {
    layout.setText(m_text);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeading);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    if (m_boldLength > 0) {
        QTextLayout::FormatRange bold;
        bold.start = 0;
        bold.length = m_boldLength;
        bold.format.setFontWeight(QFont::Bold);
        layout.setFormats({bold});
    }
    // A width smaller than the indent still leaves a column of one pixel rather than a negative
    // one.
    const qreal column = std::max<qreal>(1, width - textIndent());
    qreal y = 0;
    bool first = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (!first)
            y += lineSpacing;
        first = false;
        line.setLineWidth(column);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

qreal PrompterLine::heightForWidth(qreal width, qreal lineSpacing) const {
    QTextLayout layout;
    return layOut(layout, width, lineSpacing, Qt::LeftToRight);
}

// A width of a million pixels stands for no wrapping. The widest line is taken because a line
// separator in the text breaks it even then. Rounding up keeps a caller that converts to int from
// losing a fraction and wrapping the last word.
qreal PrompterLine::naturalWidth() const {
    QTextLayout layout;
    layOut(layout, 1e6, 0, Qt::LeftToRight);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return std::ceil(width + textIndent());
}

void PrompterLine::paint(QPainter& painter, const QPointF& topLeft, qreal width, const QColor& foreground,
                         qreal lineSpacing, Qt::LayoutDirection direction, const QRectF& wholeLinesIn) const {
    QTextLayout layout;
    layOut(layout, width, lineSpacing, direction);
    const bool rightToLeft = direction == Qt::RightToLeft;
    const qreal indent = textIndent();
    // Right to left, the text column starts at the left edge and the indent is left free on the
    // right for the mark.
    const QPointF origin(topLeft.x() + (rightToLeft ? 0 : indent), topLeft.y());
    // Half a pixel of slack: line boxes sit on fractional positions.
    const auto whole = [&](int index) {
        if (!wholeLinesIn.isValid())
            return true;
        const QTextLine line = layout.lineAt(index);
        const qreal top = origin.y() + line.y();
        return top >= wholeLinesIn.top() - 0.5 && top + line.height() <= wholeLinesIn.bottom() + 0.5;
    };
    painter.save();
    painter.setPen(colour().value_or(foreground));
    if (!wholeLinesIn.isValid()) {
        layout.draw(&painter, origin);
    } else {
        for (int i = 0; i < layout.lineCount(); ++i)
            if (whole(i))
                layout.lineAt(i).draw(&painter, origin);
    }
    // The mark belongs to the first wrapped line and is left out with it, so it never stands alone
    // at a clipped edge.
    if (m_kind == PrompterLineKind::bullet && layout.lineCount() > 0 && whole(0)) {
        const QFont mark = markFont();
        const qreal markWidth = QFontMetricsF(mark).horizontalAdvance(bulletMark);
        // drawText places text by its baseline; the first line's ascent puts the mark on the same
        // baseline as the text.
        const qreal baseline = topLeft.y() + layout.lineAt(0).ascent();
        const qreal lead = 0.2 * m_fontSize;
        // Right to left, with width 300, size 20 and a mark 8 wide, the mark starts at 288 and the
        // text column ends at 279, the same gap of 9 as on the other side.
        const qreal x = rightToLeft ? topLeft.x() + width - lead - markWidth : topLeft.x() + lead;
        painter.setFont(mark);
        painter.setPen(Palette::accent());
        painter.drawText(QPointF(x, baseline), bulletMark);
    }
    painter.restore();
}

int prompterTextSize(SessionSetup::TextSize size) {
    switch (size) {
    case SessionSetup::TextSize::small:
        return 16;
    case SessionSetup::TextSize::medium:
        return 19;
    case SessionSetup::TextSize::large:
        return 23;
    }
    // Reached only by a value outside the three enumerators, which gets the medium size.
    return 19;
}
