#pragma once

#include "panel/ServerAddressEdit.h"
#include "ui/Sheet.h"

class Account;
class FillButton;
class PlainButton;
class QLabel;
class QLineEdit;
class SessionModel;
class TextLabel;

// The settings, as a sheet over the window that opens them (the panel, the home window):
// the signed-in account with "Sign out" and a link to the account's page, links to the
// terms, privacy page and support, and a collapsed "Advanced" section with the service
// address. "Done", Return and Escape close it; so does the user being signed out, here or
// anywhere else.
//
// The address is committed when its field loses focus or the sheet closes (ServerAddressEdit).
// While a session runs, "Sign out" and the address are disabled, and a note says why: the
// running session belongs to the account it started with. It is as wide as its window allows
// (SettingsRules::sheetWidth), so over the narrow panel it never hangs over the panel's sides. Links open
// only web addresses, and the support mail.
//
// Every time it goes away it folds "Advanced" again, so it opens the way it first did. An
// opener may keep one and present it again, or make one each time:
//
//   auto* settings = new SettingsView(Account::shared(), session, this);
//   settings->setAttribute(Qt::WA_DeleteOnClose);
//   settings->present();
class SettingsView : public Sheet {
    Q_OBJECT
public:
    // parent: any widget of the window the sheet belongs to.
    SettingsView(Account& account, const SessionModel& session, QWidget* parent);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAccount();
    void showRunning();
    void setAdvancedShown(bool shown);
    void fitToWindow();
    // As tall as what it shows at its width, at once.
    void fitHeight();
    void onDismissed();
    static void openLink(const QUrl& url);

    Account& m_account;
    const SessionModel& m_session;
    ServerAddressEdit m_server;

    FillButton* m_done;
    QLabel* m_accountIcon;
    TextLabel* m_accountText;
    FillButton* m_signOut;
    TextLabel* m_signOutNote;
    PlainButton* m_dataLink;
    PlainButton* m_advancedToggle;
    QWidget* m_advanced;
    QLineEdit* m_serverField;
};
