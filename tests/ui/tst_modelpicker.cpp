// The answer-model picker over the library's models: names, order, and that it shows the
// setup's model through every refresh and writes only what the user chooses.
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "service/LibraryStore.h"
#include "ui/ModelPicker.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

using Models = QMap<QString, QStringList>;

// The profile reply: every provider listed and available.
FakeReply profile(const Models& models, const QString& defaultModel = {}) {
    QJsonObject byProvider;
    QJsonArray available;
    for (auto it = models.cbegin(); it != models.cend(); ++it) {
        byProvider.insert(it.key(), QJsonArray::fromStringList(it.value()));
        available.append(it.key());
    }
    QJsonObject body{{"models", byProvider}, {"available", available}};
    // The default is sent under the provider anthropic, so pass one of its models. Without one the
    // key is left out, and the picker's first entry reads just "Default".
    if (!defaultModel.isEmpty())
        body.insert("default", QJsonObject{{"provider", "anthropic"}, {"model", defaultModel}});
    return FakeReply::json(200, body);
}

// claude-opus-4-1 is in none of these lists; unavailableChoiceDropsTheProvider needs it to stay
// out.
const Models kModels{{"anthropic", {"claude-sonnet-4-5", "claude-haiku-4-5"}},
                     {"openai", {"gpt-5-mini"}},
                     {"xai", {"grok-4"}}};

} // namespace

class TestModelPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

    // Publishes the models: the service's profile from now on, read once.
    void publish(const Models& models, const QString& defaultModel = {}) {
        // The reply is registered before the refresh asks for it. Tests read the picker right
        // after publish, so they count on runTask returning only when the refresh is over.
        fx->service().on("GET", "api/profile", profile(models, defaultModel));
        runTask(fx->library().refreshModels());
    }

    // Chooses the entry with that text as a user does: from the keyboard, which moves through
    // the entries like the menu does.
    static void choose(ModelPicker& picker, const QString& text) {
        // findText matches the whole text by default, so a hint belongs to it: "GPT-5-mini ·
        // fast", not "GPT-5-mini".
        const int target = picker.findText(text);
        QVERIFY2(target >= 0, qPrintable(text));
        picker.setFocus();
        // The keys pass over section headings, so the loop watches the index instead of counting
        // presses. A QComboBox emits activated at each step, so models on the way are chosen too
        // and only the last choice stands.
        const Qt::Key key = target > picker.currentIndex() ? Qt::Key_Down : Qt::Key_Up;
        // Twenty presses at most, so a key that no longer moves the index ends in the failed
        // comparison below and not in an endless loop.
        for (int guard = 0; picker.currentIndex() != target && guard < 20; ++guard)
            QTest::keyClick(&picker, key);
        QCOMPARE(picker.currentIndex(), target);
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so no test sees the models another one
    // published.
    void init() { fx = std::make_unique<ViewFixture>(); }
    // The pickers are locals of the tests, so they are gone before the library they were built on.
    void cleanup() { fx.reset(); }

    void displayNames_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("sonnet") << "claude-sonnet-4-5"
                                << "Claude Sonnet 4.5 · best answers";
        QTest::newRow("date left out") << "claude-sonnet-4-5-20250929"
                                       << "Claude Sonnet 4.5 · best answers";
        // The quick ending decides the hint: without it the same model reads "Claude Haiku 4.5 ·
        // fastest", as choicesReachTheSetup expects.
        QTest::newRow("quick before the tags") << "claude-haiku-4-5-quick"
                                               << "Claude Haiku 4.5 · no thinking, faster";
        QTest::newRow("opus") << "claude-opus-4-1"
                              << "Claude Opus 4.1 · most capable, slower";
        // The family is put in normal case for the name, but gets no hint here, unlike the
        // lower-case opus above.
        QTest::newRow("family in capitals") << "claude-OPUS-4"
                                            << "Claude Opus 4";
        // Nothing follows the prefix, so the name must not end in a stray space.
        QTest::newRow("prefix alone") << "claude-"
                                      << "Claude";
        // GPT names keep their hyphens, and "mini" stays in the name while it also brings the
        // hint.
        QTest::newRow("gpt") << "gpt-5-mini"
                             << "GPT-5-mini · fast";
        QTest::newRow("gpt without a tag") << "gpt-4.1"
                                           << "GPT-4.1";
        QTest::newRow("grok") << "grok-4"
                              << "Grok 4";
        // Here "fast" leaves the name and becomes the hint, while "non-reasoning" moves into
        // brackets.
        QTest::newRow("grok non-reasoning") << "grok-4-fast-non-reasoning"
                                            << "Grok 4 (non-reasoning) · fast";
        // An id of no known family is shown as it is.
        QTest::newRow("unknown") << "o3"
                                 << "o3";
    }
    void displayNames() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QCOMPARE(ModelPicker::displayName(id), name);
    }

    void providersKeepTheirOrder() {
        // The map sorts its keys, so the providers go in as beta, mistral, openai, xai, zeta. The
        // expected list shows openai and xai moved to the front and the others left in
        // alphabetical order.
        const Models models{
            {"mistral", {"m"}}, {"xai", {"x"}}, {"zeta", {"z"}}, {"openai", {"o"}}, {"beta", {"b"}}};
        QCOMPARE(ModelPicker::providerOrder(models),
                 (QStringList{"openai", "xai", "beta", "mistral", "zeta"}));
        QCOMPARE(ModelPicker::providerTitle("openai"), QStringLiteral("OpenAI"));
        QCOMPARE(ModelPicker::providerTitle("xai"), QStringLiteral("Grok (xAI)"));
        QCOMPARE(ModelPicker::providerTitle("anthropic"), QStringLiteral("Claude (Anthropic)"));
        // A provider without a title of its own is shown by its id.
        QCOMPARE(ModelPicker::providerTitle("mistral"), QStringLiteral("mistral"));
    }

    void menuEntries() {
        using K = ModelPicker::Entry::Kind;
        // The map holds mistral before xai, so the expected entries also show that the menu
        // follows the provider order and not the map's.
        const Models models{{"xai", {"grok-4"}}, {"mistral", {"mistral-large"}}};
        const QList<ModelPicker::Entry> plain = ModelPicker::entries(models, std::nullopt, std::nullopt);
        QCOMPARE(plain, (QList<ModelPicker::Entry>{{K::defaultModel, "Default", ""},
                                                   {K::section, "Grok (xAI)", ""},
                                                   {K::model, "Grok 4", "grok-4"},
                                                   {K::section, "mistral", ""},
                                                   {K::model, "mistral-large", "mistral-large"}}));
        // The default names its model without the hint; an unlisted choice comes last.
        const LibraryStore::DefaultModel fallback{"anthropic", "claude-sonnet-4-5"};
        // Neither the default's model nor the chosen one is in the models passed here: the default
        // is still named, and the chosen one is added at the end as unavailable.
        const QList<ModelPicker::Entry> withMissing =
            ModelPicker::entries(models, fallback, QString("claude-opus-4-1"));
        QCOMPARE(withMissing.first().text, QStringLiteral("Default: Claude Sonnet 4.5"));
        QCOMPARE(withMissing.last(),
                 (ModelPicker::Entry{K::unavailable, "Claude Opus 4.1 · most capable, slower (not available)",
                                     "claude-opus-4-1"}));
        // An empty model is the default: no entry for it.
        QCOMPARE(ModelPicker::entries(models, std::nullopt, QString()).size(), plain.size());
    }

    // The list is empty at first and after an account change; the picker keeps showing the
    // setup's model through every refresh and never writes on its own.
    void refreshKeepsTheChoice() {
        ModelPicker picker(fx->library());
        QSignalSpy chosen(&picker, &ModelPicker::modelChosen);
        // Nothing is published yet, so the choice can only be shown as not available.
        picker.setSelectedModel(QStringLiteral("gpt-5-mini"));
        QCOMPARE(picker.currentText(), QStringLiteral("GPT-5-mini · fast (not available)"));

        publish(kModels, "claude-sonnet-4-5");
        QCOMPARE(picker.currentText(), QStringLiteral("GPT-5-mini · fast"));
        QCOMPARE(picker.itemText(0), QStringLiteral("Default: Claude Sonnet 4.5"));

        // This reply drops both the chosen model and the default, so both texts fall back while
        // the choice itself stays.
        publish(Models{{"anthropic", {"claude-haiku-4-5"}}});
        QCOMPARE(picker.currentText(), QStringLiteral("GPT-5-mini · fast (not available)"));
        QCOMPARE(picker.itemText(0), QStringLiteral("Default"));
        // The spy has listened since before the first selection, so this covers setSelectedModel
        // and both refreshes.
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(picker.selectedModel(), QStringLiteral("gpt-5-mini"));
    }

    void choicesReachTheSetup() {
        publish(kModels);
        ModelPicker picker(fx->library());
        Coach& coach = fx->coach();
        SessionSetup setup = coach.setup();
        // A field the picker has no part in. It must survive the choices below, which it does only
        // if the picker changes a copy of the whole setup and not a new one.
        setup.roleTitle = QStringLiteral("Staff Engineer");
        coach.setSetup(setup);
        // The picker gets the signal to follow, a way to read the setup and a way to write it; it
        // never holds the coach's setup itself.
        picker.bindSetup(
            &coach, &Coach::setupChanged, [&coach] { return coach.setup(); },
            [&coach](const SessionSetup& changed) { coach.setSetup(changed); });
        QVERIFY(ViewTest::showAndWait(&picker));
        QCOMPARE(picker.currentText(), QStringLiteral("Default"));

        choose(picker, QStringLiteral("Grok 4"));
        QCOMPARE(coach.setup().model, QStringLiteral("grok-4"));
        // Only the model was chosen; its provider comes from the list that holds it.
        QCOMPARE(coach.setup().provider, QStringLiteral("xai"));
        QCOMPARE(coach.setup().roleTitle, QStringLiteral("Staff Engineer"));

        choose(picker, QStringLiteral("Default"));
        // The default is stored as no value at all, for the provider too, and not as an empty
        // string.
        QCOMPARE(coach.setup().model, std::nullopt);
        QCOMPARE(coach.setup().provider, std::nullopt);

        // A change of the setup elsewhere shows at once, and is not written back.
        QSignalSpy chosen(&picker, &ModelPicker::modelChosen);
        // Read afresh, because the local copy dates from before the choices and would bring back
        // old values.
        setup = coach.setup();
        setup.model = QStringLiteral("claude-haiku-4-5");
        setup.provider = QStringLiteral("anthropic");
        coach.setSetup(setup);
        QCOMPARE(picker.currentText(), QStringLiteral("Claude Haiku 4.5 · fastest"));
        QCOMPARE(chosen.count(), 0);
    }

    // Choosing the entry of a model no provider lists keeps the model and drops the provider.
    void unavailableChoiceDropsTheProvider() {
        publish(kModels);
        ModelPicker picker(fx->library());
        picker.setSelectedModel(QStringLiteral("claude-opus-4-1"));
        QVERIFY(ViewTest::showAndWait(&picker));
        QSignalSpy chosen(&picker, &ModelPicker::modelChosen);
        const QString missing = QStringLiteral("Claude Opus 4.1 · most capable, slower (not available)");
        QCOMPARE(picker.currentText(), missing);
        QCOMPARE(picker.itemText(picker.count() - 1), missing);
        // The entry is already the current one, so no key press would lead to it. The signal is
        // emitted by hand, as a combo box does when the user picks the current entry again from
        // its menu.
        Q_EMIT picker.activated(picker.currentIndex());
        QCOMPARE(chosen.count(), 1);
        // The signal carries the model first and the provider second, both optional.
        QCOMPARE(chosen.first().at(0).value<std::optional<QString>>(), QStringLiteral("claude-opus-4-1"));
        QCOMPARE(chosen.first().at(1).value<std::optional<QString>>(), std::nullopt);
    }

    void showingRefreshesTheModels() {
        ModelPicker picker(fx->library());
        // Registered after the picker was built and with no refresh called here, so the models can
        // reach the list only through the refresh that showing starts.
        fx->service().on("GET", "api/profile", profile(kModels));
        QVERIFY(ViewTest::showAndWait(&picker));
        // The reply comes in through the event loop, perhaps after the window is exposed, so the
        // check is repeated until it holds or times out.
        QTRY_VERIFY(picker.findText(QStringLiteral("Grok 4")) >= 0);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestModelPicker)
#include "tst_modelpicker.moc"
