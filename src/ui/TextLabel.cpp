#include "ui/TextLabel.h"

#include "ui/AppStyle.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextLayout>

namespace {
// Longer runs without a break opportunity get one every so many characters.
constexpr int kLongestUnbrokenRun = 16;
// Words joined by non-breaking hyphens on purpose (a package name) stay whole up to this length.
constexpr int kLongestJoinedRun = 24;
constexpr QChar kBreak(0x200B);
constexpr QChar kNonBreakingHyphen(0x2011);

// The text with an invisible break opportunity (U+200B) inside every run of more than
// kLongestUnbrokenRun characters without one, so a word longer than the line wraps instead
// of widening the label (and its column) to its length. Never inside a character or before
// a combining mark, and not inside words joined by non-breaking hyphens, unless they run on
// past kLongestJoinedRun.
QString withBreaksInLongWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inserted = false;
    int run = 0;
    int joined = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == kBreak) {
            run = joined = 0;
        } else if (c == kNonBreakingHyphen && joined < kLongestJoinedRun) {
            run = 0;
        } else if ((run >= kLongestUnbrokenRun || joined >= kLongestJoinedRun) && !c.isLowSurrogate() &&
                   !c.isMark()) {
            out += kBreak;
            inserted = true;
            run = joined = 0;
        }
        out += c;
        ++run;
        ++joined;
    }
    return inserted ? out : text;
}
} // namespace

TextLabel::TextLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

TextLabel::TextLabel(const QString& text, qreal px, QFont::Weight weight, const QColor& colour,
                     QWidget* parent)
    : TextLabel(text, parent) {
    setLabelFont(px, weight);
    setColour(colour);
}

void TextLabel::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    refit();
}

void TextLabel::setLabelFont(qreal px, QFont::Weight weight) {
    setFont(AppStyle::font(px, weight));
}

void TextLabel::setColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

void TextLabel::setMaxLines(int lines) {
    m_maxLines = std::max(0, lines);
    setWordWrap(m_maxLines != 1);
    refit();
}

void TextLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

QSize TextLabel::minimumSizeHint() const {
    // A limited label may shrink to its ellipsis; the height stays that of its lines.
    const QSize hint = QLabel::minimumSizeHint();
    return m_maxLines > 0 ? QSize(std::min(hint.width(), fontMetrics().height() * 2), hint.height()) : hint;
}

void TextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void TextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void TextLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), this, &TextLabel::copySelection);
    copy->setEnabled(hasSelectedText());
    menu.addAction(QStringLiteral("Select All"), this,
                   [this] { setSelection(0, int(QLabel::text().size())); });
    menu.exec(event->globalPos());
    event->accept();
}

void TextLabel::copySelection() {
    QString text = selectedText();
    text.remove(kBreak);
    // A name typed elsewhere (a package to install) needs its plain hyphens.
    text.replace(kNonBreakingHyphen, QLatin1Char('-'));
    QGuiApplication::clipboard()->setText(text);
}

void TextLabel::refit() {
    const QString shown = m_maxLines > 0 ? fitted(contentsRect().width()) : withBreaksInLongWords(m_text);
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

QString TextLabel::fitted(int width) const {
    if (width <= 0)
        return m_text;
    const QFontMetrics metrics(font());
    if (m_maxLines == 1) {
        const QString firstLine = m_text.section(QLatin1Char('\n'), 0, 0);
        return metrics.elidedText(firstLine.size() < m_text.size() ? firstLine + QStringLiteral("…")
                                                                   : firstLine,
                                  Qt::ElideRight, width);
    }
    const QString text = withBreaksInLongWords(m_text);
    // QLabel breaks plain text at line feeds; a text layout does at line separators.
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    // The wrapping QLabel itself does, so the cut falls where its lines end.
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines == m_maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!more)
        return text;
    const QString last = text.mid(lastStart).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.left(lastStart) + metrics.elidedText(last + QStringLiteral("…"), Qt::ElideRight, width);
}
