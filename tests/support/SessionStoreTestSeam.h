#pragma once

#include "Gate.h"

#include "platform/SerialWorker.h"
#include "store/SessionStore.h"

#include <memory>

// The store's worker threads and its end of the program, for the tests that hold a read of
// the folder or a write while they look at the main thread. Nothing outside tests reaches
// these.
class SessionStoreTestSeam {
public:
    explicit SessionStoreTestSeam(SessionStore& store)
        : m_store(store) {}
    ~SessionStoreTestSeam() { release(); }

    // Reads and writes started from now on run free; those held stay held.
    void release() {
        m_store.m_readHooks = {};
        m_store.m_writer->setBeforeEachJob({});
    }

    // Every read of the folder started from now on waits at the gate before it reads.
    void holdReadsBefore(std::shared_ptr<Gate> gate) {
        m_store.m_readHooks.before = [gate] { gate->wait(); };
    }
    // Every read of the folder started from now on waits at the gate once it has handed
    // over what it found, as a thread at the lowest priority may take long to end.
    void holdReadsAfter(std::shared_ptr<Gate> gate) {
        m_store.m_readHooks.after = [gate] { gate->wait(); };
    }
    // Every write, rewrite or move to the Trash asked from now on waits at the gate.
    void holdWrites(std::shared_ptr<Gate> gate) {
        m_store.m_writer->setBeforeEachJob([gate] { gate->wait(); });
    }
    // What the store does when the application is about to quit.
    void quit() { m_store.quitting(); }

private:
    SessionStore& m_store;
};
