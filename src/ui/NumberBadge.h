#pragma once

#include <QColor>
#include <QLabel>

// A number on a filled circle, white on the accent: a question's place in a list. Drawn by
// itself rather than through a style sheet, which sends a widget through the style sheet
// engine: a long review has one on every card.
class NumberBadge : public QLabel {
    Q_OBJECT
public:
    static constexpr int diameter = 22;

    explicit NumberBadge(QWidget* parent = nullptr);

    void setNumber(int number);

protected:
    void paintEvent(QPaintEvent* event) override;
};
