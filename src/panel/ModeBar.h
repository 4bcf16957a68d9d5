#pragma once

#include <QWidget>

// The panel's mode bar: what is heard (the level meters, or a mock interview's counter and
// the "You" meter) and the tabs, centred. On one row where both fit; where they don't (a
// long counter in the default width, or the narrowest panel) the tabs go to a row of their
// own under them, so neither is ever cut.
class ModeBar : public QWidget {
    Q_OBJECT
public:
    // Between what is heard and the tabs on one row, and between the two rows.
    static constexpr int spacing = 12;
    static constexpr int rowSpacing = 8;

    // lead: the meters and the counter, laid out by a layout of its own; tabs: the tab picker.
    // Both become children of the bar.
    ModeBar(QWidget* lead, QWidget* tabs, QWidget* parent = nullptr);

    // Whether lead and tabs, at their natural widths, fit side by side in width.
    static bool fitsOneRow(int leadWidth, int tabsWidth, int width);
    // At the bar's current width.
    bool isOneRow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_lead;
    QWidget* m_tabs;
};
