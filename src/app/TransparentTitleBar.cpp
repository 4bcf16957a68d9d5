#include "app/TransparentTitleBar.h"

#include "ui/Palette.h"
#include "ui/PlainButton.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWindow>

namespace {
PlainButton* windowButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new PlainButton(symbol, help, parent);
    button->setSymbolSize(14);
    button->setColour(Palette::textSecondary());
    button->setPadding(QMargins(8, 6, 8, 6));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// Changes a window's frame, with its content where it was on the screen: the frame grows or
// shrinks around it instead of pushing it down or pulling it up by a title bar's height. A main
// window's menu bar shows only with the frame: over a frameless surface it would stand as a
// flat strip above it.
//
// A window that exists on the screen keeps its native window and is not hidden: re-flagging the
// widget would unmap and map it again, which the window manager takes for a new window, and
// Qt can then keep a stale place for it (the screen's corner) while the X server has it
// elsewhere. The window manager keeps the frame's corner where it was unless the window asks
// for its content's place, which Qt asks only for a place other than the one it knows: so the
// window asks for a place one pixel off, then for its own.
void setFrameless(QWidget* window, bool frameless) {
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget())
        main->menuWidget()->setVisible(!frameless);
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint) == frameless)
        return;
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::FramelessWindowHint, frameless);
    QWindow* handle = window->windowHandle();
    if (!handle) {
        // Not made yet: it is made with these flags.
        window->setWindowFlags(flags);
        return;
    }
    const QRect content = window->geometry();
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
    if (window->isVisible() && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        window->setGeometry(content.translated(1, 0));
        window->setGeometry(content);
    }
}
} // namespace

TransparentTitleBar::TransparentTitleBar(QWidget* surface)
    : QWidget(surface) {
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    row->addStretch();
    m_minimize = windowButton(QStringLiteral("window.minimize"), QStringLiteral("Minimize"), this);
    m_maximize = windowButton(QStringLiteral("window.maximize"), QStringLiteral("Maximize"), this);
    m_close = windowButton(QStringLiteral("window.close"), QStringLiteral("Close"), this);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximize, &QAbstractButton::clicked, this, &TransparentTitleBar::toggleMaximized);
    connect(m_close, &QAbstractButton::clicked, this, [this] { window()->close(); });
    surface->installEventFilter(this);
    surface->setMouseTracking(true);
    followSurface();
    if (surface->parentWidget())
        styleWindow();
}

TransparentTitleBar::~TransparentTitleBar() {
    // Changing the frame now would make the window walk its children while this bar's
    // surface is half destroyed: the window gets its frame back on the next turn, unless it
    // is gone by then or styled by another bar meanwhile.
    QWidget* window = m_tracked;
    if (!window)
        return;
    window->removeEventFilter(this);
    if (m_hadFrameless)
        return;
    QMetaObject::invokeMethod(
        window,
        [window] {
            const QList<TransparentTitleBar*> bars = window->findChildren<TransparentTitleBar*>();
            for (const TransparentTitleBar* bar : bars)
                if (bar->styledWindow() == window)
                    return;
            setFrameless(window, false);
        },
        Qt::QueuedConnection);
}

void TransparentTitleBar::release() {
    QWidget* window = m_tracked;
    m_tracked = nullptr;
    m_released = true;
    if (!window)
        return;
    window->removeEventFilter(this);
    if (!m_hadFrameless)
        setFrameless(window, false);
}

Qt::Edges TransparentTitleBar::gripEdges(const QWidget* window, const QPoint& pos) {
    Qt::Edges edges;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return edges;
    if (pos.x() < gripWidth)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= window->width() - gripWidth)
        edges |= Qt::RightEdge;
    if (pos.y() < gripWidth)
        edges |= Qt::TopEdge;
    else if (pos.y() >= window->height() - gripWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

bool TransparentTitleBar::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Styling a shown window recreates it: never inside its own show, so on the next turn.
        QPointer<TransparentTitleBar> self(this);
        if (!window()->isVisible())
            styleWindow();
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->isVisible())
                    self->styleWindow();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void TransparentTitleBar::styleWindow() {
    if (m_released)
        return;
    QWidget* current = window();
    if (current != m_tracked) {
        if (m_tracked)
            m_tracked->removeEventFilter(this);
        // What the window had before any change of ours.
        m_hadFrameless = current->windowFlags().testFlag(Qt::FramelessWindowHint);
        m_tracked = current;
        current->installEventFilter(this);
    }
    setFrameless(current, true);
    updateMaximizeButton();
}

void TransparentTitleBar::followSurface() {
    if (QWidget* surface = parentWidget()) {
        setGeometry(0, 0, surface->width(), barHeight);
        raise();
    }
}

void TransparentTitleBar::updateMaximizeButton() {
    const bool maximized = window()->windowState() & Qt::WindowMaximized;
    m_maximize->setSymbol(maximized ? QStringLiteral("window.restore") : QStringLiteral("window.maximize"));
    m_maximize->setHelpText(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
}

void TransparentTitleBar::toggleMaximized() {
    QWidget* current = window();
    if (current->windowState() & Qt::WindowMaximized)
        current->showNormal();
    else
        current->showMaximized();
}

bool TransparentTitleBar::startMoveOrResize(const QPoint& pos) {
    QWidget* current = window();
    QWindow* handle = current->windowHandle();
    if (!handle || !m_tracked)
        return false;
    const Qt::Edges edges = gripEdges(current, pos);
    return edges ? handle->startSystemResize(edges) : handle->startSystemMove();
}

bool TransparentTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tracked) {
        if (event->type() == QEvent::WindowStateChange)
            updateMaximizeButton();
        // The window it styled went into another one (a view made first, then put in its
        // window): that one is styled before it first shows, not framed at first and restyled.
        if (event->type() == QEvent::ParentChange && !window()->isVisible())
            styleWindow();
        return false;
    }
    if (watched != parentWidget())
        return false;
    switch (event->type()) {
    case QEvent::ParentChange:
        if (!window()->isVisible())
            styleWindow();
        break;
    case QEvent::Resize:
        followSurface();
        break;
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton)
            startMoveOrResize(window()->mapFromGlobal(press->globalPosition().toPoint()));
        break; // the surface still sees its press (a click on the background drops the focus)
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() != Qt::NoButton || !m_tracked)
            break;
        const Qt::Edges edges =
            gripEdges(window(), window()->mapFromGlobal(move->globalPosition().toPoint()));
        if (edges)
            parentWidget()->setCursor(cursorFor(edges));
        else
            parentWidget()->unsetCursor();
        break;
    }
    default:
        break;
    }
    return false;
}

void TransparentTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton &&
        startMoveOrResize(window()->mapFromGlobal(event->globalPosition().toPoint())))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TransparentTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
    QWidget::mouseDoubleClickEvent(event);
}
