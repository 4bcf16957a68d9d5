#pragma once

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class Account;
class Cancellation;

// The two steps of signing in without a password: an address that receives a one-time code,
// then that code. The sign-in screen binds its fields and buttons to this and shows its
// state; the rules live here so they are tested without pixels.
//
// Texts are trimmed before use. One request runs at a time: a second send or verify while
// one runs does nothing. The code step remembers the address the code went to and verifies
// that one, whatever the e-mail field says by then. Going back to the e-mail step makes any
// reply still on its way change nothing.
//
// The steps wait while who is signed in is unknown: while the stored sign-in is still read
// from the keyring, and when the keyring did not answer or failed (the screen says so, and
// offers to read it again). A sign-in then could overwrite a sign-in still stored. A verified
// code waits for the keyring to keep the sign-in, past its unlock prompt if it shows one; the
// screen says so once that takes longer than keyringGraceMs. Main thread only.
class SignInFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY codeSentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString sentTo READ sentTo NOTIFY codeSentChanged)
    Q_PROPERTY(Keyring keyring READ keyring NOTIFY keyringChanged)
    Q_PROPERTY(bool waitingForKeyring READ waitingForKeyring NOTIFY waitingForKeyringChanged)

public:
    // What is known of the sign-in stored in the keyring.
    enum class Keyring {
        // Read: nobody is signed in, and the steps are open.
        answered,
        // Still being read (the keyring may be asking for its password).
        reading,
        // The keyring did not answer (yet).
        unanswered,
        // The keyring failed (keyringError() says how).
        failed,
    };
    Q_ENUM(Keyring)

    // A code has fewer characters than this only while it is still being typed.
    static constexpr int minimumCodeLength = 6;
    // A keyring that keeps a sign-in within this shows no word of it.
    static constexpr qint64 keyringGraceMs = 500;

    explicit SignInFlow(Account& account, QObject* parent = nullptr);
    ~SignInFlow() override;

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString code() const { return m_code; }
    void setCode(const QString& code);
    bool codeSent() const { return m_codeSent; }
    bool busy() const { return m_busy; }
    // The last failure's text, absent when there is none to show.
    std::optional<QString> message() const { return m_message; }
    // The trimmed address the code was sent to; empty on the e-mail step.
    QString sentTo() const { return m_sentTo; }

    Keyring keyring() const;
    // What went wrong when the keyring failed.
    QString keyringError() const;
    // The verified sign-in waits for the keyring (its unlock prompt, most likely).
    bool waitingForKeyring() const { return m_waitingForKeyring; }

    // Whether the step's action may run now (the primary button is enabled).
    bool canSendCode() const;
    bool canVerify() const;

    void sendCode();
    // While a code is being sent: the user stops waiting for it. The e-mail step is open
    // again at once, with no message, and the request is called off.
    bool canCancelSending() const { return m_busy && !m_codeSent; }
    void cancelSending();
    void verify();
    void useDifferentEmail();
    // Reads the stored sign-in again, once the keyring did not answer.
    void readKeyringAgain();

Q_SIGNALS:
    void emailChanged();
    void codeChanged();
    void codeSentChanged();
    void busyChanged();
    void messageChanged();
    void keyringChanged();
    void waitingForKeyringChanged();
    // The code step has just opened: its field should take the keyboard focus.
    void codeFieldWanted();

private:
    QCoro::Task<void> runSend(QString address, quint64 generation, std::shared_ptr<Cancellation> sending);
    QCoro::Task<void> runVerify(QString address, QString code, quint64 generation);
    // Whether a reply of the request started as generation still belongs on screen.
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void setBusy(bool busy);
    void setMessage(const std::optional<QString>& message);
    void setCodeSent(bool sent, const QString& address);
    void followKeeping();

    Account& m_account;
    QString m_email;
    QString m_code;
    bool m_codeSent = false;
    bool m_busy = false;
    std::optional<QString> m_message;
    QString m_sentTo;
    quint64 m_generation = 0;
    bool m_waitingForKeyring = false;
    std::optional<quint64> m_keepingTimer;
    std::shared_ptr<Cancellation> m_sending;
};
