#pragma once

#include <QObject>

class Account;

// Which screen the home window shows for the account: the signed-in content, the sign-in
// screen, or none at all. None only at the start, while the stored sign-in is read from the
// keyring, and for at most keyringGraceMs of it: a keyring that answers at once shows no
// sign-in screen in between. One that takes longer (a locked keyring asks for its password)
// gets the sign-in screen, which says what it waits for, that it did not answer if it does
// not, and what went wrong if it fails. Main thread only.
class HomeGate : public QObject {
    Q_OBJECT
public:
    enum class Screen { none, signIn, signedIn };

    static constexpr qint64 keyringGraceMs = 500;

    explicit HomeGate(Account& account, QObject* parent = nullptr);

    Screen screen() const;

Q_SIGNALS:
    // screen() may be another: the account's state changed, or the grace ended.
    void changed();

private:
    void endGrace();

    Account& m_account;
    bool m_graceOver = false;
};
