// The permissions sheet over the home window: with the speech model missing, and after a row
// changed on a machine without a sound settings tool.
#include "Screenshots.h"

#include "app/PermissionsPoll.h"
#include "app/PermissionsView.h"
#include "ui/Palette.h"

namespace {
// A window of the home window's size with the permissions sheet over it, the machine asked.
std::unique_ptr<QWidget> windowWithSheet(ViewFixture& fx, PermissionsView*& sheet) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Kestrova"));
    window->resize(900, 640);
    window->setAutoFillBackground(true);
    window->show();
    sheet = new PermissionsView(fx.platform(), window.get());
    sheet->present();
    PermissionsView* shown = sheet;
    Screenshots::waitUntil([shown] { return shown->poll().hasAnswered(); });
    return window;
}
} // namespace

KESTROVA_SCREENSHOT(homePermissions, "home-permissions") {
    fx.platform().granted.insert(Permissions::Kind::speech, false);
    PermissionsView* sheet = nullptr;
    return windowWithSheet(fx, sheet);
}

// Two rows missing without a sound settings tool ("Check again" only), then the microphone
// turns up: the sheet fits its rows again.
KESTROVA_SCREENSHOT(homePermissionsChanged, "home-permissions-row-changed") {
    fx.platform().settingsToolInstalled = false;
    fx.platform().granted.insert(Permissions::Kind::microphone, false);
    fx.platform().granted.insert(Permissions::Kind::screenRecording, false);
    PermissionsView* sheet = nullptr;
    auto window = windowWithSheet(fx, sheet);
    fx.platform().granted.insert(Permissions::Kind::microphone, true);
    fx.clock().advance(PermissionsPoll::intervalMs);
    Screenshots::waitUntil([sheet] { return sheet->poll().isGranted(Permissions::Kind::microphone); });
    return window;
}
