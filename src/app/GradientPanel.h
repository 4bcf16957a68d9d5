#pragma once

#include <QColor>
#include <QWidget>

// A rounded panel filled with a diagonal gradient, from the top leading corner to the
// bottom trailing one, and outlined 1 px: the debrief's verdict. Give it a layout; its
// margins are the padding.
class GradientPanel : public QWidget {
    Q_OBJECT
public:
    GradientPanel(const QColor& from, const QColor& to, const QColor& outline, qreal radius,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_from;
    QColor m_to;
    QColor m_outline;
    qreal m_radius;
};
