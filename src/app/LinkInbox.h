#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Account;
class SingleInstance;

// The links handed to the program, from its own command line or a later start's, on their way
// to the home window. A link that comes with the start waits until the stored sign-in has
// been read and a signed-in home window takes it; any other link is offered at once and goes
// unless a home window ready for it takes it. A link while nobody is signed in is dropped,
// not kept for a later sign-in. Only the latest link waits.
//
// The shell starts it from main(), before any window:
//   SingleInstance instance;
//   if (!LinkInbox::shared().start(instance, app.arguments()))
//       return 0;   // another Kestrova runs and has the arguments now
//   connect(&LinkInbox::shared(), &LinkInbox::activationRequested, …raise the window in front…);
// Main thread only.
class LinkInbox : public QObject {
    Q_OBJECT
public:
    explicit LinkInbox(Account& account, QObject* parent = nullptr);

    enum class From { thisStart, laterStart };

    static LinkInbox& shared();

    // Makes this process the one that runs, taking its arguments in and, from then on, those
    // of every later start. False when another process runs and took the arguments: this
    // one should end. Without a runtime folder the program runs without the hand-over.
    bool start(SingleInstance& instance, const QStringList& arguments);

    // Takes in the arguments of a start (the program's name first); the ones that are links
    // of the application's scheme are kept or offered, the rest ignored. A later start also
    // asks for the program's window.
    void receive(const QStringList& arguments, From from);
    // The link waiting, which leaves the inbox; none when none waits.
    std::optional<QString> take();
    bool hasLink() const { return m_link.has_value(); }

Q_SIGNALS:
    // A link waits: a signed-in home window that is shown should take it now.
    void linkArrived();
    // A later start handed its arguments over: the program's window should come forward.
    void activationRequested();

private:
    void dropIfSignedOut();

    Account& m_account;
    std::optional<QString> m_link;
};
