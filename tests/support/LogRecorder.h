#pragma once

#include <QString>
#include <QStringList>

// Keeps the lines written by klog while it exists (one recorder at a time). Lines may come
// from any thread; they are kept under a lock.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QStringList lines() const;
    // Lines that contain the text.
    QStringList matching(const QString& text) const;
    // Whether a line contains the text.
    bool contains(const QString& text) const;
    // Lines that begin with the text after klog's "[Kestrova] ".
    QStringList startingWith(const QString& text) const;
    // The lines so far, which are then forgotten.
    QStringList take();
    void clear();
};
