#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals by which a desktop or a terminal asks a program to end (SIGTERM,
// SIGINT, SIGHUP) into quitRequested() on the main thread, where the program can finish
// its work before it ends. A signal handler may do almost nothing, so the handler only
// writes a byte into a socket pair whose other end the main loop watches.
//
// One instance at a time; while it lives it owns the three signals' dispositions, and
// gives back the earlier ones when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    // signal: the number of the signal that arrived.
    void quitRequested(int signal);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
