#pragma once

#include "platform/NetworkError.h"

#include <QObject>
#include <exception>

// Calls off a group of requests at once, for example the other reads of a library refresh
// when one of them has failed. A wait on a reply (ReplyReader::whenEnded) ends when the reply
// ends or the group is called off, whichever comes first; work that checks it after each wait
// stops there and fails with error(), so a reply of a called-off request (a late 401 or 426)
// has no effect. A called-off reply is dropped with its reader, never aborted (see
// ReplyReader). Main thread only.
class Cancellation : public QObject {
    Q_OBJECT

public:
    bool isCancelled() const { return m_cancelled; }
    // Calls off everything it covers; later calls do nothing.
    void cancel();

    // The failure of a called-off request. The user never sees it: whoever cancelled
    // reports what made them do so.
    static NetworkError error();
    static bool isCancellation(std::exception_ptr failure);

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};
