#pragma once

#include "TestEnv.h"
#include "ui/AppStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Helpers of view tests: find controls as a user or screen reader would, click them, read
// what is shown, and fail on Qt warnings nobody expected.
namespace ViewTest {

// Makes the running test function fail on every Qt warning except those of features the
// offscreen platform lacks: "This plugin does not support raise()" and "… grabbing the
// keyboard" (every Qt::Popup), and "… propagateSizeHints()" (every window whose layout or
// code sets a minimum or maximum size). A warning a test expects is declared with QTest::ignoreMessage,
// which takes precedence. Call it in init() (ViewFixture does): Qt forgets it after each test
// function. Outside a test function (the screenshots program) it does nothing.
void failOnUnexpectedWarnings();

// Matches every warning but the three that failOnUnexpectedWarnings allows.
const QRegularExpression& unexpectedWarning();

// Whether the widget's object name or accessible name (as screen readers read it: a
// button's text, an icon-only button's help text, a label's text) is name.
bool isNamed(QWidget* widget, const QString& name);

// The first widget of type T under root (root included) named name (isNamed), visible or
// not; nullptr when there is none.
template <typename T = QWidget> T* find(QWidget* root, const QString& name) {
    if (!root)
        return nullptr;
    if (auto* self = qobject_cast<T*>(root); self && isNamed(self, name))
        return self;
    const QList<T*> children = root->findChildren<T*>();
    for (T* child : children)
        if (isNamed(child, name))
            return child;
    return nullptr;
}

// The visible top-level widgets of the application (QApplication::topLevelWidgets lists
// hidden ones too).
QList<QWidget*> visibleWindows();

// A left click in the middle of the widget.
void click(QWidget* widget);

// The texts a user sees under root, in widget order: labels (as shown, after cutting to
// their lines), buttons' texts, line edits and combo boxes' current texts; hidden widgets
// left out.
QStringList visibleTexts(QWidget* root);
// The visible widgets under root (its outline aside) laid out smaller than they need, each as
// "Class texts: height of needed px"; empty when none is.
QStringList squeezedChildren(QWidget* root);

// For programs that are not tests (the screenshots): the organisation and application
// names, 96 dpi and the application's look, as the view tests have them.
void prepareApplication(QApplication& app);

// Shows the window and waits until it is exposed; false when it never is.
[[nodiscard]] bool showAndWait(QWidget* window);

} // namespace ViewTest

// Like KESTROVA_TEST_MAIN, with the application's look (Fusion, dark palette, fonts, icons),
// so views are tested as users see them.
#define KESTROVA_VIEW_TEST_MAIN(TestObject) KESTROVA_TEST_MAIN_IMPL(TestObject, false, AppStyle::apply(app))
// The same, on the private X server of scripts/test where there is one.
#define KESTROVA_VIEW_TEST_MAIN_WITH_DISPLAY(TestObject)                                                     \
    KESTROVA_TEST_MAIN_IMPL(TestObject, true, AppStyle::apply(app))
