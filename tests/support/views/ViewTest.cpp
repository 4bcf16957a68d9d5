/*
 * Lets view tests act on widgets and read them back through what Qt exposes: names, visibility,
 * texts and geometry. The functions keep no state besides one compiled pattern. Those that read
 * texts or sizes skip hidden widgets, so a window has to be shown before they report anything.
 */
#include "ViewTest.h"

#include "ui/AppStyle.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace ViewTest {

const QRegularExpression& unexpectedWarning() {
    // The lookahead is anchored at both ends, so only the exact message is let through: "This
    // plugin does not support raise()" does not match, but the same text with more words after it
    // does and fails the test.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?!This plugin does not support (raise\\(\\)|grabbing the keyboard|propagateSizeHints\\(\\))$)"));
    return pattern;
}

void failOnUnexpectedWarnings() {
    if (!QTest::currentTestFunction())
        return;
    // Everything but the two warnings of popups on the offscreen platform.
    QTest::failOnWarning(unexpectedWarning());
}

void prepareApplication(QApplication& app) {
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    AppStyle::apply(app);
}

bool isNamed(QWidget* widget, const QString& name) {
    if (widget->objectName() == name || widget->accessibleName() == name)
        return true;
    // Asked last, for widgets whose accessibleName is empty: the interface works the name out from
    // such things as the button's text.
    const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible && accessible->text(QAccessible::Name) == name;
}

QList<QWidget*> visibleWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            windows << widget;
    return windows;
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    const auto add = [&texts](QWidget* widget) {
        if (!widget->isVisible())
            return;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text().remove(QChar(0x200B)); // a long word's break opportunities
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts << edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            texts << combo->currentText();
    };
    // findChildren leaves out the root itself, so it is added by hand.
    add(root);
    for (QWidget* child : root->findChildren<QWidget*>())
        add(child);
    // Icon-only buttons and empty fields give empty strings, which are no text on screen.
    texts.removeAll(QString());
    return texts;
}

QStringList squeezedChildren(QWidget* root) {
    QStringList found;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->objectName() == QStringLiteral("sheetOutline"))
            continue;
        // A wrapping label needs more height the narrower it is, so it is measured at its present
        // width. Other widgets are held to their minimum size hint; a plain QWidget without a
        // layout has a hint of -1 and so is never listed.
        const int needs = child->hasHeightForWidth() ? child->heightForWidth(child->width())
                                                     : child->minimumSizeHint().height();
        if (child->height() < needs)
            found << QStringLiteral("%1 %2: %3 of %4 px")
                         .arg(child->metaObject()->className(), visibleTexts(child).join(' '))
                         .arg(child->height())
                         .arg(needs);
    }
    return found;
}

bool showAndWait(QWidget* window) {
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

} // namespace ViewTest
