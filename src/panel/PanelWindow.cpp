#include "panel/PanelWindow.h"

#include "engine/SessionModel.h"
#include "panel/LivePanelView.h"
#include "panel/PanelWindows.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// How near the window's edge a press resizes instead of reaching the content.
constexpr int kGrip = 5;
} // namespace

PanelWindow::PanelWindow(SessionModel& session, Windows& windows, LibraryStore& library, Account& account,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_view(new LivePanelView(session, session.coach(), windows, library, account)) {
    setObjectName(QStringLiteral("panelWindow"));
    setWindowTitle(panelWindowTitle);
    setMinimumSize(minimumWidth, minimumHeight);
    setMaximumWidth(maximumWidth);
    resize(defaultSize);
    // The level it opens at; the application re-levels it after each opening and whenever the
    // switch changes. Set before the first show: a flag set on a shown window would hide it.
    setWindowFlag(Qt::WindowStaysOnTopHint, session.keepOnTop());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);

    m_close = new PlainButton(QStringLiteral("xmark"), QStringLiteral("Close panel"), this);
    m_close->setObjectName(QStringLiteral("closePanel"));
    m_close->setLabelFont(10, QFont::DemiBold);
    m_close->setPadding(QMargins(4, 4, 4, 4));
    connect(m_close, &PlainButton::clicked, this, &QWidget::close);
    placeCloseButton();

    // Presses anywhere in the window pass here first: the edges resize it, the strip above
    // the header drags it.
    m_view->installEventFilter(this);
}

void PanelWindow::placeCloseButton() {
    m_close->adjustSize();
    const int y = (LivePanelView::dragStripHeight - m_close->height()) / 2;
    m_close->move(8, std::max(0, y));
    m_close->raise();
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCloseButton();
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_view->panelClosed();
}

Qt::Edges PanelWindow::edgesAt(const QPoint& point) const {
    Qt::Edges edges;
    if (point.x() < kGrip)
        edges |= Qt::LeftEdge;
    if (point.x() >= width() - kGrip)
        edges |= Qt::RightEdge;
    if (point.y() < kGrip)
        edges |= Qt::TopEdge;
    if (point.y() >= height() - kGrip)
        edges |= Qt::BottomEdge;
    return edges;
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        QWindow* handle = windowHandle();
        if (press->button() == Qt::LeftButton && handle) {
            // The user takes hold of the window: it stays under the pointer, not on its way.
            stopPanelMove(this);
            const QPoint at = m_view->mapTo(this, press->position().toPoint());
            if (const Qt::Edges edges = edgesAt(at); edges && handle->startSystemResize(edges))
                return true;
            if (at.y() < LivePanelView::dragStripHeight && handle->startSystemMove())
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
