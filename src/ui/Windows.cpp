#include "ui/Windows.h"

#include <QApplication>

Windows::Windows(QObject* parent)
    : QObject(parent) {}

Windows::~Windows() {
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

void Windows::registerScene(const QString& id, Factory make) {
    m_factories.insert(id, std::move(make));
}

void Windows::open(const QString& id) {
    ++m_openCounts[id];
    QPointer<QWidget>& window = m_windows[id];
    // A window already on screen (minimised included) is only brought forward: whatever
    // follows an opening, such as placing the panel, must not undo where the user put it.
    const bool wasOpen = window && window->isVisible();
    if (!window) {
        const auto factory = m_factories.constFind(id);
        if (factory != m_factories.cend() && *factory)
            window = (*factory)();
    } else if (!wasOpen && window->windowHandle()) {
        // Shown before and closed since: it comes back where it was. Without a position of
        // its own the window manager would place it anew, somewhere else.
        window->move(window->pos());
    }
    if (window && !wasOpen)
        emit aboutToOpen(id, window);
    if (window) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        if (!window->isActiveWindow())
            QApplication::alert(window);
    }
    if (!wasOpen)
        emit opened(id);
}

void Windows::dismiss(const QString& id) {
    if (QWidget* window = m_windows.value(id); window && window->isVisible())
        window->close();
    emit dismissed(id);
}

QWidget* Windows::window(const QString& id) const {
    return m_windows.value(id);
}

bool Windows::isOpen(const QString& id) const {
    const QWidget* window = m_windows.value(id);
    return window && window->isVisible();
}
