#pragma once

#include "ui/PrompterLine.h"

#include <QWidget>

// One answer line as a widget (the wizard's style samples, the debrief): the line drawn by
// PrompterLine, wrapped to the widget's width, its height following its width. Lists that
// change often (the live prompter) paint PrompterLine in a delegate instead.
class PrompterLineWidget : public QWidget {
    Q_OBJECT
public:
    explicit PrompterLineWidget(const QString& line = {}, bool isCurrent = false, qreal fontSize = 13,
                                QWidget* parent = nullptr);

    // Changes the line in place.
    void setLine(const QString& line, bool isCurrent, qreal fontSize);
    const PrompterLine& line() const { return m_line; }
    // The colour of what has no colour of its own; Palette::text by default.
    void setForeground(const QColor& colour);
    // Extra space between wrapped lines.
    void setLineSpacing(qreal spacing);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PrompterLine m_line;
    QColor m_foreground;
    qreal m_lineSpacing = 0;
};
