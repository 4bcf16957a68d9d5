#pragma once

#include <QLabel>

// A one-line label that asks for the width of its whole text and, given less, shows as much
// as fits followed by "…". Plain text only. text() is the whole text.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
