#include "TestEnv.h"

#include "platform/LetGo.h"

#include <QList>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// Notes the thread it is destroyed on.
class Probe {
public:
    explicit Probe(std::atomic<Qt::HANDLE>& where)
        : m_where(where) {}
    ~Probe() { m_where = QThread::currentThreadId(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

private:
    std::atomic<Qt::HANDLE>& m_where;
};

} // namespace

class TestLetGo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A container let go is freed on another thread, the caller's copies moved into it:
    // freed on the caller's, a listing of thousands of sessions held the main thread.
    void aValueIsFreedOnAnotherThread() {
        std::atomic<Qt::HANDLE> where{nullptr};
        QList<std::shared_ptr<Probe>> held{std::make_shared<Probe>(where)};
        letGoElsewhere(std::move(held));
        QTRY_VERIFY(where.load() != nullptr);
        QVERIFY(where.load() != QThread::currentThreadId());
    }
};

KESTROVA_TEST_MAIN(TestLetGo)
#include "tst_letgo.moc"
