// The permissions sheet over the home window, with the speech model missing.
#include "Screenshots.h"

#include "app/PermissionsPoll.h"
#include "app/PermissionsView.h"
#include "ui/Palette.h"

KESTROVA_SCREENSHOT(homePermissions, "home-permissions") {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Kestrova"));
    window->resize(900, 640);
    window->setAutoFillBackground(true);
    window->show();
    fx.platform().granted.insert(Permissions::Kind::speech, false);
    auto* sheet = new PermissionsView(fx.platform(), window.get());
    sheet->present();
    Screenshots::waitUntil([&] { return sheet->poll().hasAnswered(); });
    return window;
}

// Two rows missing on a machine without a sound settings tool ("Check again" only), then the
// microphone turns up: the sheet fits its rows again.
KESTROVA_SCREENSHOT(homePermissionsChanged, "home-permissions-row-changed") {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Kestrova"));
    window->resize(900, 640);
    window->setAutoFillBackground(true);
    window->show();
    fx.platform().settingsToolInstalled = false;
    fx.platform().granted.insert(Permissions::Kind::microphone, false);
    fx.platform().granted.insert(Permissions::Kind::screenRecording, false);
    auto* sheet = new PermissionsView(fx.platform(), window.get());
    sheet->present();
    Screenshots::waitUntil([&] { return sheet->poll().hasAnswered(); });
    fx.platform().granted.insert(Permissions::Kind::microphone, true);
    fx.clock().advance(PermissionsPoll::intervalMs);
    Screenshots::waitUntil([&] { return sheet->poll().isGranted(Permissions::Kind::microphone); });
    return window;
}
