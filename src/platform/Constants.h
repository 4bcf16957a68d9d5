#pragma once

#include <QString>

// Fixed values of the build. The real service values are not known yet; until they are,
// every address lives under the reserved domain kestrova.example.
namespace Constants {
// The service used when "account.server" is absent or blank.
inline const QString defaultServiceAddress = QStringLiteral("https://api.kestrova.example");
// A stored "account.server" naming this earlier default host is dropped at start.
inline const QString formerDefaultHost = QStringLiteral("beta.kestrova.example");
inline const QString termsPage = QStringLiteral("https://kestrova.example/terms");
inline const QString privacyPage = QStringLiteral("https://kestrova.example/privacy");
// The secret-store service of the tokens; the application's identifier.
inline const QString keychainService = QStringLiteral("example.kestrova.app");
// The version feed of the update checker, and the page it offers.
inline const QString updateFeed = QStringLiteral("https://kestrova.example/downloads/linux/latest.json");
inline const QString downloadPage = QStringLiteral("https://kestrova.example/download");
// The maker's web presence as the windows name it: the web domain (the account note shows
// webDomain + "/dashboard"), the address behind "Support", and the sample address in the
// sign-in form's e-mail field.
inline const QString webDomain = QStringLiteral("kestrova.example");
inline const QString supportEmail = QStringLiteral("support@kestrova.example");
inline const QString emailPlaceholder = QStringLiteral("you@kestrova.example");
} // namespace Constants
