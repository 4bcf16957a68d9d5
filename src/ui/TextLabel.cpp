#include "ui/TextLabel.h"

#include "ui/AppStyle.h"
#include "ui/PlainTextSize.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Longer runs without a break opportunity get one every so many characters.
constexpr int kLongestUnbrokenRun = 16;
// Names made of parts (an e-mail address, a package name joined by non-breaking hyphens, a
// path) stay whole up to this length, and past it break only after their own separators.
constexpr int kLongestJoinedRun = 24;
constexpr QChar kBreak(0x200B);
constexpr QChar kNonBreakingHyphen(0x2011);

bool endsRun(QChar c) {
    return c.isSpace() || c == kBreak;
}

// The marks that join the parts of an address or a name: a line may end after one.
bool isSeparator(QChar c) {
    switch (c.unicode()) {
    case '.':
    case '@':
    case '/':
    case '-':
    case '_':
    case '+':
    case ':':
    case '?':
    case '&':
    case '=':
    case '#':
    case 0x2011:
        return true;
    default:
        return false;
    }
}

// One run without a break opportunity, with those it needs: none up to kLongestUnbrokenRun
// characters, or up to kLongestJoinedRun for a name of parts; past that, one after each of
// the name's separators, and one every kLongestUnbrokenRun characters within a part longer
// than that. Never inside a character or before a combining mark.
void appendRun(QString& out, QStringView run, bool& inserted) {
    const bool parts = std::any_of(run.begin(), run.end(), isSeparator);
    if (run.size() <= kLongestUnbrokenRun || (parts && run.size() <= kLongestJoinedRun)) {
        out += run;
        return;
    }
    int part = 0;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QChar c = run[i];
        if (part >= kLongestUnbrokenRun && !c.isLowSurrogate() && !c.isMark()) {
            out += kBreak;
            inserted = true;
            part = 0;
        }
        out += c;
        ++part;
        if (isSeparator(c) && i + 1 < run.size() && !isSeparator(run[i + 1])) {
            out += kBreak;
            inserted = true;
            part = 0;
        }
    }
}

// The text with invisible break opportunities (U+200B) inside its runs without one (see
// appendRun), so a word longer than the line wraps instead of widening the label (and its
// column) to its length, while an address or a name wraps only where it has parts.
QString withBreaksInLongWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inserted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !endsRun(text[i]))
            continue;
        appendRun(out, QStringView(text).mid(start, i - start), inserted);
        if (i < text.size())
            out += text[i];
        start = i + 1;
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

TextLabel::Shape TextLabel::shape() const {
    return Shape{QLabel::text(),
                 font(),
                 alignment(),
                 wordWrap(),
                 margin(),
                 indent(),
                 contentsMargins(),
                 frameWidth(),
                 minimumSize(),
                 maximumWidth(),
                 textInteractionFlags(),
                 layoutDirection()};
}

void TextLabel::followShape() const {
    Shape now = shape();
    if (m_sizesOf == now)
        return;
    // What PlainTextSize stands in for: the document of a selectable, wrapping plain text,
    // sized as QLabel sizes it when the label has no margin, indent or frame of its own.
    m_plain = now.wordWrap &&
              (now.interaction & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
              now.margin == 0 && now.indent < 0 && now.frameWidth == 0 &&
              !(now.alignment & Qt::AlignJustify) && PlainTextSize::handles(now.text, now.font);
    m_sizesOf = std::move(now);
    m_plainSize.reset();
    m_hints.reset();
    m_heights.fill({std::numeric_limits<int>::min(), 0});
}

QSize TextLabel::plainSize(int width) const {
    // As QLabel: a label is never measured narrower than its minimum width.
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    const QSize around(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (!m_plainSize)
        m_plainSize.emplace(QLabel::text(), font());
    const QSizeF size =
        width < 0 ? m_plainSize->adjusted() : m_plainSize->at(std::max(width - around.width(), 0));
    return (QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))) + around)
        .expandedTo(minimumSize());
}

QSize TextLabel::sizeHint() const {
    return plainHints() ? m_hints->first : QLabel::sizeHint();
}

QSize TextLabel::minimumSizeHint() const {
    const QSize hint = plainHints() ? m_hints->second : QLabel::minimumSizeHint();
    // A limited label may shrink to its ellipsis; the height stays that of its lines.
    return m_maxLines > 0 ? QSize(std::min(hint.width(), fontMetrics().height() * 2), hint.height()) : hint;
}

bool TextLabel::plainHints() const {
    // QLabel polishes first: a style may change the font.
    ensurePolished();
    followShape();
    if (m_plain && !m_hints) {
        // As QLabel: the preferred size; the widest word, as tall as one line a paragraph.
        const QSize preferred = plainSize(-1);
        m_hints = {preferred, QSize(plainSize(0).width(),
                                    std::min(preferred.height(), plainSize(QWIDGETSIZE_MAX).height()))};
    }
    return m_plain;
}

int TextLabel::heightForWidth(int width) const {
    followShape();
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        if (m_heights[i].first == width) {
            std::rotate(m_heights.begin(), m_heights.begin() + i, m_heights.begin() + i + 1);
            return m_heights.front().second;
        }
    }
    std::rotate(m_heights.rbegin(), m_heights.rbegin() + 1, m_heights.rend());
    m_heights.front() = {width, m_plain ? plainSize(width).height() : QLabel::heightForWidth(width)};
    return m_heights.front().second;
}

void TextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Only a cut text depends on the width; a long review resizes hundreds of labels.
    if (m_maxLines > 0)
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
