#pragma once

#include <QString>
#include <memory>

class Coach;
class ViewFixture;

// Suggested answers that a view test or a screenshot plays out itself: the coach of the
// fixture's session gets its answers from here instead of the service, word by word as the
// test delivers them.
//
//   ScriptedAnswers answers(*fx);
//   answers.ask("Why this team?");       // streaming, "Writing your answer…"
//   answers.words("Because the work…");  // the words arrive
//   answers.finish();                    // done: the answer can be rated
class ScriptedAnswers {
public:
    explicit ScriptedAnswers(ViewFixture& fx);
    ~ScriptedAnswers();

    // Starts an answer to the question, as the answer-now button does.
    void ask(const QString& question);
    // Delivers the text, one word (with the white space after it) at a time.
    void words(const QString& text);
    void finish();
    // Ends the running answer with an error of that description.
    void fail(const QString& description);
    // ask, words and finish.
    void answer(const QString& question, const QString& text);

private:
    struct Provider;
    Coach& m_coach;
    std::shared_ptr<Provider> m_provider;
};
