#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the main thread stalls: a timer that should tick every few milliseconds
// notes the longest gap between two ticks while the meter runs. A freeze of the event loop
// is that gap.
class StallMeter : public QObject {
    Q_OBJECT
public:
    explicit StallMeter(QObject* parent = nullptr);

    // Starts over: the longest gap counts from now.
    void start();
    // The longest gap so far, in milliseconds, including the one still open.
    qint64 longestMs() const;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};
