#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// The application's link that prepares a mock interview for a role:
// kestrova://mock?role=<role id>. Read strictly from the raw text, because QUrl lowercases the
// scheme and host and accepts forms the link never takes:
// - the scheme is exactly "kestrova" and the host exactly "mock" (case matters; no user, no
//   port);
// - among the query items the first named exactly "role" counts, and only it; other items
//   are ignored;
// - its value is a role id in the 36-character 8-4-4-4-12 form (no braces).
// Anything else is no link of ours.
namespace MockLink {

// The role of the link; none when the text is not such a link.
std::optional<QUuid> role(const QString& text);

// Whether the text names the application's scheme at all (a command-line argument that is a
// link, as opposed to an option), compared loosely so that a near miss is still logged.
bool looksLikeLink(const QString& text);

// The text to log for a link: its scheme, host and path, never its query or fragment.
QString withoutQuery(const QString& text);

} // namespace MockLink
