#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate progress spinner (an arc that turns), in Palette::textSecondary.
// It turns only while it is visible.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size = 12, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_angle = 0;
    QTimer* m_timer;
};
