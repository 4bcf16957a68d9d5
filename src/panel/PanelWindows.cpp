#include "panel/PanelWindows.h"

#include "engine/SessionModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <optional>

namespace {
const QString panelMoveName = QStringLiteral("panelMove");

// Where the window's frame goes under the camera on its screen (the primary screen when it has
// none); none without a screen. move() places the frame, title bar included, as
// frameGeometry() measures it.
std::optional<QPoint> underCamera(const QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return panelPositionUnderCamera(screen->availableGeometry(), window->frameGeometry().size());
}
} // namespace

QList<QWidget*> panelWindows() {
    // QApplication::topLevelWidgets() comes in hash order; the window list has an order.
    QHash<const QWindow*, QWidget*> widgetOf;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (const QWindow* handle = widget->windowHandle())
            widgetOf.insert(handle, widget);

    QList<QWidget*> result;
    const QWindowList handles = QGuiApplication::topLevelWindows();
    for (const QWindow* handle : handles) {
        // A widget shown at least once has its window; one never shown is not visible.
        QWidget* window = widgetOf.value(handle);
        if (!window || !window->isVisible() || window->isMinimized())
            continue;
        if (!window->isWindow() || window->windowType() != Qt::Window)
            continue;
        if (window->windowTitle() != panelWindowTitle)
            continue;
        result.append(window);
    }
    return result;
}

QPoint panelPositionUnderCamera(const QRect& available, const QSize& frameSize) {
    // In doubles first, so that an odd width of either rounds once, and down.
    const double centre = available.x() + available.width() / 2.0;
    const double x = std::floor(centre - frameSize.width() / 2.0);
    return QPoint(int(x), available.top());
}

void placeUnderCamera(QWidget* window) {
    if (const std::optional<QPoint> target = underCamera(window)) {
        stopPanelMove(window);
        window->move(*target);
    }
}

void movePanelUnderCamera() {
    const QList<QWidget*> windows = panelWindows();
    if (windows.isEmpty())
        return;
    QWidget* window = windows.first();
    const std::optional<QPoint> found = underCamera(window);
    if (!found)
        return;
    const QPoint target = *found;
    stopPanelMove(window);
    if (!animatesPanelMove(QGuiApplication::platformName(), QGuiApplication::mouseButtons()) ||
        window->pos() == target) {
        window->move(target);
        return;
    }
    auto* glide = new QPropertyAnimation(window, "pos", window);
    glide->setObjectName(panelMoveName);
    glide->setDuration(panelMoveMs);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setStartValue(window->pos());
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool animatesPanelMove(const QString& platformName, Qt::MouseButtons buttons) {
    return platformName == QLatin1String("xcb") && buttons == Qt::NoButton;
}

void stopPanelMove(QWidget* window) {
    if (!window)
        return;
    // Stopped, it deletes itself (later); the window stays where the last step put it.
    const auto glides = window->findChildren<QPropertyAnimation*>(panelMoveName, Qt::FindDirectChildrenOnly);
    for (QPropertyAnimation* glide : glides)
        glide->stop();
}

void setWindowKeptOnTop(QWidget* window, bool onTop) {
    if (!window || !window->isWindow())
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // The widget's own record, so that a native window made again later keeps the level;
    // overrideWindowFlags tells the window system nothing and hides nothing.
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void applyKeepOnTop(const SessionModel& model) {
    const QList<QWidget*> windows = panelWindows();
    for (QWidget* window : windows)
        setWindowKeptOnTop(window, model.keepOnTop());
}

void followKeepOnTop(SessionModel& model) {
    QObject::connect(&model, &SessionModel::keepOnTopChanged, &model, [&model] { applyKeepOnTop(model); });
}
