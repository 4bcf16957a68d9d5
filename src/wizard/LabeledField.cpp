/*
 * Builds a caption and a line edit and appends both to the given column.
 */
#include "wizard/LabeledField.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QBoxLayout>
#include <QLineEdit>

QLineEdit* labeledField(QBoxLayout* column, const QString& label, const QString& placeholder) {
    auto* caption = new TextLabel(label, 12, QFont::DemiBold, Palette::text());
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFont(AppStyle::font(13));
    // The caption is a separate widget, so the field needs the label as its own accessible name.
    field->setAccessibleName(label);
    column->addWidget(caption);
    column->addWidget(field);
    return field;
}
