#pragma once

#include <QColor>
#include <QWidget>

// A raised box: Palette::surface in a rounded rectangle (radius 8; 10 for selectable cards)
// with a 1 px outline of Palette::border, or of Palette::accent while it is selected or, with
// setHighlightsFocus, while the keyboard focus is inside it (an editor's box). Give it a
// layout for its content; the layout's margins are the card's padding.
//
// A clickable card takes clicks anywhere on it, empty areas and labels included, but not
// those of buttons inside it. It takes the keyboard focus by Tab (never by a click), and
// shows it with a ring of its own inside the outline, in Palette::accentSoft, so a focused
// card never looks selected. Space clicks it; Return and Enter click it and go on to the
// card's parents, so in a dialog they choose the card and then press the default action.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    ~Card() override;

    void setCornerRadius(qreal radius);
    // The fill; Palette::surface by default (Palette::backgroundDeep for sunken boxes).
    void setFill(const QColor& fill);
    // The outline when neither selected nor focused; an invalid colour draws none.
    void setOutline(const QColor& outline);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The accent outline's width while selected: 1 by default, 2 for option and style cards.
    void setSelectedOutlineWidth(qreal width);
    void setClickable(bool clickable);
    void setHighlightsFocus(bool highlights);

    // The focus ring of a clickable card: this far inside its edge, this wide.
    static constexpr qreal focusRingInset = 3.5;
    static constexpr qreal focusRingWidth = 1.5;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool isHighlighted() const;

    qreal m_radius = 8;
    QColor m_fill;
    QColor m_outline;
    bool m_selected = false;
    qreal m_selectedWidth = 1;
    bool m_clickable = false;
    bool m_pressed = false;
    bool m_focusHighlight = false;
    bool m_focusInside = false;
    QMetaObject::Connection m_focusWatch;
};
