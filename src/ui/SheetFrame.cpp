#include "ui/SheetFrame.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QChildEvent>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <utility>

namespace {
constexpr int kOutline = 1;

// Whether the widget can take the keyboard focus in its window now.
bool canFocus(const QWidget* widget, const QWidget* window) {
    return widget && widget->window() == window && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus);
}

// The widget Tab reaches first in the window: the first field of what it shows.
QWidget* firstField(QWidget* window) {
    for (QWidget* widget = window->nextInFocusChain(); widget && widget != window;
         widget = widget->nextInFocusChain())
        if (canFocus(widget, window))
            return widget;
    return nullptr;
}

// Along one axis: start, kept inside [low, low + room) as far as length allows.
int within(int start, int length, int low, int room) {
    return std::max(low, std::min(start, low + room - length));
}
} // namespace

SheetFrame* SheetFrame::apply(QDialog* dialog) {
    if (SheetFrame* existing = of(dialog))
        return existing;
    return new SheetFrame(dialog);
}

SheetFrame* SheetFrame::of(const QDialog* dialog) {
    return dialog ? dialog->findChild<SheetFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

SheetFrame::SheetFrame(QDialog* dialog)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_window(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr) {
    // Set before the first show: on a shown window the flag would hide it.
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    for (QWidget*& edge : m_outline) {
        edge = new QWidget(dialog);
        edge->setObjectName(QStringLiteral("sheetOutline"));
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        edge->setFocusPolicy(Qt::NoFocus);
        edge->setAutoFillBackground(true);
        QPalette p = edge->palette();
        p.setColor(QPalette::Window, Palette::border());
        edge->setPalette(p);
    }
    layOutOutline();
    dialog->installEventFilter(this);
    if (m_window)
        m_window->installEventFilter(this);
}

QPoint SheetFrame::placed(const QRect& content, const QSize& sheet, const QPoint& offset,
                          const QRect& screen) {
    const QPoint centred = content.topLeft() + QPoint((content.width() - sheet.width()) / 2,
                                                      (content.height() - sheet.height()) / 2);
    const QPoint wanted = centred + offset;
    if (!screen.isValid())
        return wanted;
    return {within(wanted.x(), sheet.width(), screen.left(), screen.width()),
            within(wanted.y(), sheet.height(), screen.top(), screen.height())};
}

QPoint SheetFrame::place() const {
    if (!m_window)
        return m_dialog->pos();
    // The window's own geometry, not mapToGlobal: a frameless window's native position can read
    // (0,0) before it has its place, and after it lost its frame and got it back.
    const QScreen* screen = m_window->screen();
    return placed(m_window->geometry(), m_dialog->size(), m_offset,
                  screen ? screen->availableGeometry() : QRect());
}

QPoint SheetFrame::centred() const {
    return m_window ? placed(m_window->geometry(), m_dialog->size(), QPoint(), QRect()) : m_dialog->pos();
}

void SheetFrame::setTitleShown(bool shown) {
    if (shown == bool(m_title))
        return;
    if (shown) {
        m_title = new TextLabel(m_dialog->windowTitle(), 13, QFont::DemiBold, Palette::text(), m_dialog);
        m_title->setObjectName(QStringLiteral("sheetTitle"));
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setMaxLines(1);
        // Presses on it go to the dialog, which moves.
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        delete m_title;
        m_title = nullptr;
    }
    fitLayoutToTitle();
    layOutOutline();
}

void SheetFrame::fitLayoutToTitle() {
    // Some dialogs make their layout only when they are first shown.
    QLayout* layout = m_dialog->layout();
    if (!layout)
        return;
    QMargins margins = layout->contentsMargins();
    if (m_layoutTop < 0)
        m_layoutTop = margins.top();
    margins.setTop(m_layoutTop + (m_title ? titleHeight : 0));
    if (margins != layout->contentsMargins())
        layout->setContentsMargins(margins);
}

void SheetFrame::layOutOutline() {
    const int w = m_dialog->width();
    const int h = m_dialog->height();
    if (m_title) {
        m_title->setGeometry(kOutline, kOutline, w - 2 * kOutline, titleHeight);
        m_title->raise();
    }
    m_outline[0]->setGeometry(0, 0, w, kOutline);
    m_outline[1]->setGeometry(0, h - kOutline, w, kOutline);
    m_outline[2]->setGeometry(0, 0, kOutline, h);
    m_outline[3]->setGeometry(w - kOutline, 0, kOutline, h);
    // Above whatever the dialog holds: the edges are drawn over its content, not around it.
    for (QWidget* edge : m_outline)
        edge->raise();
}

void SheetFrame::moveToPlace() {
    m_dialog->move(place());
}

void SheetFrame::giveFocusBack() {
    QWidget* window = m_window;
    if (!window || !window->isVisible() || window->isHidden())
        return;
    QWidget* back = canFocus(m_focusBack, window) ? m_focusBack.data() : firstField(window);
    if (std::exchange(m_active, false))
        window->activateWindow();
    // In a window that is not active yet it takes the focus once the window is.
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

bool SheetFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog) {
        switch (event->type()) {
        case QEvent::Show:
            if (event->spontaneous())
                break;
            // Before the window system shows it: it appears in its place, centred.
            if (m_title)
                fitLayoutToTitle();
            layOutOutline();
            m_offset = QPoint();
            m_drag.reset();
            if (m_window) {
                QWidget* focus = QApplication::focusWidget();
                m_focusBack = focus && focus->window() == m_window ? focus : m_window->focusWidget();
            }
            moveToPlace();
            break;
        case QEvent::Hide:
            if (!event->spontaneous())
                giveFocusBack();
            break;
        case QEvent::WindowActivate:
            m_active = true;
            break;
        case QEvent::WindowDeactivate:
            m_active = false;
            break;
        case QEvent::MouseMove: {
            // The user drags it: it keeps that place over the window from now on.
            const auto* move = static_cast<QMouseEvent*>(event);
            if (m_drag && (move->buttons() & Qt::LeftButton)) {
                m_dialog->move(m_drag->from + (move->globalPosition().toPoint() - m_drag->pressed));
                m_offset = m_dialog->pos() - centred();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_drag.reset();
            break;
        case QEvent::Resize:
            layOutOutline();
            if (m_dialog->isVisible())
                moveToPlace();
            break;
        case QEvent::MouseButtonPress: {
            // Only what no control inside took: a press on the background or a label. The dialog
            // moves itself, from where Qt has put it: a window manager's move would start from
            // Qt's idea of a frameless window's native place, which can be the screen's corner.
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton)
                m_drag = Drag{press->globalPosition().toPoint(), m_dialog->pos()};
            break;
        }
        case QEvent::ChildAdded: {
            // A child added later starts on top of the edges.
            const QObject* child = static_cast<QChildEvent*>(event)->child();
            if (std::find(m_outline.begin(), m_outline.end(), child) == m_outline.end() && child != m_title)
                layOutOutline();
            break;
        }
        default:
            break;
        }
    } else if (watched == m_window && m_dialog->isVisible() &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        moveToPlace();
    }
    return QObject::eventFilter(watched, event);
}
