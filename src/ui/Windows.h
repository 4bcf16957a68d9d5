#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The application's windows by scene identifier ("home", "live"): each scene is one top-level
// widget, made by its factory on first open and reused while it lives, so a second open
// brings the same window forward instead of making a copy.
//
// Views ask this service to open or close a scene instead of knowing the other window's
// class; tests and the screenshots give views a service with no factories (or fakes) and
// read what was asked through the signals and openCount.
class Windows : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit Windows(QObject* parent = nullptr);
    ~Windows() override;

    // The factory that makes the scene's window; the service owns what it returns (deleted
    // when the window is deleted elsewhere, or with the service).
    void registerScene(const QString& id, Factory make);

    // Shows the scene's window (made first where needed), restores it from minimised and
    // raises it. Raising is best effort: a window manager's focus-stealing prevention may keep
    // it behind, in which case the window asks for attention instead. opened is emitted only
    // when the window really opens, never when one already shown is brought forward. A scene
    // with no factory is only recorded (opened is emitted) so that a view's request can be
    // observed.
    virtual void open(const QString& id);

    // Closes the scene's window, if it is made and shown; the window receives a close event
    // it may not refuse (dismissed is emitted whether or not a window existed).
    virtual void dismiss(const QString& id);

    // The scene's window, or nullptr before its first open.
    QWidget* window(const QString& id) const;
    // Whether the scene's window exists and is shown (a minimised window counts as shown).
    bool isOpen(const QString& id) const;
    // How many times open(id) was asked, for tests.
    int openCount(const QString& id) const { return m_openCounts.value(id); }

signals:
    // The scene's window is about to be shown, not being on screen: its first chance to take
    // its place before the window manager shows it anywhere.
    void aboutToOpen(const QString& id, QWidget* window);
    // The scene's window was not shown and now is (or, without a factory, was asked for).
    void opened(const QString& id);
    void dismissed(const QString& id);

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
    QHash<QString, int> m_openCounts;
};
