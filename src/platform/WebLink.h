#pragma once

#include <QUrl>

// Whether the address is a web page the program may hand to the browser or use as a
// service address: an absolute http or https address with a host. Every link the windows
// open passes this test first, so an address from outside (a setting, a reply, a feed) can
// never start another program through its scheme (file:, a desktop scheme handler, …).
bool isWebLink(const QUrl& url);
