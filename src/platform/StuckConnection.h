#pragma once

#include <QtGlobal>

// Closes an unencrypted connection that Qt's network thread is caught reading without end.
//
// Qt 6.4 reads an unencrypted socket unbuffered, and the status line and header of a reply
// one byte per read, in a loop that goes back to its thread's event loop only once the
// socket has run dry. A server that sends a line that never ends faster than that never lets
// it run dry: the thread never handles the request to drop the reply, the connection stays
// open, a core stays busy and the line Qt collects grows without end. Nothing of Qt's
// reaches into that loop, but the socket does: shut down from here, it reads as closed by the
// server, and Qt ends the transfer and lets go of what it held.
//
// A thread caught in that loop makes as many read calls as it reads bytes; the socket it
// reads is the one whose received bytes grow with them. Only a socket seen so twice in a row
// is shut down: an ordinary header is read long before that.
namespace StuckConnection {

// After an unencrypted reply from `port` was dropped unfinished: watches Qt's network
// threads for a short while on a worker thread, and shuts down the connection to that port
// that one of them is caught reading. Returns at once.
void closeIfStuck(quint16 port);

} // namespace StuckConnection
