#pragma once

#include <QWidget>

class QVariantAnimation;
class QWidget;

// One labelled level bar of the sound check: the title, a detail, "Working" while the level
// is above 0.08, and under them an 8 px capsule filled in the accent to the level (at least
// a 4 px stub, at most the whole track), following the level with a 0.1 s ease-out.
class LevelRow : public QWidget {
    Q_OBJECT
public:
    LevelRow(const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const { return m_level; }

    static bool isWorking(float level);
    // The fill's width on a track of trackWidth.
    static qreal fillWidth(float level, qreal trackWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_working;
    QVariantAnimation* m_animation;
    float m_level = 0;
    qreal m_shown = 0;
};
