#pragma once

#include "model/SessionSetup.h"
#include "platform/SharedResult.h"

#include <QList>
#include <functional>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

// The home window's start as the new-session wizard sees it, under the test's control: it
// records the setup of each start and answers only when the test finishes it. Keep it alive
// as long as the wizard that was given its function.
class StartGate {
public:
    std::function<QCoro::Task<bool>(SessionSetup)> function();
    // Answers the starts that wait (true: the session runs); later starts wait anew.
    void finish(bool started);

    QList<SessionSetup> calls;

private:
    SharedResult<bool> m_gate;
};
