#pragma once

#include "model/SessionSetup.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;
class QTextLayout;

// One line of a suggested answer as the prompter, the wizard's style samples and the debrief
// draw it. A line is a heading, a bullet or a plain line (prompterLineKind); a plain line that
// starts with a list number or a short label ("2.", "Result:") shows it in bold
// (leadLabelText). Texts are always drawn as written, never as markup.
enum class PrompterLineKind { heading, bullet, plain };

// Bullet: the trimmed line starts with "- " or "• ". Heading: otherwise, it ends with ":", is
// at most 32 characters long and has no other ":". Plain: everything else.
PrompterLineKind prompterLineKind(const QString& line);

// A plain line with its lead label set in bold: the text to show, whose first boldLength
// characters are bold. A lead label is a list number of one or two digits with "." or ")", or
// a capital and up to 24 letters, digits, blanks, apostrophes, "&", "/" or "-" ending in ":",
// at the very start of the line and followed by a blank. The label is followed by one blank
// and the rest of the line, trimmed; a line without a label is unchanged and all regular.
struct LeadLabelText {
    QString text;
    int boldLength = 0;
    bool operator==(const LeadLabelText&) const = default;
};
LeadLabelText leadLabelText(const QString& line);

// How one line is drawn at a font size (logical pixels):
//   heading  trimmed, without its final ":", in capitals, bold at 0.8 × size, Palette::accentSoft,
//            letter spacing 0.6
//   bullet   the mark "•" bold in Palette::accent, 0.45 × size before the text, the whole
//            indented 0.2 × size; the text is the trimmed line without its marker and blank
//   plain    leadLabelText of the line
// The current line (the one being read) is medium weight, the others regular; a heading looks
// the same either way. Only the heading and the bullet mark have colours of their own; the
// text takes the foreground the caller passes.
class PrompterLine {
public:
    PrompterLine(const QString& line, bool isCurrent, qreal fontSize);

    PrompterLineKind kind() const { return m_kind; }
    // The text as shown (after the heading, bullet and lead-label rules).
    QString text() const { return m_text; }
    int boldLength() const { return m_boldLength; }
    bool isCurrent() const { return m_current; }
    qreal fontSize() const { return m_fontSize; }
    QFont font() const;
    // The heading's colour; none for the other kinds, which use the caller's foreground.
    std::optional<QColor> colour() const;

    // Height when wrapped to width, with lineSpacing pixels between wrapped lines.
    qreal heightForWidth(qreal width, qreal lineSpacing = 0) const;
    // Width of the line unwrapped.
    qreal naturalWidth() const;
    // Draws the line wrapped to width with its top-left (top-right in right-to-left) corner
    // at topLeft. With a valid wholeLinesIn, only the wrapped lines that lie wholly within
    // its top and bottom are drawn: a list that scrolls never shows half a line at its edges.
    void paint(QPainter& painter, const QPointF& topLeft, qreal width, const QColor& foreground,
               qreal lineSpacing = 0, Qt::LayoutDirection direction = Qt::LeftToRight,
               const QRectF& wholeLinesIn = QRectF()) const;

private:
    // Where the text column starts, from the leading edge.
    qreal textIndent() const;
    QFont markFont() const;
    // Lays the text out in the column width; returns the height.
    qreal layOut(QTextLayout& layout, qreal width, qreal lineSpacing, Qt::LayoutDirection direction) const;

    PrompterLineKind m_kind;
    QString m_text;
    int m_boldLength = 0;
    bool m_current;
    qreal m_fontSize;
};

// The renderer of one answer line.
PrompterLine prompterLineView(const QString& line, bool isCurrent, qreal fontSize);

// The base size of answer lines, in logical pixels, for the user's text size: 16, 19 or 23.
// The panel's answer and the wizard's sample line use the same, so the sample shows what the
// interview will look like.
int prompterTextSize(SessionSetup::TextSize size);
