// The fixed colours and the direction of the accent gradient, as a user sees them on a button.
#include "ViewTest.h"
#include "ui/FillButton.h"
#include "ui/Palette.h"

#include <QImage>

// Pins each palette colour to its 8-bit channels, then draws a real button and reads pixels near
// its two edges to see which end of the gradient lies where. Both tests are data-driven: a
// function ending in _data fills a table, and its partner runs once per row. A column's name and
// type must match the QFETCH that reads it, or the row fails at run time.
class TestPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ViewTest::failOnUnexpectedWarnings(); }

    void channelsAreExact_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("backgroundDeep") << Palette::backgroundDeep() << 10 << 14 << 31;
        QTest::newRow("background") << Palette::background() << 17 << 22 << 41;
        QTest::newRow("surface") << Palette::surface() << 26 << 32 << 56;
        QTest::newRow("border") << Palette::border() << 42 << 49 << 82;
        QTest::newRow("accent") << Palette::accent() << 79 << 107 << 255;
        QTest::newRow("accentSoft") << Palette::accentSoft() << 157 << 184 << 255;
        QTest::newRow("violet") << Palette::violet() << 163 << 91 << 255;
        QTest::newRow("white") << Palette::white() << 255 << 255 << 255;
        QTest::newRow("text") << Palette::text() << 243 << 245 << 251;
        QTest::newRow("textSecondary") << Palette::textSecondary() << 160 << 168 << 192;
        QTest::newRow("amber") << Palette::amber() << 252 << 211 << 77;
        QTest::newRow("rose") << Palette::rose() << 252 << 165 << 165;
        QTest::newRow("roseDeep") << Palette::roseDeep() << 59 << 29 << 42;
        QTest::newRow("gradient leading") << Palette::accentGradientLeading() << 59 << 91 << 255;
        QTest::newRow("gradient trailing") << Palette::accentGradientTrailing() << 139 << 69 << 247;
        QTest::newRow("strong rating") << strengthGreen() << 52 << 211 << 153;
    }
    void channelsAreExact() {
        QFETCH(QColor, colour);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        // QColor equality also compares the colour model, so a colour built as HSV would fail here
        // even if it looked the same.
        QCOMPARE(colour.convertTo(QColor::Rgb), colour);
        // Each component is exactly the channel over 255: 16-bit channels of c × 257.
        const QRgba64 exact = colour.rgba64();
        // The 16-bit channels show rounding that 8 bits would hide: a red of 79 must be exactly 79
        // × 257 = 20303.
        QCOMPARE(exact.red(), quint16(red * 257));
        QCOMPARE(exact.green(), quint16(green * 257));
        QCOMPARE(exact.blue(), quint16(blue * 257));
        QCOMPARE(exact.alpha(), quint16(65535));
    }

    // The gradient runs from the leading to the trailing edge, so it turns round with the
    // layout: on a primary button #3B5BFF is at the left in left-to-right and at the right in
    // right-to-left.
    void gradientFollowsLayoutDirection_data() {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        QTest::newRow("left to right")
            << Qt::LeftToRight << Palette::accentGradientLeading() << Palette::accentGradientTrailing();
        QTest::newRow("right to left")
            << Qt::RightToLeft << Palette::accentGradientTrailing() << Palette::accentGradientLeading();
    }
    void gradientFollowsLayoutDirection() {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        FillButton button(QString(), FillButton::Variant::primary);
        button.setLayoutDirection(direction);
        button.resize(200, 34);
        const QImage image = button.grab().toImage();
        // Positions come from the image, not from 200 × 34, because a grab is larger on a
        // high-density screen: at a ratio of 2 it is 400 × 68.
        const int y = image.height() / 2;
        // One pixel in, the gradient has already moved a little. Red goes from 59 to 139 over 200
        // pixels, about 0.4 a pixel, so a tolerance of 3 absorbs that and still tells the two ends
        // apart.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        const QColor leftEdge = image.pixelColor(1, y);
        const QColor rightEdge = image.pixelColor(image.width() - 2, y);
        QVERIFY2(near(leftEdge, left), qPrintable(leftEdge.name()));
        QVERIFY2(near(rightEdge, right), qPrintable(rightEdge.name()));

        // The pixels allow a tolerance; the gradient itself is checked exactly. Its stops keep
        // their order in both directions, and only the start and final points change sides.
        const QLinearGradient gradient = Palette::accentGradient(QRectF(0, 0, 200, 34), direction);
        QCOMPARE(gradient.stops().first(), qMakePair(0.0, Palette::accentGradientLeading()));
        QCOMPARE(gradient.stops().last(), qMakePair(1.0, Palette::accentGradientTrailing()));
        QCOMPARE(gradient.start().x() < gradient.finalStop().x(), direction == Qt::LeftToRight);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file.
KESTROVA_VIEW_TEST_MAIN(TestPalette)
#include "tst_palette.moc"
