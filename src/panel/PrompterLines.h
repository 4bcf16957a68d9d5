#pragma once

#include "panel/PrompterRows.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <optional>

class QVariantAnimation;

// The read-along prompter: an answer's lines in a scrolling list, the line being read
// highlighted. When the line being read moves on, the list glides (0.35 s) so that line rests
// just below the top edge; the list stays where it is when nothing is being read. A wrapped
// line that the top or bottom edge would cut through is left out until it shows whole.
//
// The rows are painted, not widgets, so an answer that grows word by word costs one layout of
// its changed line and a repaint.
class PrompterLines : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PrompterLines(QWidget* parent = nullptr);

    // The lines, the one being read (none: nothing highlighted) and the base font size.
    void setLines(const QStringList& lines, std::optional<int> current, qreal fontSize);
    QStringList lines() const { return m_lines; }
    std::optional<int> current() const { return m_current; }
    qreal fontSize() const { return m_fontSize; }
    // Opacity of the whole list (an answer being replaced is faded).
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

    const PrompterRows& rows() const { return m_rows; }

    // About three lines at the font size: what the list asks of a layout. It takes any height
    // more that it is given, and scrolls its lines within what it has.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void glideTo(int current);
    void copyAnswer() const;

    QStringList m_lines;
    std::optional<int> m_current;
    qreal m_fontSize = 19;
    qreal m_opacity = 1;
    bool m_hasLines = false;
    PrompterRows m_rows;
    QVariantAnimation* m_glide;
};
