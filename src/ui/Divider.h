#pragma once

#include <QWidget>

// A 1 px line in Palette::border between parts of a window: horizontal (a full-width rule)
// or vertical.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
