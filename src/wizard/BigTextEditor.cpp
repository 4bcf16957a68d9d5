/*
 * Wraps a plain-text editor in a card and tells the user's edits apart from text set by code. Both
 * reach the same textChanged handler, which emits textEdited only while m_showing is false.
 */
#include "wizard/BigTextEditor.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

BigTextEditor::BigTextEditor(int height, QWidget* parent)
    : Card(parent)
    , m_editor(new QPlainTextEdit(this)) {
    setCornerRadius(8);
    setHighlightsFocus(true);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(AppStyle::font(12));
    m_editor->setTabChangesFocus(true);
    // The box's own fill shows through the editor.
    QPalette clear = m_editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(clear);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(m_editor);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            Q_EMIT textEdited(m_editor->toPlainText());
    });
}

QString BigTextEditor::text() const {
    return m_editor->toPlainText();
}

void BigTextEditor::setText(const QString& text) {
    if (m_editor->toPlainText() == text)
        return;
    // setPlainText emits textChanged before it returns, so the flag has to be up around the call;
    // otherwise a shown value would be reported as the user's edit.
    m_showing = true;
    m_editor->setPlainText(text);
    m_showing = false;
}
