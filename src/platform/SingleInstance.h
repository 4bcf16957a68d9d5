#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user. Two processes would share the wizard's drafts and the
// session files, so every start, not only a start by a link, goes through here first:
//
//   SingleInstance instance;
//   if (instance.claim(app.arguments()) == SingleInstance::Claim::handedOver)
//       return 0;                      // the running program has the arguments now
//   QObject::connect(&instance, &SingleInstance::argumentsReceived, …);
//
// The first start listens on a local socket at a full path in the user's runtime folder
// (XDG_RUNTIME_DIR, which only the user may enter), with access for the user alone, and
// accepts only connections of processes of the same user. A socket left by a program that
// crashed is found stale and removed. A later start connects, hands its arguments over and
// ends.
//
// Main thread only. claim() blocks for at most a second when another start answers slowly.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the one instance; argumentsReceived reports later starts.
        primary,
        // Another process runs and took the arguments: this one should end.
        handedOver,
        // Neither could be done (no runtime folder, the socket could not be made): run
        // without it.
        alone,
    };

    // The largest hand-over read; anything longer is dropped.
    static constexpr qint64 maximumMessageBytes = 64 * 1024;

    // socketPath: where to listen; empty for defaultSocketPath().
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim(const QStringList& arguments);
    QString socketPath() const { return m_path; }

    // "kestrova.socket" in the user's runtime folder; empty when there is none.
    static QString defaultSocketPath();

Q_SIGNALS:
    // A later start's arguments, its program name first, as it was given them.
    void argumentsReceived(const QStringList& arguments);

private:
    bool handOver(const QStringList& arguments);
    bool listen();
    void accept();
    void read(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
};
