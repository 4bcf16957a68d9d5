#include "platform/SecretStoreError.h"

QString SecretStoreError::description() const {
    switch (m_kind) {
    case Kind::noAnswer:
        break;
    }
    return QStringLiteral("The keyring did not answer.");
}
