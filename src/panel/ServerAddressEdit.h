#pragma once

#include <QString>

class Account;

// The settings' service-address field and the account behind it. Every edit is stored as
// typed under "account.server" and drops the cached sign-in configuration, so the next
// sign-in step asks the address then in force; who is signed in is decided again only when
// the edit is committed (the field lost focus, or the settings closed), never while typing,
// so a half-typed address cannot sign anybody out.
class ServerAddressEdit {
public:
    explicit ServerAddressEdit(Account& account);

    // The stored address, "" when there is none.
    static QString stored();

    void edit(const QString& text);
    // Applies the edits since the last commit; does nothing without any.
    void commit();
    bool hasEdits() const { return m_edited; }

private:
    Account& m_account;
    bool m_edited = false;
};
