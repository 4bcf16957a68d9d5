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

    // The sheet's width: 460, or the width of the window it covers when that is narrower (the
    // panel is 300 to 560 wide); 460 without a window.
    static int sheetWidth(std::optional<int> windowWidth);
    static constexpr int preferredSheetWidth = 460;
};
