#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A sound server of a test's own, beside the one the test run provides: it can be emptied,
// stopped or killed without disturbing other tests. use() points PULSE_SERVER at it until
// the object is destroyed.
class PulseTestServer {
public:
    // Each entry is one module with its arguments, loaded at start.
    explicit PulseTestServer(QStringList modules = {QStringLiteral("module-null-sink sink_name=speakers")});
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // Starts the server and waits until it answers; false (with errorString) otherwise.
    bool start();
    QString errorString() const { return m_error; }
    // "unix:" and the socket path.
    QString address() const;
    // Runs pactl against this server; true when it succeeds.
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr) const;
    // Loads a module ("module-null-sink sink_name=headphones"); its index, or -1.
    int loadModule(const QString& module) const;
    bool unloadModule(int index) const;
    // The indexes of the server's clients that this process connected, in the server's order.
    QList<int> clientsOfThisProcess() const;
    void use();

    // Asks the server to leave, as a user would.
    void exitServer();
    // Kills it without warning.
    void kill();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // An address where no server answers.
    static QString deadAddress();
    // The modules of the run's own server: a "speakers" sink whose monitor is the call, and
    // a "virtmic" microphone fed by what is played on "micfeed". Call useCallAndMicrophone()
    // once started to make them the defaults.
    static QStringList callAndMicrophone();
    bool useCallAndMicrophone() const;

private:
    QStringList m_modules;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    bool m_using = false;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
