// The answer-model picker with its menu open: the default entry, one section per provider
// and a stored model the library no longer lists.
#include "RunTask.h"
#include "Screenshots.h"
#include "service/LibraryStore.h"
#include "ui/ModelPicker.h"

#include <QVBoxLayout>

KESTROVA_SCREENSHOT(kitModelMenu, "kit-model-menu") {
    runTask(fx.library().refreshModels());
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(320, 300);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(14, 14, 14, 14);
    auto* picker = new ModelPicker(fx.library());
    picker->setSelectedModel(QStringLiteral("claude-opus-4-1"));
    picker->setMaximumWidth(280);
    column->addWidget(picker);
    column->addStretch();
    window->show();
    picker->showPopup();
    return window;
}
