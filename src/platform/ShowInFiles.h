#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

// "Show in Files": the desktop's file manager opens a window on a file's folder with the file
// selected, through org.freedesktop.FileManager1.ShowItems on the session bus (GNOME Files,
// Dolphin, Nemo, Caja, Thunar, … answer it). Where no file manager answers, or it refuses,
// the folder holding the file opens with the desktop's default handler for folders instead.
// Main thread only.
class ShowInFiles {
public:
    enum class Outcome {
        // The file manager took the request.
        fileManager,
        // The file manager failed; the folder was handed to the desktop.
        folder,
        // Neither worked (no desktop handler for folders), or the URL is not a local file.
        nothing,
    };

    // How long the file manager may take to answer, starting it included.
    static constexpr int timeoutMs = 10000;

    // Starts showing the file (a local file URL) and returns at once. done, when given,
    // hears the outcome once it is known, unless context (when given) is gone by then.
    static void show(const QUrl& file, QObject* context = nullptr, std::function<void(Outcome)> done = {});
};
