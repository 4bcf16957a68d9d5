/*
 * Runs a private PulseAudio server whose socket, home and log lie in a temporary folder, and
 * controls it by running pactl against that socket. start() comes first and returns once the
 * server answers; use() then points this process's PULSE_SERVER at it, which the destructor undoes
 * before it kills the server.
 */
#include "PulseTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

PulseTestServer::PulseTestServer(QStringList modules)
    : m_modules(std::move(modules))
    , m_dir(QDir::tempPath() + QStringLiteral("/kestrova-pulse-XXXXXX")) {}

PulseTestServer::~PulseTestServer() {
    if (m_using) {
        // A variable that was set but empty is put back as empty, not removed.
        if (m_hadPrevious)
            qputenv("PULSE_SERVER", m_previous);
        else
            qunsetenv("PULSE_SERVER");
    }
    // The folder is a member and goes after this body, so the server has ended before its files
    // are deleted.
    kill();
}

QString PulseTestServer::address() const {
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

bool PulseTestServer::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // "-n" skips the default startup script, so the server loads just the modules named here, in
    // this order. The idle time of -1 keeps it running while no client is connected.
    QStringList arguments{QStringLiteral("-n"),
                          QStringLiteral("--daemonize=no"),
                          QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("-L"),
                          QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                              m_dir.filePath(QStringLiteral("native"))};
    for (const QString& module : m_modules)
        arguments << QStringLiteral("-L") << module;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    // Off the session bus: a server there claims "org.PulseAudio1", and the servers of tests
    // running at the same time would then refuse to start.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(environment);
    // A log nobody reads must not fill a pipe and stall the server.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("log")));
    // A test that crashes or is killed takes its server with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(QStringLiteral("pulseaudio"), arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    // A started process may not have its socket yet, so it is asked until it answers, exits or the
    // time is up. The deadline is checked between tries, and a try can itself take 10 s, so a hung
    // server can hold this for about 20 s.
    while (!deadline.hasExpired()) {
        if (pactl({QStringLiteral("info")}))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    QFile log(m_dir.filePath(QStringLiteral("log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("pulseaudio does not answer: ") + QString::fromLocal8Bit(log.readAll());
    return false;
}

// The address is passed with -s, so this reaches the test's server whether or not use() was
// called. On a timeout output is left untouched; after a pactl that ran but failed, it holds
// whatever was printed.
bool PulseTestServer::pactl(const QStringList& arguments, QByteArray* output) const {
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), address()} + arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int PulseTestServer::loadModule(const QString& module) const {
    QByteArray output;
    // The module's name and its arguments are split at spaces into separate pactl arguments, so a
    // value with a space in it would come apart.
    if (!pactl(QStringList{QStringLiteral("load-module")} +
                   module.split(QLatin1Char(' '), Qt::SkipEmptyParts),
               &output))
        return -1;
    bool ok = false;
    // pactl prints the new module's index on a line of its own: "23\n" gives 23, the number
    // unloadModule() takes.
    const int index = output.trimmed().toInt(&ok);
    return ok ? index : -1;
}

bool PulseTestServer::unloadModule(int index) const {
    return pactl({QStringLiteral("unload-module"), QString::number(index)});
}

QList<int> PulseTestServer::clientsOfThisProcess() const {
    QByteArray output;
    if (!pactl({QStringLiteral("list"), QStringLiteral("clients")}, &output))
        return {};
    // The closing quote keeps process 12 from matching 123.
    const QString mine =
        QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    QList<int> clients;
    // "Client #12" opens each client's block; its properties follow.
    const QStringList blocks =
        QString::fromUtf8(output).split(QStringLiteral("Client #"), Qt::SkipEmptyParts);
    for (const QString& block : blocks)
        if (block.contains(mine))
            clients.append(block.section(QLatin1Char('\n'), 0, 0).trimmed().toInt());
    return clients;
}

void PulseTestServer::use() {
    // Saved on the first call only; a second one would otherwise save this server's own address as
    // the previous value.
    if (!m_using) {
        m_hadPrevious = qEnvironmentVariableIsSet("PULSE_SERVER");
        m_previous = qgetenv("PULSE_SERVER");
        m_using = true;
    }
    qputenv("PULSE_SERVER", address().toUtf8());
}

void PulseTestServer::exitServer() {
    // The server is asked to quit by itself, unlike in kill(). The wait lets callers go on with
    // the process gone, unless it takes over 10 s.
    pactl({QStringLiteral("exit")});
    m_process.waitForFinished(10000);
}

void PulseTestServer::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString PulseTestServer::deadAddress() {
    return QStringLiteral("unix:") + QDir::tempPath() + QStringLiteral("/kestrova-no-sound-server/native");
}

QStringList PulseTestServer::callAndMicrophone() {
    // The order matters: virtmic records the monitor of micfeed, which must exist by then. What is
    // played into micfeed is heard from virtmic.
    return {QStringLiteral("module-null-sink sink_name=speakers"),
            QStringLiteral("module-null-sink sink_name=micfeed"),
            QStringLiteral("module-virtual-source source_name=virtmic master=micfeed.monitor")};
}

bool PulseTestServer::useCallAndMicrophone() const {
    // Needs the devices of callAndMicrophone() loaded. If the sink is refused, the source is not
    // tried.
    return pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) &&
           pactl({QStringLiteral("set-default-source"), QStringLiteral("virtmic")});
}
