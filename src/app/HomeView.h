#pragma once

#include "model/SessionSetup.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QPointer>
#include <QWidget>

class Account;
class HomeGate;
class HomeModel;
class LibraryStore;
class LinkInbox;
class PlainButton;
class QStackedWidget;
class SessionModel;
class SessionStore;
class SessionsPane;
class Sheet;
class SignInView;
class Windows;

// The content of the home window ("home", titled "Kestrova"). Signed out it is the sign-in screen, framed by
// its own title bar; signed in, a sidebar with "New session" and the saved sessions, a detail
// column with the selected session's review or a welcome panel, and an account button that
// opens the settings. The wizard, the settings and the permissions are its sheets, one at a
// time: asking for a sheet while one is up brings that one forward.
//
// The refresh runs when the window really opens, or the user signs in with it open: never on
// a restore from minimised. Sign-out closes the sheet on show without its Cancel (a wizard's
// draft stays) and shows a fresh sign-in screen. Which screen shows follows HomeGate: while the
// stored sign-in is read at the start, neither, then the sign-in screen saying what it waits
// for.
//
// The shell places it in the "home" scene's window (it works as a window of its own too):
//   windows.registerScene("home", [&] { return new HomeWindow(new HomeView(session, windows), …); });
// and hands links to LinkInbox::shared(), which this view reads. Main thread only.
class HomeView : public QWidget {
    Q_OBJECT
public:
    enum class SheetKind { wizard, settings, permissions };

    HomeView(SessionModel& session, Windows& windows, QWidget* parent = nullptr);
    // With the account, store, library and link inbox of the caller's (tests).
    HomeView(SessionModel& session, Windows& windows, Account& account, SessionStore& store,
             LibraryStore& library, LinkInbox& links, QWidget* parent = nullptr);
    ~HomeView() override;

    HomeModel& model() { return *m_model; }

    // The start the wizard awaits: see HomeModel::startSession.
    QCoro::Task<bool> startSession(SessionSetup setup);

    // Presents the sheet, unless a sheet is up (then that one comes forward). Only while
    // signed in, but for the settings, which also serve the sign-in screen.
    void present(SheetKind kind);
    // The sheet on show, and which it is.
    Sheet* sheet() const;
    std::optional<SheetKind> sheetKind() const;

    // Whether the signed-in content is on show in an open window.
    bool isSignedInShown() const;
    SignInView* signInView() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyGate();
    void showSignIn();
    void showSignedIn();
    QWidget* buildSignedIn();
    QWidget* buildWelcome();
    void followEmail();
    void showSelection();
    // The session the engine is saving, in the list (SessionsPane::setSaving).
    void showSaving();
    void updateAccountButton();
    void closeSheet();
    void onSheetDismissed(SheetKind kind);
    void takeLink();
    void openFreshWizard();
    void setContent(QWidget* content);
    Sheet* makeSheet(SheetKind kind);

    SessionModel& m_session;
    Windows& m_windows;
    Account& m_account;
    SessionStore& m_store;
    LibraryStore& m_library;
    LinkInbox& m_links;
    HomeModel* m_model;
    HomeGate* m_gate;
    QStackedWidget* m_pages;
    QPointer<QWidget> m_content;
    QPointer<SignInView> m_signIn;
    QPointer<Sheet> m_sheet;
    SheetKind m_sheetKind = SheetKind::wizard;
    // Set while the view itself closes the sheet (sign-out, a fresh wizard): its going away
    // then asks for nothing.
    bool m_closingSheet = false;
    // A link stored a draft while another sheet was up: the wizard opens when that one closes.
    bool m_draftWaits = false;
    // The window was opened and not closed since (minimising, and changing its frame, keep
    // it open).
    bool m_windowOpen = false;
    bool m_signedInShown = false;

    // The signed-in content's parts.
    PlainButton* m_accountButton = nullptr;
    SessionsPane* m_pane = nullptr;
};
