#include "LogRecorder.h"
#include "TestEnv.h"

#include "app/EarlierNames.h"
#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {
QString dataPath(const QString& name) {
    return TestEnv::dataDir() + QLatin1Char('/') + name;
}

// A sessions folder as an installation under that name leaves it, with a file that tells
// which installation it came from.
void makeSessionsFolder(const QString& name) {
    QDir().mkpath(dataPath(name) + "/Sessions");
    QFile marker(dataPath(name) + "/Sessions/" + name + ".json");
    QVERIFY(marker.open(QIODevice::WriteOnly));
}

// The installation whose sessions folder is now Kestrova's; empty when there is none.
QString kestrovaCameFrom() {
    const QStringList files = QDir(dataPath("Kestrova/Sessions")).entryList(QDir::Files);
    return files.isEmpty() ? QString() : files.first().chopped(5);
}

void writeEarlierSettings(const QString& name, const QVariantMap& values) {
    QSettings earlier(name, name);
    for (auto it = values.begin(); it != values.end(); ++it)
        earlier.setValue(it.key(), it.value());
}

// The rename fails as a full or read-only disk would make it fail.
class FailingMove : public EarlierNames {
protected:
    std::optional<QString> rename(const QString&, const QString&) override {
        return QStringLiteral("Read-only file system");
    }
};
} // namespace

class TestMigration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        QFile::remove(dataPath("Kestrova")); // a dangling link outlives the reset
        for (const QString& name : EarlierNames::names)
            QDir(TestEnv::configDir() + QLatin1Char('/') + name).removeRecursively();
    }

    void movesTheFirstEarlierFolder_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("kestrova"); // whose folder Kestrova's is afterwards
        QTest::addColumn<QStringList>("log");
        QTest::newRow("fresh machine") << QStringList{} << "" << QStringList{};
        QTest::newRow("only Thistlon") << QStringList{"Thistlon"} << "Thistlon"
                                       << QStringList{"[Kestrova] moved saved sessions from Thistlon"};
        QTest::newRow("Ostrel first") << QStringList{"Thistlon", "Ostrel"} << "Ostrel"
                                      << QStringList{"[Kestrova] moved saved sessions from Ostrel"};
        QTest::newRow("Kestrova already there")
            << QStringList{"Kestrova", "Ostrel"} << "Kestrova" << QStringList{};
    }
    void movesTheFirstEarlierFolder() {
        QFETCH(QStringList, present);
        QFETCH(QString, kestrova);
        QFETCH(QStringList, log);
        for (const QString& name : present)
            makeSessionsFolder(name);
        LogRecorder recorder;
        migrateEarlierNames();
        QCOMPARE(kestrovaCameFrom(), kestrova);
        QCOMPARE(recorder.lines(), log);
        // What was not moved stays where it was.
        for (const QString& name : present)
            if (name != kestrova)
                QVERIFY(QFileInfo::exists(dataPath(name) + "/Sessions/" + name + ".json"));
        // Once Kestrova's folder exists, nothing is looked at again.
        makeSessionsFolder("Thistlon");
        migrateEarlierNames();
        QCOMPARE(kestrovaCameFrom(), kestrova.isEmpty() ? QString("Thistlon") : kestrova);
    }

    // A link where Kestrova's folder would go, even one that leads nowhere, is left alone.
    void neverMovesOverALink() {
        makeSessionsFolder("Ostrel");
        QVERIFY(QFile::link(dataPath("gone"), dataPath("Kestrova")));
        migrateEarlierNames();
        QVERIFY(QFileInfo(dataPath("Kestrova")).isSymLink());
        QVERIFY(QFileInfo::exists(dataPath("Ostrel/Sessions/Ostrel.json")));
    }

    void aFailedMoveIsLoggedAndTriedAgain() {
        makeSessionsFolder("Ostrel");
        LogRecorder recorder;
        FailingMove().migrate();
        QCOMPARE(recorder.take(),
                 QStringList{"[Kestrova] couldn't move saved sessions from Ostrel: Read-only file system"});
        QVERIFY(!QFileInfo::exists(dataPath("Kestrova")));
        QVERIFY(Defaults::boolean("migratedFromEarlierNames")); // the settings step still ran
        migrateEarlierNames();
        QCOMPARE(kestrovaCameFrom(), QString("Ostrel"));
    }

    void copiesAssistantAndAccountSettingsOnce() {
        writeEarlierSettings("Ostrel", {{"account.server", "https://ostrel.example"},
                                        {"assist.role", "designer"},
                                        {"Assist.casing", 1},
                                        {"accounts.other", 1},
                                        {"wizard.draft", "x"}});
        writeEarlierSettings("Thistlon", {{"assist.role", "thistlon role"}, {"assist.profile", "p"}});
        Defaults::setValue("account.server", "https://current.example");
        migrateEarlierNames();
        QCOMPARE(Defaults::value("account.server"), QVariant("https://current.example"));
        QCOMPARE(Defaults::value("assist.role"), QVariant("designer")); // Ostrel's wins
        QCOMPARE(Defaults::value("assist.profile"), QVariant("p"));
        for (const char* key : {"Assist.casing", "accounts.other", "wizard.draft"})
            QVERIFY2(!Defaults::contains(key), key);
        QVERIFY(Defaults::boolean("migratedFromEarlierNames"));

        // Later changes to the earlier settings are not taken over.
        writeEarlierSettings("Ostrel", {{"assist.later", "late"}});
        Defaults::remove("assist.profile");
        migrateEarlierNames();
        QVERIFY(!Defaults::contains("assist.later"));
        QVERIFY(!Defaults::contains("assist.profile"));
    }

    // A broken file of one earlier product does not keep the other's settings out.
    void anUnreadableSettingsFileIsSkipped() {
        const QString ostrel = TestEnv::configDir() + "/Ostrel/Ostrel.conf";
        QDir().mkpath(QFileInfo(ostrel).path());
        QFile file(ostrel);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General\nassist.role=broken\n");
        file.close();
        writeEarlierSettings("Thistlon", {{"assist.role", "thistlon role"}});
        migrateEarlierNames();
        QCOMPARE(Defaults::value("assist.role"), QVariant("thistlon role"));
        QVERIFY(Defaults::boolean("migratedFromEarlierNames"));
    }
};

KESTROVA_TEST_MAIN(TestMigration)
#include "tst_migration.moc"
