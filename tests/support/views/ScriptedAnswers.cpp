/*
 * Stands in for the answer service behind a coach. Constructing it installs a provider that hands
 * the coach an empty stream and keeps a guarded pointer to it; the other calls then push words, an
 * end or an error into that stream. ask comes first: with no running stream those calls do
 * nothing.
 */
#include "ScriptedAnswers.h"

#include "CoachTestSeam.h"
#include "ViewFixture.h"
#include "engine/AnswerProvider.h"
#include "engine/Coach.h"
#include "engine/ProviderError.h"

#include <QPointer>
#include <QRegularExpression>

struct ScriptedAnswers::Provider : AnswerProvider {
    QString name() const override { return QStringLiteral("scripted"); }
    std::unique_ptr<AnswerStream> stream(const AnswerRequest&) override {
        auto stream = std::make_unique<AnswerStream>();
        running = stream.get();
        return stream;
    }
    // The caller of stream owns the stream. This pointer turns null when the stream is deleted, so
    // later deliveries are dropped.
    QPointer<AnswerStream> running;
};

ScriptedAnswers::ScriptedAnswers(ViewFixture& fx)
    : m_coach(fx.coach())
    , m_provider(std::make_shared<Provider>()) {
    m_coach.setProvider(m_provider);
}

ScriptedAnswers::~ScriptedAnswers() = default;

void ScriptedAnswers::ask(const QString& question) {
    CoachTestSeam(m_coach).answer(question, std::nullopt, Coach::triggerButton);
}

void ScriptedAnswers::words(const QString& text) {
    // A match is a run of non-space and the white space after it: "Because the work" gives
    // "Because ", "the " and "work". White space before the first word is dropped.
    static const QRegularExpression word(QStringLiteral("\\S+\\s*"));
    auto it = word.globalMatch(text);
    while (it.hasNext() && m_provider->running)
        m_provider->running->deliver(it.next().captured());
}

void ScriptedAnswers::finish() {
    if (m_provider->running)
        m_provider->running->finish();
}

void ScriptedAnswers::fail(const QString& description) {
    if (m_provider->running)
        m_provider->running->fail(std::make_exception_ptr(ProviderError::http(0, description)));
}

void ScriptedAnswers::answer(const QString& question, const QString& text) {
    ask(question);
    words(text);
    finish();
}
