/*
 * Stores each edit at once but leaves applying it to the account until commit, with m_edited
 * marking that something is waiting.
 */
#include "panel/ServerAddressEdit.h"

#include "platform/Defaults.h"
#include "service/Account.h"

namespace {
const QString serverKey = QStringLiteral("account.server");
} // namespace

ServerAddressEdit::ServerAddressEdit(Account& account)
    : m_account(account) {}

QString ServerAddressEdit::stored() {
    return Defaults::string(serverKey).value_or(QString());
}

void ServerAddressEdit::edit(const QString& text) {
    Defaults::setValue(serverKey, text);
    m_account.clearConfig();
    m_edited = true;
}

void ServerAddressEdit::commit() {
    if (!m_edited)
        return;
    // Cleared first, so a commit reached again from within applyServerAddress does nothing.
    m_edited = false;
    m_account.applyServerAddress();
}
