#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class PlainButton;

// A segmented control: one segment per title, exactly one chosen, the chosen one filled with
// the accent. It shows a value that lives elsewhere: setCurrentIndex shows it without a
// signal, and activated reports the user's choice (a click on another segment, or the arrow
// keys while it has the focus), which the view writes to its value.
//
// By default it keeps its natural width; give it an expanding size policy to share a row's
// width among its segments.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    enum class ControlSize { regular, small };

    explicit SegmentedPicker(const QStringList& titles = {}, QWidget* parent = nullptr);

    void setTitles(const QStringList& titles);
    QStringList titles() const { return m_titles; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Regular: 24 high, 12 px text; small: 20 high, 11 px and a little less padding.
    void setControlSize(ControlSize size);
    // The segment's button (found by its title as accessible name too).
    PlainButton* segment(int index) const;

    // Segments of equal width with the widest title and its padding; less padding, down to a
    // little, where the row has no more room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    void restyle();

    QStringList m_titles;
    QList<PlainButton*> m_segments;
    int m_current = 0;
    int m_segmentWidth = 0;
    ControlSize m_size = ControlSize::regular;
};
