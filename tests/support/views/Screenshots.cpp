/*
 * Keeps window-building functions by name and renders them one after another into PNG files. Each
 * state gets its own fixture, and its window is shown, left to settle, photographed with its
 * overlays and taken down before the next begins. A state fails by throwing, which ends that state
 * alone.
 */
#include "Screenshots.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <stdexcept>

namespace Screenshots {

namespace {

QMap<QString, State>& registry() {
    // Made on first use, because states register from static initializers in other files, whose
    // order isn't fixed. The map's sorted keys also set the order of rendering.
    static QMap<QString, State> states;
    return states;
}

// Whether widget belongs to window across window boundaries (a popup of a button in it, a
// sheet over it).
bool belongsTo(const QWidget* widget, const QWidget* window) {
    // Starts at the parent, so a window doesn't belong to itself.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (up == window)
            return true;
    return false;
}

void settle() {
    // Several rounds, as handling one event can post others.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

bool add(const QString& name, State state) {
    // A second state under the same name replaces the first.
    registry().insert(name, std::move(state));
    return true;
}

QStringList names() {
    return registry().keys();
}

void waitUntil(const std::function<bool()>& ready, int timeoutMs) {
    if (!QTest::qWaitFor(ready, timeoutMs))
        throw std::runtime_error("the state was not reached in time");
}

QImage photograph(QWidget* window) {
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QList<QWidget*> overlays;
    QRect canvas(QPoint(0, 0), window->size());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !belongsTo(top, window))
            continue;
        overlays << top;
        // Grows to the left and upwards too: a 200x100 popup at (-20, 280) on a 400x300 window
        // gives a 420x380 canvas starting at (-20, 0). The translate below moves that corner to
        // the image's origin.
        canvas |= QRect(top->mapToGlobal(QPoint(0, 0)) - origin, top->size());
    }
    const qreal ratio = window->devicePixelRatioF();
    // Sized in device pixels, while painting stays in the window's own units through the ratio set
    // next.
    QImage image(canvas.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-canvas.topLeft());
    painter.drawPixmap(QPoint(0, 0), window->grab());
    for (QWidget* top : overlays) {
        const QRect place(top->mapToGlobal(QPoint(0, 0)) - origin, top->size());
        // A window manager frames a modal dialog and the window under it looks blocked: a
        // dimmed window and an outline stand in for both. A sheet draws its own outline.
        if (top->isModal() || top->windowModality() != Qt::NonModal) {
            painter.fillRect(QRect(QPoint(0, 0), window->size()), QColor(0, 0, 0, 90));
            painter.setPen(Palette::border());
            if (!top->windowFlags().testFlag(Qt::FramelessWindowHint))
                painter.drawRect(place.adjusted(-1, -1, 0, 0));
        }
        QPixmap shot = top->grab();
        // A masked window (rounded corners) shows only its mask.
        if (!top->mask().isEmpty()) {
            QPixmap clipped(shot.size());
            // Set before painting, so that the mask, in the widget's units, fits the pixmap.
            clipped.setDevicePixelRatio(shot.devicePixelRatio());
            clipped.fill(Qt::transparent);
            QPainter clip(&clipped);
            clip.setClipRegion(top->mask());
            clip.drawPixmap(0, 0, shot);
            // The painter must let go of the pixmap before it is copied.
            clip.end();
            shot = clipped;
        }
        painter.drawPixmap(place.topLeft(), shot);
    }
    return image;
}

QStringList renderAll(const QString& dir, const QString& filter) {
    QStringList failed;
    QDir().mkpath(dir);
    for (auto it = registry().cbegin(); it != registry().cend(); ++it) {
        const QString& name = it.key();
        if (!filter.isEmpty() && !name.contains(filter))
            continue;
        const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
        try {
            // Declared before the window, so that when something throws the window is destroyed
            // first, while the objects it was built from still exist.
            ViewFixture fx;
            std::unique_ptr<QWidget> window = it.value()(fx);
            if (!window)
                throw std::runtime_error("the state made no window");
            if (!window->isVisible())
                window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                throw std::runtime_error("the window was never exposed");
            settle();
            if (!photograph(window.get()).save(file))
                throw std::runtime_error("the picture could not be written");
            std::printf("%s\n", qPrintable(file));
            // Popups and sheets go first, as a user would close them.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != window.get() && top->isVisible() && belongsTo(top, window.get()))
                    top->close();
            // Destroyed and settled here, so that events left over are handled while the fixture
            // is still alive.
            window.reset();
            settle();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), error.what());
            failed << name;
        }
    }
    return failed;
}

} // namespace Screenshots
