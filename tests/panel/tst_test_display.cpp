#include "TestEnv.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Tests that need a real window get one on the private X server of scripts/test; this
// checks that such a window is really drawn where the screen shows it.
class TestTestDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void realWindowIsDrawnOnTheTestScreen() {
        if (!TestEnv::hasTestDisplay())
            QSKIP("needs the private X server of scripts/test (KESTROVA_TEST_DISPLAY unset)");
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1280, 800));

        QWidget window;
        window.setWindowTitle(QStringLiteral("Kestrova"));
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(200, 30, 40));
        window.setPalette(palette);
        window.setGeometry(100, 120, 240, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QPoint centre = window.mapToGlobal(window.rect().center());
        QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(centre),
                     QColor(200, 30, 40));
    }
};

KESTROVA_TEST_MAIN_WITH_DISPLAY(TestTestDisplay)
#include "tst_test_display.moc"
