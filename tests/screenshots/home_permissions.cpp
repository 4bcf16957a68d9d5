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
