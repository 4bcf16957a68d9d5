#pragma once

#include <QString>
#include <QStringList>

// Keeps the lines written by klog while it exists (one recorder at a time).
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QStringList lines() const;
    // Lines that contain the text.
    QStringList matching(const QString& text) const;
    void clear();
};
