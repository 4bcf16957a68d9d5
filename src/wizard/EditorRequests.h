#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

// The requests of one library editor (the role or resume editor): Save, Delete and Import,
// one at a time, and the error of the last one. Nothing starts while a request runs, so a
// second press of any of them while the first runs does nothing.
//
// A request's outcome goes to its done function only while this object exists: a request
// that ends after it is gone changes nothing and calls nothing. An editor owns it, or the
// wizard's OpenEditors does for an editor it keeps across steps; a done function then checks
// that its editor is still open.
//
//   requests->start(EditorRequests::Kind::save,
//                   [=]() -> QCoro::Task<> { *saved = co_await library.saveRole(…); },
//                   [=] { Q_EMIT finished(*saved); });
class EditorRequests : public QObject {
    Q_OBJECT
public:
    enum class Kind { none, save, remove, import };

    explicit EditorRequests(QObject* parent = nullptr);

    Kind running() const { return m_running; }
    bool isBusy() const { return m_running != Kind::none; }
    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString>& error);

    using Work = std::function<QCoro::Task<void>()>;
    // Unless a request runs: clears the error and runs work; on success calls done, on
    // failure shows the failure's description as the error.
    void start(Kind kind, Work work, std::function<void()> done);

Q_SIGNALS:
    // running() or error() changed.
    void changed();

private:
    QCoro::Task<void> run(Work work, std::function<void()> done);

    Kind m_running = Kind::none;
    std::optional<QString> m_error;
};
