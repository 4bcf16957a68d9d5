/*
 * Holds back the program's end until a running or stopping session has finished. request() either
 * ends at once or starts a coroutine that does so later; both paths go through end().
 */
#include "app/DeferredQuit.h"

#include "engine/SessionModel.h"
#include "platform/Detach.h"
#include "platform/Log.h"

#include <QCoreApplication>

DeferredQuit::DeferredQuit(SessionModel* model, std::function<void()> end, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_end(end ? std::move(end) : [] { QCoreApplication::exit(0); }) {}

void DeferredQuit::request() {
    if (m_pending)
        return;
    if (!std::exchange(m_quitting, true))
        Q_EMIT quitting();
    if (!m_model || (!m_model->isRunning() && !m_model->isStopping())) {
        end();
        return;
    }
    // Set before the signal and the coroutine, so that a request made from either returns early.
    m_pending = true;
    Q_EMIT isPendingChanged();
    klog("quit: finishing the session first");
    detach(this, finishThenEnd(m_model));
}

QCoro::Task<void> DeferredQuit::finishThenEnd(QPointer<SessionModel> model) {
    // This object may be destroyed while the coroutine is suspended, so no member is touched
    // afterwards without checking self.
    QPointer<DeferredQuit> self(this);
    try {
        if (model)
            co_await model->finish();
    } catch (const std::exception& failure) {
        // The program still ends: a quit that never comes is worse than a lost save.
        klog("quit: finishing the session failed: %s", failure.what());
    }
    if (self)
        self->end();
}

void DeferredQuit::end() {
    Q_EMIT ending();
    m_end();
}
