#pragma once

#include "ui/PlainTextSize.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <array>
#include <optional>
#include <utility>

// A label for texts that come from outside (answers, questions, transcript, names, server
// messages): always plain text, so markup shows as written, wrapped at word boundaries (and
// inside a word too long for a line, which never widens the label), in a font and colour of
// the kit, and cut to at most maxLines lines with an ellipsis.
//
// Set its text with TextLabel::setText (not through a QLabel pointer): the label keeps the
// whole text and shows the part that fits.
//
// Its sizes are those QLabel gives, found faster: a selectable label's document lays its
// whole text out again at every size asked for, and once more to restore its own width, and
// one pass of a window's layouts asks a label for its height at half a dozen widths. The
// sizes are kept until the text, font or frame changes, and where PlainTextSize can stand in
// for the document, it does.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);
    TextLabel(const QString& text, qreal px, QFont::Weight weight, const QColor& colour,
              QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setLabelFont(qreal px, QFont::Weight weight = QFont::Normal);
    void setColour(const QColor& colour);
    // At most this many lines (0: no limit); one line does not wrap.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // Lets the user select and copy the text with the mouse.
    void setSelectable(bool selectable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Copying a selection gives the text as it is, without the label's break opportunities,
    // and with plain hyphens for non-breaking ones (a package name copied into a terminal).
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refit();
    void copySelection();
    QString fitted(int width) const;

    // Everything QLabel's sizes depend on, besides the width asked for.
    struct Shape {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        int frameWidth = 0;
        QSize minimumSize;
        int maximumWidth = 0;
        Qt::TextInteractionFlags interaction;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const;
    // Drops the sizes kept when the shape they were found for has changed.
    void followShape() const;
    // QLabel's size at a width (-1: the size it prefers) through PlainTextSize.
    QSize plainSize(int width) const;
    // Whether PlainTextSize finds the sizes; if so, the hints are in m_hints.
    bool plainHints() const;

    QString m_text;
    int m_maxLines = 0;

    mutable std::optional<Shape> m_sizesOf;
    // Whether PlainTextSize finds the sizes for m_sizesOf; made when first asked.
    mutable bool m_plain = false;
    mutable std::optional<PlainTextSize> m_plainSize;
    // The size hint and minimum size hint PlainTextSize found.
    mutable std::optional<std::pair<QSize, QSize>> m_hints;
    // Heights by width, the most recent first; INT_MIN marks an unused place.
    mutable std::array<std::pair<int, int>, 8> m_heights;
};
