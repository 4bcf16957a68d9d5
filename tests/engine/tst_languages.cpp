/*
 * Checks which languages LanguageSupport offers once a RecognitionLocales source has said which
 * locales it serves. FakeLocales plays that source: it logs what it is asked, so tests can count
 * requests, and it can delay its answers on a FakeClock to hold a load halfway. Later tests put
 * PocketsphinxLocales in its place, on a model folder of empty files, or go through the
 * process-wide source behind shared(). The result of load() shows in available() once the load has
 * finished; until then the English defaults stand.
 */
#include "FakeClock.h"
#include "TestEnv.h"

#include "engine/LanguageSupport.h"
#include "platform/RecognitionLocales.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
using E = SessionSetup::English;
// Expected before a load and also after one that found nothing served. Comparing lists checks the
// order too.
const QList<E> kEnglish{E::australian, E::british, E::american};

// Serves a fixed set of locale identifiers, optionally taking a while to answer each.
class FakeLocales : public RecognitionLocales {
public:
    explicit FakeLocales(QSet<QString> served, qint64 delayMs = 0)
        : served(std::move(served))
        , delayMs(delayMs) {}
    // The id is taken by value because the coroutine still needs it after co_await. It is logged
    // before the delay, so a request that is still waiting already counts.
    QCoro::Task<bool> supports(QString localeId) override {
        asked << localeId;
        // Without a delay the coroutine never suspends, so a load can finish with no FakeClock to
        // advance.
        if (delayMs > 0)
            co_await Clock::instance().delay(delayMs);
        co_return served.contains(localeId);
    }
    QSet<QString> served;
    qint64 delayMs;
    QStringList asked;
};

void makeModel(const QString& dir) {
    // One call makes both levels: mdef lies in the inner folder, the other two files in the outer
    // one.
    QDir().mkpath(dir + "/en-us/en-us");
    for (const char* file : {"/en-us/en-us/mdef", "/en-us/en-us.lm.bin", "/en-us/cmudict-en-us.dict"}) {
        QFile f(dir + QLatin1String(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}
} // namespace

class TestLanguages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::reset(); }

    void startsWithTheEnglishVariants() {
        FakeLocales source({});
        LanguageSupport languages(&source);
        QCOMPARE(languages.available(), kEnglish);
        QVERIFY(!languages.loaded());
        QVERIFY(source.asked.isEmpty());
    }

    void keepsServedLanguagesInCaseOrder() {
        // Four entries are served but three languages come out: "german" is no locale id that
        // load() asks for. The set has no order, so the order of the result comes from the
        // languages.
        FakeLocales source({"de-CH", "en-US", "zh-HK", "german"});
        LanguageSupport languages(&source);
        QSignalSpy changed(&languages, &LanguageSupport::availableChanged);
        QCoro::waitFor(languages.load());
        QCOMPARE(languages.available(), (QList<E>{E::american, E::germanSwiss, E::cantonese}));
        QCOMPARE(changed.count(), 1);
        // The first three are asked for under their speech locales, every language once, in order.
        QCOMPARE(source.asked.size(), 39);
        QCOMPARE(source.asked.mid(0, 4), (QStringList{"en-AU", "en-GB", "en-US", "en-CA"}));
    }

    void nothingServedKeepsTheDefaultsAndIsNotRepeated() {
        FakeLocales source({"de", "english"});
        LanguageSupport languages(&source);
        QSignalSpy changed(&languages, &LanguageSupport::availableChanged);
        QCoro::waitFor(languages.load());
        QCOMPARE(languages.available(), kEnglish);
        QCOMPARE(changed.count(), 0);
        QVERIFY(languages.loaded());
        source.served = {"fr-FR"};
        QCoro::waitFor(languages.load());
        QCOMPARE(source.asked.size(), 39);
        QCOMPARE(languages.available(), kEnglish);
    }

    // loaded() turns true when a load starts, not when it ends, and that makes the second call
    // return at once. Locales are asked one after another: one request is out at first, and 39
    // answers of 100 ms need 3900 ms. Italian then replaces the English defaults instead of
    // joining them.
    void secondLoadWhileWaitingReturnsAtOnce() {
        FakeClock clock;
        FakeLocales source({"it-IT"}, 100);
        LanguageSupport languages(&source);
        auto first = languages.load();
        QVERIFY(!first.isReady());
        QVERIFY(languages.loaded());
        auto second = languages.load();
        QVERIFY(second.isReady());
        QCOMPARE(languages.available(), kEnglish);
        QCOMPARE(source.asked.size(), 1);
        clock.advance(39 * 100);
        QVERIFY(first.isReady());
        QCOMPARE(languages.available(), QList<E>{E::italian});
        QCOMPARE(source.asked.size(), 39);
    }

    void loadOutlivedByItsObjectDoesNothing() {
        FakeClock clock;
        FakeLocales source({"it-IT"}, 100);
        auto* languages = new LanguageSupport(&source);
        auto task = languages->load();
        // The load is suspended in its first request here. When that answer arrives the object is
        // gone, so the task finishes without asking for a second locale.
        delete languages;
        clock.advance(39 * 100);
        QVERIFY(task.isReady());
        QCOMPARE(source.asked.size(), 1);
    }

    void pocketsphinxModelServesEveryEnglishVariant_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("served");
        QTest::newRow("en-AU") << "en-AU" << true;
        QTest::newRow("en-US") << "en-US" << true;
        QTest::newRow("en-ZA") << "en-ZA" << true;
        QTest::newRow("bare en") << "en" << true;
        QTest::newRow("raw value") << "australian" << false;
        QTest::newRow("upper case") << "EN-US" << false;
        QTest::newRow("de-CH") << "de-CH" << false;
        // The language part must be exactly "en": a mere prefix test would let "enx-US" through.
        QTest::newRow("enx") << "enx-US" << false;
    }
    void pocketsphinxModelServesEveryEnglishVariant() {
        QFETCH(QString, locale);
        QFETCH(bool, served);
        QTemporaryDir dir;
        makeModel(dir.path());
        PocketsphinxLocales model(dir.path());
        QVERIFY(model.modelInstalled());
        QCOMPARE(QCoro::waitFor(model.supports(locale)), served);

        PocketsphinxLocales missing(dir.path() + "/nowhere");
        QVERIFY(!missing.modelInstalled());
        QVERIFY(!QCoro::waitFor(missing.supports(locale)));
    }

    void installedModelGivesTheNineEnglishVariants() {
        PocketsphinxLocales installed;
        if (!installed.modelInstalled())
            QSKIP("The pocketsphinx English model is not installed");
        LanguageSupport languages(&installed);
        QCoro::waitFor(languages.load());
        QCOMPARE(languages.available(),
                 (QList<E>{E::australian, E::british, E::american, E::canadian, E::irish, E::newZealand,
                           E::indian, E::singapore, E::southAfrican}));
    }

    void sharedInstanceUsesTheProcessWideSource() {
        FakeLocales source({"ja-JP"});
        // Set before the load, because a finished load is not repeated. It is cleared again
        // because the source lives on this function's stack; the list already loaded stays.
        RecognitionLocales::setInstance(&source);
        QCoro::waitFor(LanguageSupport::shared().load());
        RecognitionLocales::setInstance(nullptr);
        QCOMPARE(LanguageSupport::shared().available(), QList<E>{E::japanese});
        QCOMPARE(&LanguageSupport::shared(), &LanguageSupport::shared());
    }

    void recognizerLocaleIds() {
        QCOMPARE(LanguageSupport::recognizerLocaleIds({"en_US", "de_CH", "zh-Hant_TW", "de"}),
                 (QStringList{"en-US", "de-CH", "zh-Hant-TW", "de"}));
    }
};

KESTROVA_TEST_MAIN(TestLanguages)
#include "tst_languages.moc"
