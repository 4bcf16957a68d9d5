/*
 * Follows a request to show a session's file from the list's menu, or from ShowInFiles directly,
 * to whatever answers it. The file manager is asked over D-Bus first, then the desktop is asked to
 * open the folder, and when both fail the list writes out the path. FakeFileManager stands in for
 * the first route and OpenedUrls for the second, so each test picks an outcome by which fakes it
 * sets up and whether the file manager refuses. The fakes have to be in place before the request
 * is made, and their destructors free the bus name and the URL handler for the next test.
 */
#include "ReviewSamples.h"
#include "RunTask.h"
#include "SessionSamples.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/SessionList.h"
#include "app/SessionsPane.h"
#include "platform/ShowInFiles.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"
#include "ui/TextLabel.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDesktopServices>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager on the test's own session bus, on a connection of its own as a separate
// program would be. It records what it was asked to show, or refuses.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // A named connection is separate from QDBusConnection::sessionBus(), and Qt keeps it under
    // that name until disconnectFromBus, so only one fake can exist at a time.
    explicit FakeFileManager(bool refuse)
        : m_refuse(refuse)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fakeFileManager"))) {}
    ~FakeFileManager() override {
        // The name has to be given up here, or the row in which nobody answers would still find an
        // owner for it.
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fakeFileManager"));
    }

    bool start() {
        // The object comes before the name, so a caller that finds the service also finds the
        // object. Only slots marked Q_SCRIPTABLE are exported.
        return m_bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots) &&
               m_bus.registerService(kService);
    }

    // One entry for each accepted call; a refused call leaves none.
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        if (m_refuse) {
            // The error takes the place of the normal reply, and the caller sees a failed call. It
            // comes from QDBusContext and works only while a D-Bus call is being handled.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not today"));
            return;
        }
        shown << uris;
        startupIds << startupId;
    }

private:
    bool m_refuse;
    QDBusConnection m_bus;
};

// Receives the locations handed to the desktop instead of the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open must stay a slot that takes a QUrl. The handler
    // applies to the whole process, for the file scheme only.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TestShowInFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

    // Shows the file and waits for the outcome.
    static ShowInFiles::Outcome show(const QUrl& file) {
        std::optional<ShowInFiles::Outcome> outcome;
        ShowInFiles::show(file, nullptr, [&outcome](ShowInFiles::Outcome o) { outcome = o; });
        // Waiting runs the event loop, which the fake needs to answer, as it lives in this same
        // thread.
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 5000))
            return ShowInFiles::Outcome::nothing;
        return *outcome;
    }

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus: run it through scripts/test.");
    }
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() { fx.reset(); }

    void theFileManagerSelectsTheSessionsFile() {
        const SavedSession session = ReviewSamples::live(1);
        SessionStore& store = ReviewSamples::storeWith({session});
        FakeFileManager files(false);
        QVERIFY(files.start());
        OpenedUrls opened;
        SessionsPane pane(store);
        pane.show();
        QMenu* menu = pane.list()->openMenu(0, QPoint(10, 10));
        QAction* item = menu->actions().first();
        QCOMPARE(item->text(), "Show in Files");
        item->trigger();
        menu->close();
        QTRY_COMPARE(files.shown.size(), 1);
        QCOMPARE(
            files.shown.first(),
            QStringList{runTask(store.fileURL(SessionSummary::of(session))).toString(QUrl::FullyEncoded)});
        QVERIFY(files.shown.first().first().startsWith("file:///"));
        // Once the file manager has accepted, the folder is not opened as well.
        QVERIFY(opened.urls.isEmpty());
    }

    void aNameThatNeedsEscapingArrivesAsAUri() {
        FakeFileManager files(false);
        QVERIFY(files.start());
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/Sessions/a b#1%.json"));
        QCOMPARE(show(file), ShowInFiles::Outcome::fileManager);
        // The space becomes %20, # becomes %23 and % becomes %25. A bare # would start a fragment
        // and cut the path to "a b".
        QCOMPARE(files.shown.first(), QStringList{"file:///tmp/Sessions/a%20b%231%25.json"});
        QCOMPARE(QUrl(files.shown.first().first()).toLocalFile(), file.toLocalFile());
    }

    void withoutAFileManagerTheFolderOpens_data() {
        QTest::addColumn<bool>("serviceExists");
        QTest::newRow("nobody answers") << false;
        QTest::newRow("the file manager refuses") << true;
    }
    void withoutAFileManagerTheFolderOpens() {
        QFETCH(bool, serviceExists);
        std::unique_ptr<FakeFileManager> files;
        if (serviceExists) {
            files = std::make_unique<FakeFileManager>(true);
            QVERIFY(files->start());
        } else if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                       kService)) {
            // The bus starts an activatable service when it is called, so the row could not count
            // on silence.
            QSKIP("A real file manager would start on this bus.");
        }
        OpenedUrls opened;
        QCOMPARE(show(QUrl::fromLocalFile("/tmp/Sessions/one.json")), ShowInFiles::Outcome::folder);
        // The folder is passed on, not the file: /tmp/Sessions/one.json gives /tmp/Sessions.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/Sessions")});
    }

    // Nothing can show the file: the list says where it is, in a text the user can copy.
    void withNothingToShowItThePathIsWritten() {
        const SavedSession session = ReviewSamples::live(1);
        SessionStore& store = ReviewSamples::storeWith({session});
        // It refuses, and no OpenedUrls is set up, so both routes fail.
        FakeFileManager files(true);
        QVERIFY(files.start());
        // No handler for folders on this platform: the desktop opens nothing either.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not support QPlatformServices"));
        SessionsPane pane(store);
        pane.show();
        QMenu* menu = pane.list()->openMenu(0, QPoint(10, 10));
        menu->actions().first()->trigger();
        menu->close();
        auto* note = pane.list()->findChild<TextLabel*>("sessionListError");
        // The label is looked up right after the click, so it has to exist before the outcome
        // arrives; only its showing is waited for.
        QTRY_VERIFY(note->isVisible());
        const QString path = runTask(store.fileURL(SessionSummary::of(session))).toLocalFile();
        QCOMPARE(note->text(), "No file manager could show the session. Its file is " + path);
        QVERIFY(note->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    void onlyLocalFiles() {
        FakeFileManager files(false);
        QVERIFY(files.start());
        OpenedUrls opened;
        // Both routes would work here, so the outcome comes from the URL alone.
        QCOMPARE(show(QUrl("https://example.com/a.json")), ShowInFiles::Outcome::nothing);
        QCOMPARE(show(QUrl("smb://server/share/a.json")), ShowInFiles::Outcome::nothing);
        QVERIFY(files.shown.isEmpty());
        QVERIFY(opened.urls.isEmpty());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestShowInFiles)
#include "tst_showinfiles.moc"
