#include "panel/SettingsRules.h"

#include "platform/Constants.h"
#include "platform/Network.h"
#include "platform/WebLink.h"

QString SettingsRules::accountText(const QString& email) {
    return email.isEmpty() ? QStringLiteral("Not signed in") : email;
}

QString SettingsRules::webDomain() {
    return QUrl(Constants::termsPage).host();
}

QString SettingsRules::accountNote() {
    return QStringLiteral("Your sessions, roles, resumes and stories are kept in your account. Also on the "
                          "web at ") +
           webDomain() + QStringLiteral("/dashboard.");
}

std::optional<QUrl> SettingsRules::dataLink(const QString& email, const std::optional<QUrl>& dashboard) {
    // The account page is where a user signs in on the web: never over plain http to another
    // machine, which could read or alter what they type there.
    if (email.isEmpty() || !dashboard || !isWebLink(*dashboard) || !Network::isSecureOrLoopback(*dashboard))
        return std::nullopt;
    return dashboard;
}

QUrl SettingsRules::supportMail() {
    return QUrl(QStringLiteral("mailto:support@") + webDomain());
}

int SettingsRules::sheetWidth(std::optional<int> windowWidth) {
    if (!windowWidth || *windowWidth <= 0)
        return preferredSheetWidth;
    return std::min(preferredSheetWidth, *windowWidth);
}
