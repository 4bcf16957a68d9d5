#pragma once

#include <QPixmap>
#include <QWidget>

class QSvgRenderer;

// The application's square logo, drawn from our own SVG at any size: scaled to fill a square
// fitted into the widget and clipped to a rounded square whose corner radius is 0.225 of its
// side (4.5 px at 20 px). The panel header shows it at 20 px, the home window at 44, the
// sign-in card at 52.
class LogoMark : public QWidget {
    Q_OBJECT
public:
    explicit LogoMark(int side = 20, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The logo as a square image of side logical pixels (window icons, screenshots).
    static QPixmap pixmap(int side, qreal devicePixelRatio = 1.0);
    // Draws the logo into the square of rect that is centred in it.
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QSvgRenderer& renderer();

    int m_side;
};
