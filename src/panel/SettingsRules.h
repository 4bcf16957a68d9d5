#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The settings' wording and which links they offer.
class SettingsRules {
public:
    // The signed-in address, or "Not signed in".
    static QString accountText(const QString& email);
    // Where the account lives on the web, named without scheme in the account note.
    static QString accountNote();
    // The account page behind "Download your data or delete your account…": only while
    // signed in, and only a web address over https (or plain http on this computer).
    static std::optional<QUrl> dataLink(const QString& email, const std::optional<QUrl>& dashboard);
    // A new e-mail to support.
    static QUrl supportMail();
    // The maker's web domain.
    static QString webDomain();
};
