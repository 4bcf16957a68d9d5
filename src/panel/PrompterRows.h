#pragma once

#include "ui/PrompterLine.h"

#include <QColor>
#include <QHash>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <vector>

// The read-along prompter's rows laid out at a width: where each line of the answer goes,
// in which colour, and which one is highlighted. The line being read is highlighted, the
// lines before it dimmed, those after it slightly softened; with no current line every line
// is in the primary text colour. Positions are in the prompter's content, top-left origin,
// left to right (PrompterLines mirrors them in a right-to-left layout).
class PrompterRows {
public:
    struct Row {
        PrompterLine line;
        // The row's box, which the highlight fills.
        QRectF frame;
        // Where the line's text is drawn, and how wide it wraps.
        QPointF textOrigin;
        qreal textWidth = 0;
        QColor foreground;
        bool highlighted = false;
    };

    // Between rows.
    static constexpr qreal rowSpacing = 4;
    // Between the wrapped lines of one row.
    static constexpr qreal lineSpacing = 3;
    // Empty room after the last row, so the last lines can still scroll up to the reading
    // position.
    static constexpr qreal trailingSpace = 160;
    // Where the current row rests in the visible area, as a fraction of both heights.
    static constexpr qreal readingPosition = 0.12;

    // The colour of line index when current is the line being read.
    static QColor foreground(int index, std::optional<int> current);

    // Lays the lines out; only lines whose text, current state, size or width changed are
    // measured again.
    void layOut(const QStringList& lines, std::optional<int> current, qreal fontSize, qreal width);

    const std::vector<Row>& rows() const { return m_rows; }
    // The content's whole height, the trailing space included.
    qreal height() const { return m_height; }
    // The scroll position that shows the row of current (the last row when current is past
    // it) at the reading position of a visible area that high; none without rows.
    std::optional<qreal> scrollTarget(int current, qreal visibleHeight) const;

private:
    qreal measuredHeight(const PrompterLine& line, qreal textWidth);

    std::vector<Row> m_rows;
    qreal m_height = 0;
    // Text heights by line and current state, for the size and width they were measured at.
    QHash<QString, qreal> m_heights[2];
    qreal m_measuredSize = 0;
    qreal m_measuredWidth = 0;
};
