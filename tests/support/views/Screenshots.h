#pragma once

#include "ViewFixture.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// The registry of screenshot states: each is a small function that builds a window in one
// named state from the engine objects of a fresh ViewFixture and returns it. The program
// kestrova-screenshots (scripts/screenshots DIR) renders every state into DIR/<name>.png.
//
// States live in small files under tests/screenshots/, the states of one window or part
// together, and each registers itself:
//
//   KESTROVA_SCREENSHOT(panelListening, "panel-listening") {
//       auto panel = std::make_unique<LivePanelView>(fx.session());
//       fx.platform()...;             // drive the engine into the state
//       return panel;                 // shown and photographed by the runner
//   }
//
// A state may show its window itself (to open a popover or a sheet on it, which then appear
// in the picture over the window); the runner shows it otherwise.
namespace Screenshots {

using State = std::function<std::unique_ptr<QWidget>(ViewFixture& fx)>;

// Registers a state under a file name (without ".png"); true, for static registration.
bool add(const QString& name, State state);
// The registered names, sorted.
QStringList names();

// The window as a user sees it: the window and, over it at their places, its visible popups
// and sheets (a sheet outlined, over its window dimmed, where a window manager would frame
// it).
QImage photograph(QWidget* window);

// Runs the event loop until ready() holds (the fake service has answered, a poll has run);
// throws, which fails the state, when it does not within timeoutMs.
void waitUntil(const std::function<bool()>& ready, int timeoutMs = 5000);

// Renders every state whose name contains filter (all for an empty filter) into dir. Returns
// the names of the states that failed; each failure is printed.
QStringList renderAll(const QString& dir, const QString& filter = {});

} // namespace Screenshots

#define KESTROVA_SCREENSHOT(identifier, fileName)                                                            \
    static std::unique_ptr<QWidget> kestrovaScreenshot_##identifier(ViewFixture& fx);                        \
    [[maybe_unused]] static const bool kestrovaScreenshotAdded_##identifier =                                \
        Screenshots::add(QStringLiteral(fileName), &kestrovaScreenshot_##identifier);                        \
    static std::unique_ptr<QWidget> kestrovaScreenshot_##identifier([[maybe_unused]] ViewFixture& fx)
