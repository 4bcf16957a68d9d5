/*
 * Words each kind of failure for the user; the keyring's own detail is added only for
 * Kind::failed, as the other kinds return before it is looked at.
 */
#include "platform/SecretStoreError.h"

QString SecretStoreError::description() const {
    switch (m_kind) {
    case Kind::locked:
        return QStringLiteral("The keyring stayed locked: its password prompt was closed without "
                              "unlocking it.");
    case Kind::unavailable:
        return QStringLiteral("No keyring is running. Kestrova keeps your sign-in in the desktop "
                              "keyring (such as GNOME Keyring or KWallet).");
    case Kind::failed:
        break;
    }
    // Without a detail the sentence ends here, not in a dangling colon.
    if (m_detail.isEmpty())
        return QStringLiteral("The keyring could not be read.");
    return QStringLiteral("The keyring could not be read: %1").arg(m_detail);
}
