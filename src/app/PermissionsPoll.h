#pragma once

#include "audio/Permissions.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QList>
#include <QObject>
#include <optional>

class SessionPlatform;

// What the permissions sheet shows and does, without pixels: which kinds are granted now,
// kept current by asking the machine once a second (one missing() call a poll, on the
// injectable clock), and the one request that may run at a time.
//
// A poll starts only when the last has answered, so a slow probe never piles up calls. A
// request's own refresh may overlap a poll's; whichever answers last is shown. A request
// outlives stop() and the sheet; when it ends after them it changes nothing. Main thread.
class PermissionsPoll : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 intervalMs = 1000;

    explicit PermissionsPoll(SessionPlatform& platform, QObject* parent = nullptr);
    ~PermissionsPoll() override;

    // The kinds found granted by the last answer, in the order of Permissions::allCases;
    // none before the first.
    const QList<Permissions::Kind>& granted() const { return m_granted; }
    // Whether the machine has answered once; until then nothing is known to be missing.
    bool hasAnswered() const { return m_answered; }
    bool isGranted(Permissions::Kind kind) const { return m_granted.contains(kind); }
    bool allGranted() const { return m_granted.size() == int(Permissions::allCases.size()); }
    // The kind whose request runs; while set, no other request starts.
    std::optional<Permissions::Kind> asking() const { return m_asking; }
    // Whether the last request for the kind opened a sound settings tool.
    bool settingsOpened(Permissions::Kind kind) const { return m_settingsOpened.contains(kind); }
    // Whether asking for the kind can open a settings tool on this machine; otherwise asking
    // only looks again.
    bool canOpenSettings(Permissions::Kind kind) const;

    // Asks at once, then once a second until stop().
    void start();
    void stop();
    // Asks the machine for the kind (a settings tool may open), then looks again. Does
    // nothing while a request runs.
    void allow(Permissions::Kind kind);

Q_SIGNALS:
    // granted, asking or settingsOpened changed.
    void changed();

private:
    QCoro::Task<void> poll(quint64 generation);
    QCoro::Task<void> refresh();
    QCoro::Task<void> request(Permissions::Kind kind);
    void setGranted(const QList<Permissions::Kind>& granted);

    SessionPlatform& m_platform;
    QList<Permissions::Kind> m_granted;
    bool m_answered = false;
    std::optional<Permissions::Kind> m_asking;
    QList<Permissions::Kind> m_settingsOpened;
    quint64 m_generation = 0;
    quint64 m_timer = 0;
};
