#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// A small level meter: a label, then a 34 by 4 track of Palette::surface with a capsule of the
// tint over it, as wide as the level (0 to 1) of the track, never narrower than a 3 px stub so
// a silent source still shows a meter. Each change of the level slides the fill linearly over
// 0.08 s.
class MiniMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal trackWidth = 34;
    static constexpr qreal trackHeight = 4;
    static constexpr qreal minimumFill = 3;

    MiniMeter(const QString& label, const QColor& tint, QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const { return m_level; }
    // The fill's width for a level, once the slide has ended.
    static qreal fillWidth(float level);
    // The fill's width as drawn now, during a slide too.
    qreal shownFillWidth() const { return m_shownFill; }
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF trackRect() const;

    QString m_label;
    QColor m_tint;
    float m_level = 0;
    qreal m_shownFill = minimumFill;
    QVariantAnimation* m_slide;
};
