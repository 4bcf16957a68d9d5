/*
 * Returns the version compiled in, or "0.0.0" when missing or empty.
 */
#include "platform/AppVersion.h"

QString appVersion() {
#ifdef KESTROVA_VERSION
    const QString version = QStringLiteral(KESTROVA_VERSION);
    if (!version.isEmpty())
        return version;
#endif
    return QStringLiteral("0.0.0");
}
