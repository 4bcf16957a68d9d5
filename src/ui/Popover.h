#pragma once

#include <QPointer>
#include <QWidget>

// A small window anchored to a control: placed under it (or above), centred on it and kept on
// its screen, closed by a click outside it, by Escape, and when the anchor hides (its window
// closes or is minimised), so it is never left on screen without its anchor. It belongs to the
// anchor and is deleted with it.
//
// Give it a layout with its content; the layout's margins are its padding. It is drawn on
// Palette::surface with a Palette::border outline and rounded corners.
//
//   auto* popover = new Popover(optionsButton);
//   auto* column = new QVBoxLayout(popover);
//   column->setContentsMargins(14, 14, 14, 14);
//   …
//   connect(popover, &Popover::closed, this, [this] { setOptionsShown(false); });
//   popover->open();
//
// A click on the anchor while the popover is open only closes it; the click does not reach the
// anchor, so a button that toggles its popover does not open it again at once.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class Placement { below, above };

    explicit Popover(QWidget* anchor, Placement placement = Placement::below);

    // Places and shows it; does nothing while it is open or the anchor is not visible.
    void open();
    bool isOpen() const { return isVisible(); }
    QWidget* anchor() const { return m_anchor; }

Q_SIGNALS:
    // It went away, whatever closed it.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPoint placement() const;

    QPointer<QWidget> m_anchor;
    Placement m_placement;
    bool m_masked = false;
};
