#pragma once

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

// The size a QTextDocument gives a plain text in one font, as a selectable, wrapping QLabel
// lays its text out. Such a label's document lays the whole text out again at every width it
// is asked for, and once more to restore its own, so a label of a few hundred characters
// spent milliseconds on its sizes, and a window's layouts ask for half a dozen widths.
//
// Here the text is shaped once, on one unbroken line per paragraph: the position of every
// break opportunity on it gives the width of any line, and lines are packed as the text
// layout packs them. A break that comes within half a pixel of deciding is left to a real
// text layout at that width, and so is a paragraph that starts with a blank, holds a line
// separator or a soft hyphen.
//
// Only for texts whose every character the font draws itself, without tabs, carriage returns
// or paragraph separators (handles()): the document lays those out in ways of its own.
class PlainTextSize {
public:
    PlainTextSize(const QString& text, const QFont& font);

    static bool handles(const QString& text, const QFont& font);

    // The document's size at a text width: the width, or its widest line where that is wider
    // (a line wider than the width is always laid out for real).
    QSizeF at(qreal width) const;
    // The document's size after QTextDocument::adjustSize(): a width that makes the text
    // about as wide as golden proportions want, then narrowed to its widest line.
    QSizeF adjusted() const;

private:
    // One paragraph on one unbroken line: where each piece between break opportunities
    // starts, where its ink ends (before its blanks), and how far its last glyph reaches past
    // its advance.
    struct Paragraph {
        QString text;
        qreal lineHeight = 0;
        QList<qreal> starts;
        QList<qreal> inkEnds;
        QList<qreal> overhangs;
        // Laid out for real at every width.
        bool laidOut = false;
    };
    struct Lines {
        qreal height = 0;
        qreal widest = 0;
    };
    // The paragraph's height at a width, from the positions of its pieces; nothing when a text
    // layout must decide.
    std::optional<qreal> packedHeight(const Paragraph& paragraph, qreal width) const;
    Lines laidOut(const Paragraph& paragraph, qreal width) const;
    // Every paragraph at a width, packed where that can be done (packing: the widest line is
    // then not known beyond not being wider than the width) and otherwise laid out.
    Lines lines(qreal width, bool packing) const;

    QFont m_font;
    QList<Paragraph> m_paragraphs;
};
