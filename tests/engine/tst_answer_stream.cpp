/*
 * Checks the path of an answer from the service's reply to its consumer: reply bytes are cut into
 * chunks of one word each, an in-band marker turns the rest into an error, and a stream emits the
 * chunks and then one end, or nothing more once cancelled. The splitter tests feed byte pieces
 * straight in. The other tests make a request through the provider against a fake service, mostly
 * with a reply queued beforehand, and collect the stream's signals in a shared record. Signals
 * arrive only while the event loop runs, so these tests connect after the call and then wait.
 */
#include "RunTask.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "engine/AnswerSplitter.h"
#include "engine/BackendProvider.h"
#include "engine/ProviderError.h"
#include "platform/Defaults.h"
#include "platform/NetworkError.h"
#include "service/Account.h"
#include "service/AccountError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

// What a consumer saw of one stream.
struct Seen {
    // Chunks as emitted, with their white space, so joining them with nothing between gives the
    // text back.
    QStringList words;
    // A count and not a flag, so that a second end of the same stream would show.
    int finished = 0;
    QStringList failures;
    // Waiting for ends() == 1 returns on either outcome, so a test that got the wrong one fails on
    // the next comparison and not by a timeout. It stays 0 for a running or cancelled stream.
    int ends() const { return finished + int(failures.size()); }
};

// Each connection holds its own shared pointer to the record, so the record outlives the stream if
// a test destroys that first. The context object ends the connections when it goes.
void watch(AnswerStream* stream, QObject* context, std::shared_ptr<Seen> seen) {
    QObject::connect(stream, &AnswerStream::word, context, [seen](const QString& w) { seen->words << w; });
    QObject::connect(stream, &AnswerStream::finished, context, [seen] { ++seen->finished; });
    QObject::connect(stream, &AnswerStream::failed, context,
                     [seen](const QString& description) { seen->failures << description; });
}

// The error is optional because an empty message is still an error: no value means a normal end,
// an empty string an error without text.
struct Split {
    QStringList chunks;
    std::optional<QString> error;
};

// Runs all pieces through one splitter, since words, characters and markers may span pieces.
// finish() has to come last: only then is it known that a word without white space after it, such
// as "world" in "Hello world", is complete.
Split splitPieces(const QList<QByteArray>& pieces) {
    AnswerSplitter splitter;
    Split out;
    for (const QByteArray& piece : pieces)
        out.chunks += splitter.feed(piece);
    const AnswerSplitter::End end = splitter.finish();
    out.chunks += end.chunks;
    out.error = end.error;
    return out;
}

// Built anew on each call with the same content, so a test can compare the posted JSON with
// sampleRequest().body().
AnswerRequest sampleRequest() {
    AnswerRequest request;
    request.question = QStringLiteral("Why do you want this job?");
    request.setup.roleTitle = QStringLiteral("Engineer");
    return request;
}

// A chunk holds at most one white-space character, at its end; the last may hold none.
bool wellFormed(const QStringList& chunks) {
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QString& chunk = chunks.at(i);
        // Works on graphemes because the closing white space may take several code units. In
        // "a\r\n" the last one starts at index 1, not 2, so the "\r" there is not mistaken for a
        // second white-space character. Chunks must not be empty, or there is no last character to
        // look at.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, chunk);
        finder.toEnd();
        const qsizetype lastStart = finder.toPreviousBoundary();
        // The first code unit of the last grapheme decides: in a blank followed by a combining
        // accent, that is the blank.
        const bool endsInSpace = QChar::isSpace(chunk.at(lastStart).unicode());
        // White space before the last character means two words in one chunk: "a b " has its last
        // character at 3 and fails at index 1.
        for (qsizetype j = 0; j < lastStart; ++j)
            if (QChar::isSpace(chunk.at(j).unicode()))
                return false;
        // Only the final chunk may lack white space: {"Hello", "world "} fails at its first chunk,
        // as 0 + 1 < 2.
        if (!endsInSpace && i + 1 < chunks.size())
            return false;
    }
    return true;
}

} // namespace

// Each test and each data row gets a fake service of its own, so queued replies and request counts
// don't carry over.
class TestAnswerStream : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;

    // An answer whose reply the test plays out through the returned fake stream.
    std::unique_ptr<AnswerStream> start(std::shared_ptr<Seen> seen, std::shared_ptr<FakeStream> reply,
                                        int status = 200) {
        // Queued before the request is made, so that the service has this reply ready when the
        // request comes.
        fx->service().enqueue("POST", "/api/answer", FakeReply::stream(reply, status));
        // The provider is gone when this method returns, so the stream must not depend on it.
        BackendProvider provider;
        std::unique_ptr<AnswerStream> stream = provider.stream(sampleRequest());
        watch(stream.get(), this, seen);
        return stream;
    }

private Q_SLOTS:
    // Leaves the user signed out: a test that needs an account calls fx->signIn() itself.
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
    }
    void cleanup() { fx.reset(); }

    // ---- the words of a reply ----

    void splitter_data() {
        // One row per reply: the byte pieces as the network might deliver them, the chunks
        // expected, and the error's text.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("error"); // "-" when the answer ends normally

        QTest::newRow("two words, one blank")
            << QList<QByteArray>{"Hello world"} << QStringList{"Hello ", "world"} << "-";
        // Every white-space character closes a chunk, so the second line break becomes a chunk by
        // itself.
        QTest::newRow("paragraph break")
            << QList<QByteArray>{"Hello\n\nworld"} << QStringList{"Hello\n", "\n", "world"} << "-";
        QTest::newRow("empty reply") << QList<QByteArray>{} << QStringList{} << "-";
        QTest::newRow("ends with white space") << QList<QByteArray>{"Done. "} << QStringList{"Done. "} << "-";
        QTest::newRow("word across pieces")
            << QList<QByteArray>{"He", "llo wo", "rld"} << QStringList{"Hello ", "world"} << "-";
        // A marker that stands as a word of its own ends the words. What follows is the error's
        // message, trimmed at both ends, and none of it comes out as chunks.
        QTest::newRow("leading marker") << QList<QByteArray>{"[[error]] The model is busy. Try again. "}
                                        << QStringList{} << "The model is busy. Try again.";
        // Words before the marker are still delivered. The message loses its outer line breaks but
        // keeps the three blanks inside.
        QTest::newRow("marker after words, message kept as sent")
            << QList<QByteArray>{"Sure, [[error]]\nQuota   reached.\n"} << QStringList{"Sure, "}
            << "Quota   reached.";
        // The blank closes "a ", so the tab before the marker is a chunk by itself; the tab after
        // the marker is trimmed off the message.
        QTest::newRow("marker padded by white space")
            << QList<QByteArray>{"a \t[[error]]\tbad"} << QStringList{"a ", "\t"} << "bad";
        // With nothing at all after the marker, a standard text stands in for the message.
        QTest::newRow("trailing marker") << QList<QByteArray>{"one two [[error]]"}
                                         << QStringList{"one ", "two "} << "The answer was cut off.";
        // Unlike the row above, something did follow the marker: the message is then empty after
        // trimming, and still counts as an error.
        QTest::newRow("marker and a line break only")
            << QList<QByteArray>{"[[error]]\n"} << QStringList{} << "";
        // Characters touching the marker on either side make it an ordinary word.
        QTest::newRow("marker glued to a word") << QList<QByteArray>{"x[[error]] [[error]]: y"}
                                                << QStringList{"x[[error]] ", "[[error]]: ", "y"} << "-";
        // The beginning of a marker must not go out as text before the next piece shows what it
        // is.
        QTest::newRow("marker split across pieces")
            << QList<QByteArray>{"ok [[err", "or]] gone"} << QStringList{"ok "} << "gone";
        // A "\r" at the end of a piece has to wait for the next byte: sent at once, it would part
        // from its "\n" and give two chunks.
        QTest::newRow("CR LF is one character")
            << QList<QByteArray>{"a\r", "\nb\r\n"} << QStringList{"a\r\n", "b\r\n"} << "-";
        // No byte follows, so the waiting "\r" is given out at the end.
        QTest::newRow("CR alone at the end") << QList<QByteArray>{"a\r"} << QStringList{"a\r"} << "-";
        // The é (C3 A9) is cut after one byte and the emoji (F0 9F 98 80) after two; neither may
        // turn into replacement characters.
        QTest::newRow("UTF-8 split between pieces")
            << QList<QByteArray>{"caf\xC3", "\xA9 \xF0\x9F", "\x98\x80!"} << QStringList{"café ", "😀!"}
            << "-";
        QTest::newRow("invalid byte") << QList<QByteArray>{"a\xFF b"} << QStringList{"a\uFFFD ", "b"} << "-";
        // E2 82 lacks its third byte. The end of the reply settles that, with one replacement
        // character for each of the two bytes.
        QTest::newRow("incomplete character at the end")
            << QList<QByteArray>{"ab\xE2", "\x82"} << QStringList{"ab\uFFFD\uFFFD"} << "-";
        // Two things are pending at the end, and they come out in order: the "\r" closes its
        // chunk, then the two replacement characters follow.
        QTest::newRow("incomplete character after CR")
            << QList<QByteArray>{"a\r\xE2\x82"} << QStringList{"a\r", "\uFFFD\uFFFD"} << "-";
        // The "x" can't continue E2 82, so those two bytes are replaced while the "x" itself stays
        // part of the word.
        QTest::newRow("invalid sequence across pieces keeps the next byte")
            << QList<QByteArray>{"a\xE2\x82", "x y"} << QStringList{"a\uFFFD\uFFFDx ", "y"} << "-";
        // No-break space, ideographic space and line separator close a chunk too. The literals are
        // broken up because a letter such as "b" right after \xA0 would be read as another hex
        // digit.
        QTest::newRow("other white space") << QList<QByteArray>{"a\xC2\xA0"
                                                                "b\xE3\x80\x80"
                                                                "c\xE2\x80\xA8"
                                                                "d"}
                                           << QStringList{"a\u00A0", "b\u3000", "c\u2028", "d"} << "-";
        QTest::newRow("zero-width space is no white space") << QList<QByteArray>{"a\xE2\x80\x8B"
                                                                                 "b c"}
                                                            << QStringList{"a\u200Bb ", "c"} << "-";
        // The accent forms one character with the blank, so the chunk ends after it; a cut at the
        // blank would leave the next chunk starting with a bare accent.
        QTest::newRow("combining mark stays with its blank") << QList<QByteArray>{"a \xCC\x81"
                                                                                  "b"}
                                                             << QStringList{"a \u0301", "b"} << "-";
        // The mark arrives in two pieces and must come out as U+FEFF at the start of the first
        // word, since the text is to be passed on unchanged.
        QTest::newRow("byte-order mark kept") << QList<QByteArray>{"\xEF\xBB", "\xBF"
                                                                               "Hi"}
                                              << QStringList{QChar(0xFEFF) + QString("Hi")} << "-";
    }
    void splitter() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, chunks);
        QFETCH(QString, error);
        const Split split = splitPieces(pieces);
        QCOMPARE(split.chunks, chunks);
        // Compares presence before text, so a row with an empty message still demands an error.
        QCOMPARE(split.error.has_value(), error != "-");
        if (split.error)
            QCOMPARE(*split.error, error);
    }

    // Cuts random text at random bytes and checks what must hold for any cut: the chunks join back
    // to the text, equal those of the uncut reply, and are well formed.
    void randomSplitsJoinBackExactly() {
        // The blank is listed three times so that words end often. There are no square brackets,
        // so an error marker can't come up by chance.
        const QStringList alphabet = {"a", "b",        "Z",      "7",      ",", ".",       " ",  " ",
                                      " ", "\n",       "\r\n",   "\t",     "é", "e\u0301", "中", "文",
                                      "😀", "👍🏽", "\u00A0", "\u3000", "ß", "’",       "-"};
        // Differs from run to run; it is part of the failure message, so a failing round can be
        // repeated by setting this seed.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int round = 0; round < 300; ++round) {
            QString text;
            // The upper bound is exclusive: 0 to 79 entries. Length 0 checks that no pieces and
            // one empty piece both give no chunks.
            const int length = random.bounded(0, 80);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(int(alphabet.size())));
            const QByteArray bytes = text.toUtf8();
            QList<QByteArray> pieces;
            for (qsizetype at = 0; at < bytes.size();) {
                // 1 to 7 bytes, which cuts through multi-byte characters often. The last piece may
                // be shorter, as mid() stops at the end of the data.
                const qsizetype size = random.bounded(1, 8);
                pieces << bytes.mid(at, size);
                at += size;
            }
            const Split split = splitPieces(pieces);
            const Split whole = splitPieces({bytes});
            const QString context = QStringLiteral("seed %1, round %2").arg(seed).arg(round);
            QVERIFY2(!split.error, qPrintable(context));
            QVERIFY2(split.chunks.join(QString()) == text, qPrintable(context));
            QVERIFY2(split.chunks == whole.chunks, qPrintable(context));
            QVERIFY2(wellFormed(split.chunks), qPrintable(context));
        }
    }

    // ---- the request ----

    void requestKeepsTheLatestTurnsAndPairs() {
        // Goes over both limits, with 55 turns for 40 places and 20 pairs for 12, to show that the
        // oldest entries are dropped and the order is kept.
        AnswerRequest request = sampleRequest();
        for (int i = 0; i < 55; ++i) {
            AnswerRequest::Turn turn;
            turn.speaker = i % 2 ? Speaker::me : Speaker::them;
            turn.text = QStringLiteral("turn %1").arg(i);
            request.history << turn;
        }
        for (int i = 0; i < 20; ++i) {
            AnswerRequest::UsedPair pair;
            pair.question = QStringLiteral("q%1").arg(i);
            pair.answer = QStringLiteral("a%1").arg(i);
            request.used << pair;
        }
        request.different = true;

        const QJsonObject body = request.body();
        // QJsonObject lists its keys sorted, hence the alphabetical order here. Comparing the
        // whole list also catches a field too many.
        QCOMPARE(body.keys(), (QStringList{"different", "followUp", "history", "question", "setup", "used"}));
        const QJsonArray history = body.value("history").toArray();
        QCOMPARE(history.size(), 40);
        // 55 - 40 = 15 is the first turn kept. It is odd, so the loop above gave it to
        // Speaker::me, sent as "You"; turn 54 is even and sent as "Panel".
        QCOMPARE(history.first().toObject(), (QJsonObject{{"speaker", "You"}, {"text", "turn 15"}}));
        QCOMPARE(history.last().toObject(), (QJsonObject{{"speaker", "Panel"}, {"text", "turn 54"}}));
        const QJsonArray used = body.value("used").toArray();
        QCOMPARE(used.size(), 12);
        // 20 - 12 = 8, so the pairs q0 to q7 are left out.
        QCOMPARE(used.first().toObject(), (QJsonObject{{"question", "q8"}, {"answer", "a8"}}));
        QCOMPARE(used.last().toObject(), (QJsonObject{{"question", "q19"}, {"answer", "a19"}}));
        QCOMPARE(body.value("setup").toObject(), request.setup.payload());
        QCOMPARE(body.value("different"), QJsonValue(true));
        QCOMPARE(body.value("followUp"), QJsonValue(false));
    }

    void postsTheRequestForTheSignedInUser() {
        fx->signIn();
        const QUuid session = QUuid::createUuid();
        Account::shared().setCurrentSessionId(session);
        auto seen = std::make_shared<Seen>();
        auto reply = std::make_shared<FakeStream>();
        // Ended with nothing sent: a 200 with an empty body is a normal, wordless answer.
        reply->finish();
        auto stream = start(seen, reply);
        QTRY_COMPARE(seen->finished, 1);

        const auto request = fx->service().last("POST", "/api/answer");
        QVERIFY(request);
        QCOMPARE(request->json(), sampleRequest().body());
        // Asks for an uncompressed reply, so that the bytes can be split into words as they come
        // in.
        QCOMPARE(request->header("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(request->header("Content-Type"), QByteArray("application/json"));
        QVERIFY(fx->service().isValidAccessToken(request->bearerToken()));
        QCOMPARE(request->header("X-Session-Id"), session.toString(QUuid::WithoutBraces).toLower().toUtf8());
        QVERIFY(seen->words.isEmpty());
    }

    // ---- reading the reply ----

    void wordsArriveWhileTheAnswerIsWritten() {
        fx->signIn();
        auto seen = std::make_shared<Seen>();
        auto reply = std::make_shared<FakeStream>();
        auto stream = start(seen, reply);
        QVERIFY(reply->waitForRequest());
        reply->send("Hel");
        reply->send("lo th");
        // "Hello " is complete with its blank, while "th" is held back because more of the word
        // may follow.
        QTRY_COMPARE(seen->words, QStringList{"Hello "});
        QVERIFY(stream->isRunning());
        // A character cut in two by the network is decoded whole.
        reply->send("ere, caf\xC3");
        reply->send("\xA9\n\nBye");
        // "th" and "ere, " have become one word. "Bye" has arrived as well but has no white space
        // after it, so it appears only once the reply is finished.
        QTRY_COMPARE(seen->words, (QStringList{"Hello ", "there, ", "café\n", "\n"}));
        QCOMPARE(seen->ends(), 0);
        reply->finish();
        QTRY_COMPARE(seen->finished, 1);
        QCOMPARE(seen->words, (QStringList{"Hello ", "there, ", "café\n", "\n", "Bye"}));
        QVERIFY(seen->failures.isEmpty());
    }

    void inBandErrorEndsTheStream() {
        fx->signIn();
        auto seen = std::make_shared<Seen>();
        auto reply = std::make_shared<FakeStream>();
        // The message is spread over two sends, so it is complete only when the reply ends.
        reply->send("Good question. [[error]] The model ");
        reply->send("is overloaded.\n");
        reply->finish();
        auto stream = start(seen, reply);
        QTRY_COMPARE(seen->ends(), 1);
        QCOMPARE(seen->words, (QStringList{"Good ", "question. "}));
        QCOMPARE(seen->failures, QStringList{"The model is overloaded."});
        try {
            std::rethrow_exception(stream->error());
        } catch (const ProviderError& e) {
            // An in-band error comes in a 200 reply, so the exception carries code 0.
            QCOMPARE(e.code(), 0);
        }
    }

    // A JSON body's "message", "error" or "msg" is shown as sent. Without one, the text depends on
    // the status, and a plain body such as "upgrade" is not shown.
    void onlyA200IsStreamed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("426 asks for an update") << 426 << QByteArray("upgrade") << "Server error 426.";
        // Being in the 2xx range is not enough: these words must not reach the consumer.
        QTest::newRow("201 with words") << 201 << QByteArray("Hello world") << "Server error 201.";
        QTest::newRow("201 with a message") << 201 << QByteArray("{\"message\":\"Queued\"}") << "Queued";
        QTest::newRow("204") << 204 << QByteArray() << "Server error 204.";
        QTest::newRow("503 with an error")
            << 503 << QByteArray("{\"error\":\"Answers are paused for maintenance.\"}")
            << "Answers are paused for maintenance.";
        QTest::newRow("500 empty") << 500 << QByteArray()
                                   << "The Kestrova server had a problem (error 500). Try again in a moment.";
        QTest::newRow("401 is not retried")
            << 401 << QByteArray() << "Your sign-in has expired. Sign in again in Settings.";
        QTest::newRow("429") << 429 << QByteArray("{\"msg\":\"Slow down\"}") << "Slow down";
    }
    void onlyA200IsStreamed() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        fx->signIn();
        // Set up before the request, since a spy misses signals emitted earlier.
        QSignalSpy updateRequired(&Account::shared(), &Account::updateRequired);
        fx->service().enqueue("POST", "/api/answer",
                              status == 204 ? FakeReply::empty(204)
                                            : FakeReply::raw(status, body).chunked(3));
        auto seen = std::make_shared<Seen>();
        BackendProvider provider;
        auto stream = provider.stream(sampleRequest());
        watch(stream.get(), this, seen);
        QTRY_COMPARE(seen->ends(), 1);
        QVERIFY(seen->words.isEmpty());
        QCOMPARE(seen->failures, QStringList{message});
        // One request and no call for a new token: a refusal, 401 included, is final for this
        // stream.
        QCOMPARE(fx->service().count("POST", "/api/answer"), 1);
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), 0);
        QCOMPARE(updateRequired.size(), status == 426 ? 1 : 0);
        // Becomes true only for the expected type and code; another exception type leaves it
        // false, so the check below fails instead of the exception leaving the test.
        bool isProviderError = false;
        try {
            std::rethrow_exception(stream->error());
        } catch (const ProviderError& e) {
            isProviderError = e.code() == 0;
        } catch (...) {
        }
        QVERIFY(isProviderError);
    }

    // The two ways a client can tell that a body is incomplete: a missing last chunk, or fewer
    // bytes than announced.
    void droppedConnectionIsAnError_data() {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("chunked reply") << true;
        QTest::newRow("reply with a length") << false;
    }
    void droppedConnectionIsAnError() {
        QFETCH(bool, chunked);
        fx->signIn();
        auto seen = std::make_shared<Seen>();
        std::unique_ptr<AnswerStream> stream;
        if (chunked) {
            auto reply = std::make_shared<FakeStream>();
            reply->send("one two thr");
            reply->drop();
            stream = start(seen, reply);
        } else {
            fx->service().enqueue("POST", "/api/answer", FakeReply::dropMidBody(200, "one two thr"));
            stream = BackendProvider().stream(sampleRequest());
            watch(stream.get(), this, seen);
        }
        QTRY_COMPARE(seen->ends(), 1);
        // Now and then (about one run in 300 on a loaded machine) Qt 6.4 takes the close of a
        // chunked reply for its end and reports it complete, without an error: no client of
        // it can tell that apart from a whole answer. What follows holds whenever the drop
        // is reported.
        if (chunked && seen->finished == 1)
            QSKIP("Qt reported the dropped chunked reply as complete");
        // "thr" is not delivered: after a drop, nobody knows whether the word was whole.
        QCOMPARE(seen->words, (QStringList{"one ", "two "}));
        QCOMPARE(seen->finished, 0);
        QCOMPARE(seen->failures.size(), 1);
        QVERIFY(!seen->failures.first().isEmpty());
        bool isNetworkError = false;
        try {
            std::rethrow_exception(stream->error());
        } catch (const NetworkError& e) {
            // OperationCanceledError is what Qt reports when the client itself aborts, so a drop
            // by the server must carry another code.
            isNetworkError = e.code() != QNetworkReply::OperationCanceledError;
        } catch (...) {
        }
        QVERIFY(isNetworkError);
    }

    // An answer, or a refusal, that goes on far past any real one ends with an error that
    // says so, and its connection is closed.
    void endlessRepliesAreCut_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("size");
        // The limit comes from the provider's constant but the size is written out, so changing
        // the constant means changing this text too.
        QTest::newRow("an answer") << 200 << BackendProvider::maximumAnswerBytes << "1 MiB";
        QTest::newRow("a refusal") << 503 << BackendProvider::maximumRefusalBytes << "64 KiB";
    }
    void endlessRepliesAreCut() {
        QFETCH(int, status);
        QFETCH(qint64, limit);
        QFETCH(QString, size);
        fx->signIn();
        auto reply = std::make_shared<FakeStream>();
        auto seen = std::make_shared<Seen>();
        auto stream = start(seen, reply, status);
        qint64 sent = 0;
        // Sends from the event loop that the wait below keeps running, so sending and reading take
        // turns on this thread.
        QTimer feeder;
        connect(&feeder, &QTimer::timeout, this, [&] {
            // Stops by itself far past the limit, so a failing test ends.
            if (reply->clientClosed() || sent > 16 * limit)
                return;
            // 5 bytes times 16 * 1024 is 81,920 bytes a tick: one tick passes the 64 KiB limit,
            // and 13 ticks pass 1 MiB.
            reply->send(QByteArray("word ").repeated(16 * 1024));
            sent += 5 * 16 * 1024;
        });
        feeder.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(seen->ends(), 1, 30000);
        QCOMPARE(seen->failures,
                 QStringList{QStringLiteral("The server's reply was longer than %1, more than any "
                                            "real reply, so Kestrova stopped reading it.")
                                 .arg(size)});
        // Reporting the error is not enough: the client must also hang up, as this server never
        // ends the reply.
        QVERIFY(reply->waitForClientClose());
        // Leaves room for data already on its way in buffers. For an answer the bound is 2 + 8 =
        // 10 MiB, below the 16 MiB at which the feeder gives up, so a client that reads on fails
        // here.
        QVERIFY2(sent <= 2 * limit + 8 * 1024 * 1024, qPrintable(QString::number(sent)));
    }

    // ---- cancelling ----

    void stoppingAfterTheFirstWordIsSilent_data() {
        QTest::addColumn<bool>("drop");
        QTest::newRow("the stream is dropped") << true;
        QTest::newRow("the stream is cancelled") << false;
    }
    void stoppingAfterTheFirstWordIsSilent() {
        QFETCH(bool, drop);
        fx->signIn();
        auto seen = std::make_shared<Seen>();
        auto reply = std::make_shared<FakeStream>();
        // Both words arrive in one read: the second must not follow the cancellation.
        reply->send("first second ");
        std::unique_ptr<AnswerStream> stream = start(seen, reply);
        AnswerStream* raw = stream.get();
        // Connected after watch(), and slots run in the order of connection, so "first " is
        // recorded before the stream is stopped. The stream is destroyed or cancelled from inside
        // its own signal, and has to cope with both.
        connect(raw, &AnswerStream::word, this, [&stream, drop] {
            if (drop)
                stream.reset();
            else
                stream->cancel();
        });
        QVERIFY(reply->waitForClientClose());
        // Sent after the client hung up, to show that neither words nor an end come through any
        // more.
        reply->send("third ");
        reply->finish();
        // There is no signal to wait for when nothing should happen, so the test allows a fixed
        // time for a stray one.
        QTest::qWait(100);
        QCOMPARE(seen->words, QStringList{"first "});
        QCOMPARE(seen->ends(), 0);
        QCOMPARE(bool(stream), !drop);
        if (stream)
            QVERIFY(stream->isCancelled());
    }

    // Cancels before the event loop runs again, which works only because stream() doesn't send
    // during the call. The user is signed in, so the missing request is due to the cancellation
    // alone.
    void cancelBeforeTheRequestIsSent() {
        fx->signIn();
        auto seen = std::make_shared<Seen>();
        auto stream = BackendProvider().stream(sampleRequest());
        watch(stream.get(), this, seen);
        stream->cancel();
        QTest::qWait(100);
        QCOMPARE(fx->service().count("POST", "/api/answer"), 0);
        QCOMPARE(seen->ends(), 0);
    }

    // ---- before any request ----

    void signedOutFailsAfterTheCallReturns() {
        auto seen = std::make_shared<Seen>();
        auto stream = BackendProvider().stream(sampleRequest());
        // Connected after the call: the failure still arrives.
        watch(stream.get(), this, seen);
        QTRY_COMPARE(seen->ends(), 1);
        QCOMPARE(seen->failures,
                 QStringList{
                     "You're signed out. Sign in again in Settings (the person icon at the top of Home)."});
        // The failure is found on this side, without asking the service.
        QCOMPARE(fx->service().count("POST", "/api/answer"), 0);
        bool isAccountError = false;
        try {
            std::rethrow_exception(stream->error());
        } catch (const AccountError& e) {
            // The original exception type is kept, so a caller can tell a missing sign-in from a
            // refusal by the service.
            isAccountError = e.kind() == AccountError::Kind::notSignedIn;
        } catch (...) {
        }
        QVERIFY(isAccountError);
    }

    // ---- the fake service's own answer ----

    void cannedAnswerStreamsWordByWord() {
        // No reply is queued here, so the service falls back on its own answer.
        fx->signIn();
        auto seen = std::make_shared<Seen>();
        auto stream = BackendProvider().stream(sampleRequest());
        watch(stream.get(), this, seen);
        QTRY_VERIFY(!seen->words.isEmpty());
        // Words are there while the stream is still open, which shows that the answer isn't held
        // back until it is complete.
        QCOMPARE(seen->ends(), 0);
        // The answer is written bit by bit, so it gets more than the usual 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(seen->finished, 1, 20000);
        QVERIFY(seen->words.size() > 10);
        QVERIFY(seen->words.join(QString()).startsWith("Sure. In my last role"));
    }
};

KESTROVA_TEST_MAIN(TestAnswerStream)
#include "tst_answer_stream.moc"
