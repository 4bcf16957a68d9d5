#pragma once

#include <QString>

class QBoxLayout;
class QLineEdit;

// A caption and a one-line text field under it, added to the caller's column (whose spacing
// separates them): the one-line fields of the role and resume editors. Returns the field;
// the caller shows its value with setText and writes back on textEdited.
QLineEdit* labeledField(QBoxLayout* column, const QString& label, const QString& placeholder);
