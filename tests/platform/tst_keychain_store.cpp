/*
 * Checks that an in-memory secret store and the desktop keyring store behave alike when secrets
 * are written, read, overwritten and removed. Most tests get a store kind from their data rows,
 * turn it into a Subject and drive it through small wrappers that wait for each asynchronous call.
 * Item counts come from the memory store itself or, for the keyring, from direct D-Bus queries
 * that bypass the store. Those D-Bus helpers need their types registered once before the tests
 * start. Every test works under freshly generated service names, which are cleared from the
 * keyring afterwards.
 */
#include "MemorySecretStore.h"
#include "RunTask.h"
#include "TestEnv.h"
#include "platform/QtKeychainStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <functional>
#include <memory>

// One secret as the Secret Service carries it: (session, parameters, value, content type).
struct WireSecret {
    QDBusObjectPath session;
    // Sent empty by plant(), because its session uses the "plain" algorithm and the value travels
    // unencrypted.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
// Lets a WireSecret be wrapped in a QVariant, as plant() does for its CreateItem call. How it is
// laid out on the bus is registered separately, in initTestCase().
Q_DECLARE_METATYPE(WireSecret)

QDBusArgument& operator<<(QDBusArgument& arg, const WireSecret& secret) {
    arg.beginStructure();
    // The order of the fields is the wire format: D-Bus matches structure members by position, not
    // by name, so swapping parameters and value would still marshal but mean something else.
    arg << secret.session << secret.parameters << secret.value << secret.contentType;
    arg.endStructure();
    return arg;
}

// qDBusRegisterMetaType() needs both directions, so this must exist although the tests only send a
// WireSecret. It has to read the fields in the order operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& arg, WireSecret& secret) {
    arg.beginStructure();
    arg >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    arg.endStructure();
    return arg;
}

using Attributes = QMap<QString, QString>;

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// The store's calls, each run to its end.
std::optional<QString> read(SecretStore& store, const QString& service, const QString& account) {
    return runTask(store.read(service, account));
}
bool write(SecretStore& store, const QString& service, const QString& account, const QString& value) {
    return runTask(store.write(service, account, value));
}
void remove(SecretStore& store, const QString& service, const QString& account) {
    runTask(store.remove(service, account));
}

// Only asks whether the variable is set; its value is not looked at, so even an empty one turns
// the keyring tests on.
bool servicesPresent() {
    return qEnvironmentVariableIsSet("KESTROVA_TEST_SERVICES");
}

// Looks straight into the session's Secret Service, next to the store under test, so the
// tests see what really lies in the keyring rather than what the store reports.
class SecretServiceProbe {
public:
    // Items whose account and service attributes match, locked or not.
    static int count(const QString& service, const QString& account) {
        QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, kServicePath, kServiceInterface,
                                                           QStringLiteral("SearchItems"));
        // The arguments must be a QVariant holding the registered map type, or QtDBus cannot
        // marshal them as the string-to-string dictionary that SearchItems takes.
        call << QVariant::fromValue(attributes(service, account));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        // A failed call gives -1 rather than 0, so a test that expects no items fails when the bus
        // does not answer instead of passing by accident.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return -1;
        // SearchItems answers with two lists, unlocked items first and locked ones second. One
        // unlocked and one locked match give 2, so a duplicate shows up whichever list it is in.
        return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size() +
                   qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
    }

    // Stores raw bytes as the item of this service and account, the way another program
    // could have left it.
    static bool plant(const QString& service, const QString& account, const QByteArray& bytes) {
        // Three calls build on each other: OpenSession gives the session the secret is tied to,
        // ReadAlias finds the default collection, and CreateItem puts the item there. An error
        // reply at any of them ends in false.
        QDBusMessage open = QDBusMessage::createMethodCall(kSecrets, kServicePath, kServiceInterface,
                                                           QStringLiteral("OpenSession"));
        open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage opened = QDBusConnection::sessionBus().call(open);
        if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
            return false;
        // The reply holds the algorithm's output first and the session path second; only the path
        // is needed here.
        const auto session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));

        QDBusMessage alias = QDBusMessage::createMethodCall(kSecrets, kServicePath, kServiceInterface,
                                                            QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusMessage aliased = QDBusConnection::sessionBus().call(alias);
        if (aliased.type() != QDBusMessage::ReplyMessage || aliased.arguments().isEmpty())
            return false;
        const auto collection = qdbus_cast<QDBusObjectPath>(aliased.arguments().at(0));

        Attributes attrs = attributes(service, account);
        // An extra attribute beside the two that count() searches by. A search matches items that
        // carry at least the given attributes, so the planted item is still found.
        attrs.insert(QStringLiteral("type"), QStringLiteral("plaintext"));
        QVariantMap properties;
        properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("planted"));
        properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                          QVariant::fromValue(attrs));
        // Sent to the collection's own path and interface, not to the service object the earlier
        // calls used.
        QDBusMessage create = QDBusMessage::createMethodCall(
            kSecrets, collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"),
            QStringLiteral("CreateItem"));
        // The trailing true asks the keyring to replace an item with the same attributes instead
        // of adding another beside it.
        create << properties
               << QVariant::fromValue(
                      WireSecret{session, {}, bytes, QStringLiteral("text/plain; charset=utf8")})
               << true;
        const QDBusMessage created = QDBusConnection::sessionBus().call(create);
        return created.type() == QDBusMessage::ReplyMessage;
    }

private:
    // The attribute names have to be those the keyring store gives its own items: count() finds
    // what the store wrote only through them, and a mismatch would make it report 0.
    static Attributes attributes(const QString& service, const QString& account) {
        return {{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    }
};

// The store under test, with a way to count the items it really keeps.
struct Subject {
    // Set only for the keyring store; null for the memory store, which the test class keeps in
    // m_memory.
    std::unique_ptr<SecretStore> owned;
    // Does not own what it points to. It stays valid when the Subject is moved, since moving the
    // unique_ptr leaves the store at the same address.
    SecretStore* store = nullptr;
    std::function<int(const QString&, const QString&)> count;
};

} // namespace

class TestKeychainStore : public QObject {
    Q_OBJECT

    std::unique_ptr<MemorySecretStore> m_memory;
    // Both names are renewed by init() before each test or data row, and cleanup() removes items
    // only under these two.
    QString m_service;
    QString m_otherService;

    // Both stores keep the same promises: every test runs against each. The keyring rows
    // need scripts/test's private D-Bus session with an unlocked gnome-keyring.
    void addStoreRows() {
        QTest::newRow("memory") << QStringLiteral("memory");
        QTest::newRow("keyring") << QStringLiteral("keyring");
    }

    // Any kind other than "memory" gives a new keyring store. The memory store is shared with the
    // fixture instead, so the Subject must not outlive the m_memory that init() made for this row.
    Subject subject(const QString& kind) {
        if (kind == QLatin1String("memory")) {
            MemorySecretStore* memory = m_memory.get();
            return {nullptr, memory, [memory](const QString& service, const QString& account) {
                        return memory->itemCount(service, account);
                    }};
        }
        auto real = std::make_unique<QtKeychainStore>();
        // Taken before the move below, after which real is null.
        SecretStore* store = real.get();
        return {std::move(real), store, &SecretServiceProbe::count};
    }

// A macro and not a function, because QSKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on. The skip comes before
// subject(), so no keyring store is created without the services.
#define KEYCHAIN_SUBJECT(name)                                                                               \
    QFETCH(QString, kind);                                                                                   \
    if (kind == QLatin1String("keyring") && !servicesPresent())                                              \
        QSKIP("needs the private D-Bus session and keyring of scripts/test (KESTROVA_TEST_SERVICES unset)"); \
    Subject name = subject(kind)

private Q_SLOTS:
    void initTestCase() {
        // Must run before the first D-Bus call that carries these types. Qt Test calls this slot
        // once, ahead of every test.
        qDBusRegisterMetaType<WireSecret>();
        qDBusRegisterMetaType<Attributes>();
    }

    // Qt Test runs this before each data row too, so the memory store is empty at the start of
    // every row and nothing carries over from "memory: token JSON" to "memory: empty".
    void init() {
        TestEnv::reset();
        m_memory = std::make_unique<MemorySecretStore>();
        // Fresh names for every test: nothing a failed test left behind can leak into the next.
        const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_service = QStringLiteral("example.kestrova.test.") + run;
        m_otherService = QStringLiteral("example.kestrova.other.") + run;
    }

    // Runs after failed tests as well. It removes all six pairs of two services and three accounts
    // without asking which exist, which works because removing a missing item is quiet. An account
    // newly used against the keyring has to be added to this list.
    void cleanup() {
        if (!servicesPresent())
            return;
        QtKeychainStore store;
        for (const QString& service : {m_service, m_otherService})
            for (const char* account : {"account-tokens", "second", "Zoë"})
                remove(store, service, QString::fromUtf8(account));
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        const QString tokens = QStringLiteral(
            R"({"access":"eyJhbGciOi.J9.sig","email":"ada@example.com","expiresAt":795000000.25,"refresh":"r-1"})");
        const QString utf8 = QStringLiteral("Grüße, Zoë — 你好 🎙️ مرحبا");
        // 16 characters repeated 1024 times make 16384, all ASCII, so the value is 16 KiB in UTF-8
        // as well.
        const QString large = QString(QStringLiteral("0123456789abcdef")).repeated(1024);
        // Two kinds times four values give eight rows, named like "keyring: 16 KiB". The kind
        // column must hold exactly the strings that subject() and the skip check compare with.
        for (const auto& [kind, label] : {std::pair{"memory", "memory"}, std::pair{"keyring", "keyring"}}) {
            QTest::addRow("%s: token JSON", label) << QString::fromLatin1(kind) << tokens;
            QTest::addRow("%s: UTF-8 text", label) << QString::fromLatin1(kind) << utf8;
            QTest::addRow("%s: 16 KiB", label) << QString::fromLatin1(kind) << large;
            QTest::addRow("%s: empty", label) << QString::fromLatin1(kind) << QString();
        }
    }

    void roundTrip() {
        KEYCHAIN_SUBJECT(s);
        QFETCH(QString, value);
        QVERIFY(write(*s.store, m_service, QStringLiteral("account-tokens"), value));
        const auto stored = read(*s.store, m_service, QStringLiteral("account-tokens"));
        // Tells a stored empty value from no item at all, which matters for the "empty" row.
        // QVERIFY also leaves the test on failure, so the dereference below is never reached
        // without a value.
        QVERIFY(stored.has_value());
        QCOMPARE(*stored, value);
        QCOMPARE(s.count(m_service, QStringLiteral("account-tokens")), 1);
    }

    void overwriteLeavesOneItem_data() {
        QTest::addColumn<QString>("kind");
        addStoreRows();
    }

    void overwriteLeavesOneItem() {
        KEYCHAIN_SUBJECT(s);
        const QString account = QStringLiteral("account-tokens");
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("first")));
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("second, longer than the first")));
        // One character after a value of 29, so that any remains of the longer secret would show
        // up in the read.
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("3")));
        QCOMPARE(read(*s.store, m_service, account), std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(s.count(m_service, account), 1);
    }

    void removeDeletesTheItem_data() {
        QTest::addColumn<QString>("kind");
        addStoreRows();
    }

    void removeDeletesTheItem() {
        KEYCHAIN_SUBJECT(s);
        const QString account = QStringLiteral("account-tokens");
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("secret")));
        remove(*s.store, m_service, account);
        QCOMPARE(read(*s.store, m_service, account), std::nullopt);
        // Asked apart from the read: an item that is still there but that the store no longer
        // reports would pass the check above and fail here.
        QCOMPARE(s.count(m_service, account), 0);
        // A later write adds the item afresh.
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("again")));
        QCOMPARE(read(*s.store, m_service, account), std::optional<QString>(QStringLiteral("again")));
    }

    void missingItemsAreQuiet_data() {
        QTest::addColumn<QString>("kind");
        addStoreRows();
    }

    void missingItemsAreQuiet() {
        KEYCHAIN_SUBJECT(s);
        const QString account = QStringLiteral("account-tokens");
        QCOMPARE(read(*s.store, m_service, account), std::nullopt);
        remove(*s.store, m_service, account);
        // The second removal follows one that already had nothing to remove. remove() returns no
        // result, so the count and the write below show that the store still works.
        remove(*s.store, m_service, account);
        QCOMPARE(s.count(m_service, account), 0);
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("after")));
        QCOMPARE(read(*s.store, m_service, account), std::optional<QString>(QStringLiteral("after")));
    }

    void serviceAndAccountAreIndependent_data() {
        QTest::addColumn<QString>("kind");
        addStoreRows();
    }

    void serviceAndAccountAreIndependent() {
        KEYCHAIN_SUBJECT(s);
        const QString tokens = QStringLiteral("account-tokens");
        const QString second = QStringLiteral("second");
        const QString accented = QStringLiteral("Zoë");
        // The four items overlap on purpose: two share a service, two share an account name, and
        // one account is not ASCII. A store that keyed on only one of the two names would mix up
        // their values.
        QVERIFY(write(*s.store, m_service, tokens, QStringLiteral("a")));
        QVERIFY(write(*s.store, m_service, second, QStringLiteral("b")));
        QVERIFY(write(*s.store, m_otherService, tokens, QStringLiteral("c")));
        QVERIFY(write(*s.store, m_otherService, accented, QStringLiteral("d")));

        QCOMPARE(read(*s.store, m_service, tokens), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(read(*s.store, m_service, second), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(read(*s.store, m_otherService, tokens), std::optional<QString>(QStringLiteral("c")));
        QCOMPARE(read(*s.store, m_otherService, accented), std::optional<QString>(QStringLiteral("d")));
        // This account exists only under the other service, so a lookup that ignored the service
        // would return "d" here.
        QCOMPARE(read(*s.store, m_service, accented), std::nullopt);

        remove(*s.store, m_service, tokens);
        QCOMPARE(read(*s.store, m_service, tokens), std::nullopt);
        // The two neighbours of the removed item, one with the same service and one with the same
        // account, must both survive.
        QCOMPARE(read(*s.store, m_service, second), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(read(*s.store, m_otherService, tokens), std::optional<QString>(QStringLiteral("c")));
        QCOMPARE(s.count(m_otherService, tokens), 1);
    }

    // A secret with a NUL would come back cut short; it is refused and the stored item kept.
    void refusesValueWithNul_data() {
        QTest::addColumn<QString>("kind");
        addStoreRows();
    }

    void refusesValueWithNul() {
        KEYCHAIN_SUBJECT(s);
        const QString account = QStringLiteral("account-tokens");
        QVERIFY(write(*s.store, m_service, account, QStringLiteral("kept")));
        // The value is "cut", a NUL and "short", nine characters in all. Cut at the NUL it would
        // read back as "cut", so the write has to report false instead of storing it.
        QVERIFY(!write(*s.store, m_service, account,
                       QStringLiteral("cut") + QChar(u'\0') + QStringLiteral("short")));
        QCOMPARE(read(*s.store, m_service, account), std::optional<QString>(QStringLiteral("kept")));
    }

    // The keyring answers over D-Bus, which takes its time (seconds, with an unlock prompt
    // on screen): a call hands the thread back at once, and the main thread's queued work
    // runs while the answer is on its way.
    void callsLeaveTheThreadFree() {
        // This test has no kind column to fetch, so it checks for the services itself instead of
        // using KEYCHAIN_SUBJECT.
        if (!servicesPresent())
            QSKIP(
                "needs the private D-Bus session and keyring of scripts/test (KESTROVA_TEST_SERVICES unset)");
        QtKeychainStore store;
        bool ran = false;
        // Queued, so it runs only once control returns to the event loop. That makes ran a marker
        // for whether events were processed.
        QMetaObject::invokeMethod(
            this, [&ran] { ran = true; }, Qt::QueuedConnection);
        QCoro::Task<bool> writing =
            store.write(m_service, QStringLiteral("account-tokens"), QStringLiteral("v"));
        QCoro::Task<std::optional<QString>> reading = store.read(m_service, QStringLiteral("account-tokens"));
        // Checked before anything waits: the write has returned while its answer is still
        // outstanding.
        QVERIFY(!writing.isReady());
        // Still false, so neither call ran a nested event loop in order to wait inside itself.
        QVERIFY(!ran);
        QVERIFY(runTask(std::move(writing)));
        // Waiting for the write let the event loop turn, and the queued lambda ran during that
        // time.
        QVERIFY(ran);
        // The read was called before the write had finished, yet it must see "v", because calls on
        // one store take effect in turn.
        QCOMPARE(runTask(std::move(reading)), std::optional<QString>(QStringLiteral("v")));
    }

    // Calls take effect in the order they were made, however long each takes: a removal
    // called right after a write (a sign-out right after a refresh) leaves no item.
    void callsTakeEffectInOrder_data() {
        QTest::addColumn<QString>("kind");
        addStoreRows();
    }

    void callsTakeEffectInOrder() {
        KEYCHAIN_SUBJECT(s);
        const QString account = QStringLiteral("account-tokens");
        // All five calls are made before the first is waited for; waiting in between would put
        // them in order by itself and prove nothing. The item should go through "first", "second",
        // absent and "last".
        QCoro::Task<bool> first = s.store->write(m_service, account, QStringLiteral("first"));
        QCoro::Task<bool> second = s.store->write(m_service, account, QStringLiteral("second"));
        QCoro::Task<void> removal = s.store->remove(m_service, account);
        QCoro::Task<std::optional<QString>> afterRemoval = s.store->read(m_service, account);
        QCoro::Task<bool> last = s.store->write(m_service, account, QStringLiteral("last"));
        QVERIFY(runTask(std::move(first)));
        QVERIFY(runTask(std::move(second)));
        runTask(std::move(removal));
        // Must be empty although the write of "last" was already called: the read sees the state
        // at its own place in the order, not the newest one.
        QCOMPARE(runTask(std::move(afterRemoval)), std::nullopt);
        QVERIFY(runTask(std::move(last)));
        QCOMPARE(read(*s.store, m_service, account), std::optional<QString>(QStringLiteral("last")));
        QCOMPARE(s.count(m_service, account), 1);
    }

    // An item another program left with bytes that are not UTF-8 reads as no item, and the
    // next write replaces it.
    void foreignNonUtf8ItemReadsAsAbsent() {
        if (!servicesPresent())
            QSKIP(
                "needs the private D-Bus session and keyring of scripts/test (KESTROVA_TEST_SERVICES unset)");
        const QString account = QStringLiteral("account-tokens");
        // The bytes 0xff and 0xfe never occur in UTF-8, and 0x80 cannot follow a colon there, so
        // the value cannot be decoded as text.
        QVERIFY(SecretServiceProbe::plant(m_service, account, QByteArray("\xff\xfe{\"access\":\x80}")));
        // Proves that the planted item is really there; without this, the empty read below could
        // just mean that nothing was stored.
        QCOMPARE(SecretServiceProbe::count(m_service, account), 1);
        QtKeychainStore store;
        QCOMPARE(read(store, m_service, account), std::nullopt);
        QVERIFY(write(store, m_service, account, QStringLiteral("fresh")));
        QCOMPARE(read(store, m_service, account), std::optional<QString>(QStringLiteral("fresh")));
        QCOMPARE(SecretServiceProbe::count(m_service, account), 1);
    }

    // A plain-text item written by another program is read like one of ours, and the next
    // write replaces it rather than adding a second item that reads could find instead.
    void foreignUtf8ItemReadsAndIsReplaced() {
        if (!servicesPresent())
            QSKIP(
                "needs the private D-Bus session and keyring of scripts/test (KESTROVA_TEST_SERVICES unset)");
        const QString account = QStringLiteral("account-tokens");
        // Five characters but seven bytes in UTF-8, so a read that took the bytes as Latin-1 would
        // give a different text.
        QVERIFY(SecretServiceProbe::plant(m_service, account, QStringLiteral("Grüße").toUtf8()));
        QtKeychainStore store;
        QCOMPARE(read(store, m_service, account), std::optional<QString>(QStringLiteral("Grüße")));
        QVERIFY(write(store, m_service, account, QStringLiteral("ours")));
        // The planted item has an extra attribute and another label, and still the store's write
        // must leave a single item for this service and account.
        QCOMPARE(SecretServiceProbe::count(m_service, account), 1);
        QCOMPARE(read(store, m_service, account), std::optional<QString>(QStringLiteral("ours")));
    }

    void memoryStoreCanRefuseWrites() {
        MemorySecretStore store;
        QVERIFY(write(store, m_service, QStringLiteral("a"), QStringLiteral("kept")));
        store.setFailWrites(true);
        QVERIFY(!write(store, m_service, QStringLiteral("a"), QStringLiteral("new")));
        // Covers a new account as well as the existing one above: a refused write must neither
        // change an item nor create one.
        QVERIFY(!write(store, m_service, QStringLiteral("b"), QStringLiteral("new")));
        QCOMPARE(read(store, m_service, QStringLiteral("a")), std::optional<QString>(QStringLiteral("kept")));
        QCOMPARE(store.itemCount(m_service, QStringLiteral("b")), 0);
        QCOMPARE(store.itemCount(), 1);
        // Refused writes are counted too: one that succeeded and two that were refused make 3.
        QCOMPARE(store.writeCalls(), 3);
        // Refusal lasts until it is switched off. The same write to "b" then goes through and
        // brings the total from one item to two.
        store.setFailWrites(false);
        QVERIFY(write(store, m_service, QStringLiteral("b"), QStringLiteral("new")));
        QCOMPARE(store.itemCount(), 2);
    }
};

KESTROVA_TEST_MAIN(TestKeychainStore)
#include "tst_keychain_store.moc"
