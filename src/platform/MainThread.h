#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>

// Runs f(object) on the main thread, unless the object is gone by then (or there is no
// application). Safe to call from any thread: the weak pointer is only copied here, and read
// on the main thread.
template <typename T, typename F> void onMainThread(const QPointer<T>& object, F f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [object, f = std::move(f)]() {
            if (T* target = object.data())
                f(*target);
        },
        Qt::QueuedConnection);
}
