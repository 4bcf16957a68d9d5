/*
 * Checks which permissions count as granted, what a request for one opens, and what the user is
 * told on refusal. Each row arranges its surroundings first, through PULSE_SERVER, the speech
 * model folder, PATH and the desktop variable, and then asks Permissions. Scripts take the place
 * of the real settings tools and write down how they were called, while the recorded log shows
 * which branch ran. Because the environment belongs to the whole process, it is saved once and put
 * back between rows, and a client is created after the server variable is set.
 */
#include "LogRecorder.h"
#include "PulseTestServer.h"
#include "TestAudio.h"
#include "TestEnv.h"

#include "audio/MicCapture.h"
#include "audio/Permissions.h"
#include "audio/SystemAudioCapture.h"
#include "platform/PulseClient.h"
#include "platform/SpeechSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Kind = Permissions::Kind;
// Needed for columns of this type; the alias above keeps the rows short.
Q_DECLARE_METATYPE(Permissions::Kind)

namespace {

// Creates missing parent folders first. A failed open or a short write gives false, so callers can
// stop before a test runs on half a fixture.
bool writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

} // namespace

// The fixture keeps its files in one temporary folder that lasts for the whole run, while log,
// PATH and launch record start afresh for each row.
class TestPermissions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Cleared in init(), so a message found by contains() comes from the current row.
    LogRecorder m_log;
    QByteArray m_path;
    QByteArray m_desktop;
    // qgetenv gives an empty array both for an unset variable and for an empty one; this flag
    // tells them apart when the variable is put back.
    bool m_hadDesktop = false;

    QString modelDir() const { return m_dir.filePath(QStringLiteral("model")); }
    QString noModelDir() const { return m_dir.filePath(QStringLiteral("no-model")); }
    QString launchedFile() const { return m_dir.filePath(QStringLiteral("launched")); }

    // A folder holding stand-ins for the named settings tools, each of which writes its name
    // and arguments to launchedFile(); PATH then holds only that folder.
    void installTools(const QStringList& names) {
        // The folder name depends on the tool names, so each set gets its own folder, and an empty
        // list gives an empty folder in which no tool can be found.
        const QString bin = m_dir.filePath(QStringLiteral("bin-") + QString::number(qHash(names.join(' '))));
        QDir(bin).removeRecursively();
        QDir().mkpath(bin);
        for (const QString& name : names)
            QVERIFY(writeFile(QDir(bin).filePath(name),
                              "#!/bin/sh\necho \"${0##*/} $*\" > '" + launchedFile().toUtf8() + "'\n", true));
        qputenv("PATH", bin.toUtf8());
    }

    QString launched() const {
        // No file yet means that no tool has run, which reads as an empty text. Callers can
        // therefore poll this until the launched process has written its line.
        QFile file(launchedFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    // Points PULSE_SERVER at the kind of sound server a row asks for; the returned server (if
    // any) lives as long as the row.
    std::unique_ptr<PulseTestServer> soundServer(const QString& which) {
        if (which == QLatin1String("run"))
            return nullptr; // the run's own server, as scripts/test set it up
        if (which == QLatin1String("down")) {
            // This server is not started: the variable points at a dead address, and the object
            // merely gives the caller something to hold, as in the other cases.
            auto server = std::make_unique<PulseTestServer>();
            qputenv("PULSE_SERVER", PulseTestServer::deadAddress().toUtf8());
            return server;
        }
        // Any other name, such as "empty", loads no device modules. The null sink of "output only"
        // also brings a monitor source, which is what separates the two rows in missing_data().
        auto server = std::make_unique<PulseTestServer>(which == QLatin1String("output only")
                                                            ? QStringList{QStringLiteral("module-null-sink")}
                                                            : QStringList{});
        if (!server->start())
            qWarning("%s", qUtf8Printable(server->errorString()));
        server->use();
        return server;
    }

private Q_SLOTS:
    void initTestCase() {
        // Saved before the first init() changes them.
        m_path = qgetenv("PATH");
        m_hadDesktop = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP");
        m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
        // The model files hold a word each. That is enough here, because these tests ask whether a
        // model is present and do not decode with it.
        QVERIFY(writeFile(modelDir() + QStringLiteral("/en-us/en-us/mdef"), "mdef"));
        QVERIFY(writeFile(modelDir() + QStringLiteral("/en-us/en-us.lm.bin"), "lm"));
        QVERIFY(writeFile(modelDir() + QStringLiteral("/en-us/cmudict-en-us.dict"), "dict"));
        // The language folder exists but has no files in it, so the rows without a model also show
        // that the folder alone does not count.
        QVERIFY(QDir().mkpath(noModelDir() + QStringLiteral("/en-us")));
    }

    void init() {
        TestEnv::reset();
        m_log.clear();
        // A record left by an earlier row would otherwise satisfy the next row that expects the
        // same tool.
        QFile::remove(launchedFile());
        SpeechSupport::setModelDirectory(modelDir());
        qputenv("PATH", m_path);
        // Rows start without a desktop, whatever session the tests run in; openSettings() sets one
        // where its row names it.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    void cleanup() {
        // The empty path returns the choice to the default, the same state in which
        // installedModelCounts() finds the installed package.
        SpeechSupport::setModelDirectory({});
        qputenv("PATH", m_path);
        if (m_hadDesktop)
            qputenv("XDG_CURRENT_DESKTOP", m_desktop);
    }

    void installedModelCounts() {
        // Undoes the folder that init() set, since this test is about the real package.
        SpeechSupport::setModelDirectory({});
        QVERIFY2(Permissions::hasSpeechModel(), "the pocketsphinx-en-us package is installed");
    }

    void missing_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("model");
        // The lists are compared in order, so they also fix the sequence microphone, speech,
        // screen recording.
        QTest::addColumn<QList<Kind>>("expected");
        QTest::newRow("everything there") << "run" << true << QList<Kind>{};
        QTest::newRow("no speech model") << "run" << false << QList<Kind>{Kind::speech};
        QTest::newRow("server down") << "down" << true
                                     << QList<Kind>{Kind::microphone, Kind::screenRecording};
        QTest::newRow("server down, no model")
            << "down" << false << QList<Kind>{Kind::microphone, Kind::speech, Kind::screenRecording};
        // The monitor of the null sink is enough for screen recording, so the microphone alone is
        // reported.
        QTest::newRow("only an output, whose monitor is no microphone")
            << "output only" << true << QList<Kind>{Kind::microphone};
        QTest::newRow("no devices") << "empty" << true
                                    << QList<Kind>{Kind::microphone, Kind::screenRecording};
    }

    void missing() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(QString, server);
        QFETCH(bool, model);
        QFETCH(QList<Kind>, expected);
        // Kept so that the run's own server is back for the next row once this row's server is
        // gone.
        const QByteArray runServer = qgetenv("PULSE_SERVER");
        auto own = soundServer(server);
        // The model is chosen apart from the server, so a row can lack one, the other or both.
        SpeechSupport::setModelDirectory(model ? modelDir() : noModelDir());

        Permissions permissions(std::make_shared<PulseClient>());
        QCOMPARE(QCoro::waitFor(permissions.missing()), expected);
        // The single answers must agree with the list: a kind is granted exactly when missing()
        // leaves it out.
        for (Kind kind : Permissions::allCases)
            QCOMPARE(QCoro::waitFor(permissions.isGranted(kind)), !expected.contains(kind));
        if (server == QLatin1String("down"))
            QVERIFY(
                m_log.contains(QStringLiteral("[Kestrova] sound server unavailable: Connection refused")));
        // The row's server ends before the variable is put back; for the "run" rows there is
        // nothing to end.
        own.reset();
        qputenv("PULSE_SERVER", runServer);
    }

    void request_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("opened");
        QTest::newRow("microphone there") << Kind::microphone << "run" << true << true << "";
        QTest::newRow("microphone missing")
            << Kind::microphone << "down" << true << false << "pavucontrol --tab=4";
        QTest::newRow("screen recording there") << Kind::screenRecording << "run" << true << true << "";
        QTest::newRow("screen recording missing")
            << Kind::screenRecording << "down" << true << false << "pavucontrol --tab=3";
        // The server is down on purpose: speech depends on the model and not on the sound server.
        QTest::newRow("speech there") << Kind::speech << "down" << true << true << "";
        // The sound settings cannot install a model: it says where one belongs instead.
        QTest::newRow("speech missing") << Kind::speech << "run" << false << false << "";
    }

    void request() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(Kind, kind);
        QFETCH(QString, server);
        QFETCH(bool, model);
        QFETCH(bool, granted);
        QFETCH(QString, opened);
        const QByteArray runServer = qgetenv("PULSE_SERVER");
        auto own = soundServer(server);
        SpeechSupport::setModelDirectory(model ? modelDir() : noModelDir());
        // With no desktop set and this as the one tool on PATH, any settings that open must be
        // opened by pavucontrol, and its argument shows which tab belongs to the kind.
        installTools({QStringLiteral("pavucontrol")});

        Permissions permissions(std::make_shared<PulseClient>());
        const Permissions::Outcome outcome = QCoro::waitFor(permissions.request(kind));
        QCOMPARE(outcome.granted, granted);
        // Settings are reported as opened exactly in the rows that name a command line, so a
        // granted permission must not open them.
        QCOMPARE(outcome.settingsOpened, !opened.isEmpty());
        if (opened.isEmpty()) {
            QVERIFY(!m_log.contains(QStringLiteral("opened sound settings")));
        } else {
            QVERIFY(m_log.contains(QStringLiteral("[Kestrova] opened sound settings with pavucontrol")));
            // The tool is a process of its own and may write its line after request() has
            // returned, hence the retries.
            QTRY_COMPARE(launched(), opened);
        }
        // The message about the missing model must appear for a refused speech request and stay
        // away in the other rows.
        QCOMPARE(m_log.contains(QStringLiteral("[Kestrova] speech recognition model not found in ")),
                 kind == Kind::speech && !granted);
        own.reset();
        qputenv("PULSE_SERVER", runServer);
    }

    void refusalTexts_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("settingsOpened");
        // Crosses each kind with both outcomes, including speech with settings opened, where the
        // text must still not claim that they are.
        for (Kind kind : Permissions::allCases)
            for (bool opened : {true, false})
                QTest::addRow("%d, %s", int(kind), opened ? "settings opened" : "no settings tool")
                    << kind << opened;
    }

    // Each text says what is wrong on this computer and what the user can do here: the
    // speech model is a package to install, the others are set right in the sound settings,
    // which are said to be open only when they were.
    void refusalTexts() {
        QFETCH(Kind, kind);
        QFETCH(bool, settingsOpened);
        const QString text = Permissions::refusalText(kind, settingsOpened);
        QCOMPARE(text.contains(QStringLiteral("(opened in sound settings)")),
                 settingsOpened && kind != Kind::speech);
        // Wider than the check before it: the word may not turn up in some other phrase either.
        QCOMPARE(text.contains(QStringLiteral("opened")), settingsOpened && kind != Kind::speech);
        // The package's name with non-breaking hyphens, so that no line ends inside it.
        QCOMPARE(QString(text)
                     .replace(QChar(0x2011), QLatin1Char('-'))
                     .contains(QStringLiteral("install the pocketsphinx-en-us package"), Qt::CaseInsensitive),
                 kind == Kind::speech);
        // With ordinary hyphens the name could break at a line end; this makes sure that none
        // follows its first part.
        QVERIFY(!text.contains(QStringLiteral("pocketsphinx-")));
        QCOMPARE(text.contains(QStringLiteral("monitor source")), kind == Kind::screenRecording);
        // Nothing of a system that asks for permissions and restarts the program.
        for (const char* other : {"reopen", "macOS", "System Settings", "Turn on Kestrova under"})
            QVERIFY2(!text.contains(QLatin1String(other)), other);
        QVERIFY(text.endsWith(QStringLiteral("then try again.")));
    }

    // The permissions sheet asks every second. On the connection the captures use, no ask
    // opens a connection of its own, whether the captures run or not.
    void probesShareTheCapturesConnection() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        PulseTestServer server(PulseTestServer::callAndMicrophone());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.useCallAndMicrophone());
        server.use();
        // One client is shared by the permissions and both captures; separate clients would each
        // bring a connection and fail the test.
        auto client = std::make_shared<PulseClient>();
        Permissions permissions(client);
        MicCapture mic(client);
        SystemAudioCapture call(client);

        // The first ask comes before the captures start, so it is the one that opens the
        // connection.
        QCOMPARE(QCoro::waitFor(permissions.missing()), QList<Kind>{});
        const QList<int> connection = server.clientsOfThisProcess();
        QCOMPARE(connection.size(), 1);
        QVERIFY(!TestAudio::settle(mic.start()));
        QVERIFY(!TestAudio::settle(call.start()));
        // Repeats both ways of asking while the captures are running, as the sheet would.
        for (int poll = 0; poll < 3; ++poll) {
            QCOMPARE(QCoro::waitFor(permissions.missing()), QList<Kind>{});
            QVERIFY(QCoro::waitFor(permissions.request(Kind::microphone)).granted);
        }
        // Comparing the lists and not just their sizes also catches a connection that was dropped
        // and replaced by another.
        QCOMPARE(server.clientsOfThisProcess(), connection);
        mic.stop();
        call.stop();
        // Stopping the captures must leave the connection in place for the asks that follow.
        QCOMPARE(QCoro::waitFor(permissions.missing()), QList<Kind>{});
        QCOMPARE(server.clientsOfThisProcess(), connection);
    }

    void openSettings_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("opened");
        const QStringList all{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
                              QStringLiteral("pavucontrol")};
        QTest::newRow("GNOME") << "GNOME" << all << Kind::microphone << "gnome-control-center sound";
        // The variable can hold several names separated by colons, so the desktop must be found
        // within the list.
        QTest::newRow("GNOME among others")
            << "ubuntu:GNOME" << all << Kind::screenRecording << "gnome-control-center sound";
        QTest::newRow("KDE") << "KDE" << all << Kind::screenRecording << "systemsettings kcm_pulseaudio";
        // The tool of the desktop is missing, so the general one is used, with the tab for this
        // kind.
        QTest::newRow("desktop without its own tool") << "KDE" << QStringList{QStringLiteral("pavucontrol")}
                                                      << Kind::screenRecording << "pavucontrol --tab=3";
        QTest::newRow("no desktop") << "" << all << Kind::microphone << "pavucontrol --tab=4";
        // Sound settings cannot install the speech model.
        QTest::newRow("speech has no settings") << "GNOME" << all << Kind::speech << "";
        // The GNOME tool is installed but must be left alone on a different desktop.
        QTest::newRow("another desktop's tool only")
            << "XFCE" << QStringList{QStringLiteral("gnome-control-center")} << Kind::microphone << "";
        QTest::newRow("nothing installed") << "GNOME" << QStringList{} << Kind::microphone << "";
    }

    void openSettings() {
        QFETCH(QString, desktop);
        QFETCH(QStringList, tools);
        QFETCH(Kind, kind);
        QFETCH(QString, opened);
        // Has to come before the call, which looks for tools on the PATH set here.
        installTools(tools);
        if (!desktop.isEmpty())
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());

        QCOMPARE(Permissions::openSettings(kind), !opened.isEmpty());
        // Comes first because speech rows also expect an empty command, but for another reason and
        // with another message.
        if (kind == Kind::speech) {
            QVERIFY(m_log.contains(QStringLiteral(
                "[Kestrova] no settings to open for the speech model (package pocketsphinx-en-us)")));
        } else if (opened.isEmpty()) {
            QVERIFY(
                m_log.contains(QStringLiteral("[Kestrova] no sound settings tool installed (looked for ")));
        } else {
            // Polls, since the launched script runs alongside the test.
            QTRY_COMPARE(launched(), opened);
        }
    }
};

KESTROVA_TEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
