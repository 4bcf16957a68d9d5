#include "ui/SheetFrame.h"

#include "ui/Palette.h"

#include <QChildEvent>
#include <QDialog>
#include <QEvent>
#include <algorithm>

namespace {
constexpr int kOutline = 1;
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

QPoint SheetFrame::place() const {
    if (!m_window)
        return m_dialog->pos();
    const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
    return origin +
           QPoint((m_window->width() - m_dialog->width()) / 2, (m_window->height() - m_dialog->height()) / 2);
}

void SheetFrame::layOutOutline() {
    const int w = m_dialog->width();
    const int h = m_dialog->height();
    m_outline[0]->setGeometry(0, 0, w, kOutline);
    m_outline[1]->setGeometry(0, h - kOutline, w, kOutline);
    m_outline[2]->setGeometry(0, 0, kOutline, h);
    m_outline[3]->setGeometry(w - kOutline, 0, kOutline, h);
    // Above whatever the dialog holds: the edges are drawn over its content, not around it.
    for (QWidget* edge : m_outline)
        edge->raise();
}

bool SheetFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog) {
        switch (event->type()) {
        case QEvent::Show:
            // Before the window system shows it: it appears in its place.
            layOutOutline();
            m_dialog->move(place());
            break;
        case QEvent::Resize:
            layOutOutline();
            if (m_dialog->isVisible())
                m_dialog->move(place());
            break;
        case QEvent::ChildAdded: {
            // A child added later starts on top of the edges.
            const QObject* child = static_cast<QChildEvent*>(event)->child();
            if (std::find(m_outline.begin(), m_outline.end(), child) == m_outline.end())
                layOutOutline();
            break;
        }
        default:
            break;
        }
    } else if (watched == m_window && m_dialog->isVisible() &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        m_dialog->move(place());
    }
    return QObject::eventFilter(watched, event);
}
