#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

class QWidget;
class SessionModel;

// Finding and placing the panel window of a running session, on the main thread.
// Placement and keep-on-top take effect under X11 (and XWayland); Wayland ignores both.

// The panel window's title, by which it is found. The application gives the panel exactly
// this title and never translates it.
inline const QString panelWindowTitle = QStringLiteral("Kestrova Panel");

// The application's top-level windows, in the order of the window list
// (QGuiApplication::topLevelWindows()), that are visible (shown and not minimized), are
// ordinary windows (not dialogs, tool windows, pop-ups, tool tips or splash screens) and
// whose title is exactly panelWindowTitle. Changes nothing; empty when none qualifies.
QList<QWidget*> panelWindows();

// Moves the first of panelWindows() to the top centre of the available area of its screen
// (the primary screen when it has none), keeping its size: its frame's top edge on the
// area's top, without clamping (a window taller than the area reaches below it). Does
// nothing when there is no panel window or no screen. The window glides there (see
// animatesPanelMove) or, where it can't, jumps.
void movePanelUnderCamera();

// Puts the window at once where movePanelUnderCamera takes the panel, whether it is shown
// yet or not: a panel about to open appears there instead of wherever the window manager
// would put it. Does nothing without a screen.
void placeUnderCamera(QWidget* window);

// Where a window frame of frameSize goes under the camera on a screen whose available area
// is available. The window system places windows at whole pixels only, so a centre that
// falls between two pixels (an odd width difference) is rounded down: a 341-wide frame on a
// 1440-wide area starting at 0 goes to x 549 (549.5 rounded down), one pixel more room on
// its right than on its left.
QPoint panelPositionUnderCamera(const QRect& available, const QSize& frameSize);

// How long the panel takes to glide to its place.
inline constexpr int panelMoveMs = 250;

// Whether the move glides rather than jumps: only on X11, whose window managers follow a
// window moved step by step (Wayland ignores placement; offscreen has nobody to watch), and
// never while a mouse button is held, which may be the user dragging the window: the glide
// would fight the drag.
bool animatesPanelMove(const QString& platformName, Qt::MouseButtons buttons);

// Ends a glide of the window where it stands, as the user takes hold of the window.
void stopPanelMove(QWidget* window);

// Keeps a top-level window above other windows (onTop) or lets it go back to the normal
// level. A visible window stays visible: the hint goes to the native window, which
// QWidget::setWindowFlag would hide and re-create.
void setWindowKeptOnTop(QWidget* window, bool onTop);

// Sets every panel window (panelWindows) to float above other windows while the model's
// keepOnTop holds, or back to the normal level.
void applyKeepOnTop(const SessionModel& model);

// Applies the model's keepOnTop to the panel windows whenever it changes, for as long as the
// model lives. The owner of the windows connects it once.
void followKeepOnTop(SessionModel& model);
