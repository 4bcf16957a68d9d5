#include "FakeService.h"
#include "FakeStream.h"
#include "TestEnv.h"

#include "platform/Network.h"
#include "platform/UpdateChecker.h"

#include <QTimer>

// The update check reads a small feed; a reply far longer than any feed fails the check
// instead of filling the memory.
class TestUpdateChecker : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    QUrl feed() const { return service->url().resolved(QUrl("/updates/latest.json")); }

    UpdateChecker::Result check() {
        UpdateChecker checker(feed(), QStringLiteral("1.0.0"), nullptr);
        std::optional<UpdateChecker::Result> result;
        connect(&checker, &UpdateChecker::checkFinished, this,
                [&result](const UpdateChecker::Result& finished) { result = finished; });
        checker.checkForUpdates();
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
            qFatal("the update check did not finish");
        return *result;
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        service = std::make_unique<FakeService>();
    }
    void cleanup() { service.reset(); }

    void smallFeedIsRead() {
        service->on("GET", "/updates/latest.json", FakeReply::raw(200, R"({"version": "2.0.0"})"));
        const UpdateChecker::Result result = check();
        QVERIFY(!result.error);
        QVERIFY(result.updateAvailable);
    }

    // A valid feed padded past the limit is not read, although it would parse.
    void paddedFeedFails() {
        QByteArray body = R"({"version": "2.0.0")";
        body += QByteArray(UpdateChecker::maximumFeedBytes, ' ') + "}";
        service->on("GET", "/updates/latest.json", FakeReply::raw(200, body));
        const UpdateChecker::Result result = check();
        QCOMPARE(result.error.value_or(QString()), QStringLiteral("The update feed could not be read."));
        QVERIFY(!result.updateAvailable);
    }

    // A reply that never ends is abandoned once it passes the limit: dropped, never aborted,
    // since an abort can land on a failure already on its way from Qt's network thread.
    void endlessReplyIsDropped() {
        int aborted = 0;
        connect(&Network::manager(), &QNetworkAccessManager::finished, this,
                [&aborted](QNetworkReply* reply) {
                    aborted += reply->error() == QNetworkReply::OperationCanceledError;
                });
        auto stream = std::make_shared<FakeStream>();
        service->on("GET", "/updates/latest.json", FakeReply::stream(stream));
        QTimer feeder;
        qint64 sent = 0;
        connect(&feeder, &QTimer::timeout, this, [&] {
            // Stop by itself at 64 times the limit, so a failing test ends.
            if (stream->clientClosed() || sent > 64 * UpdateChecker::maximumFeedBytes)
                return;
            stream->send(QByteArray(16 * 1024, ' '));
            sent += 16 * 1024;
        });
        feeder.start(1);
        const UpdateChecker::Result result = check();
        QCOMPARE(result.error.value_or(QString()), QStringLiteral("The update feed could not be read."));
        QVERIFY(stream->waitForClientClose());
        QVERIFY(sent <= 8 * UpdateChecker::maximumFeedBytes);
        QCOMPARE(aborted, 0);
        disconnect(&Network::manager(), nullptr, this, nullptr);
    }
};

KESTROVA_TEST_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"
