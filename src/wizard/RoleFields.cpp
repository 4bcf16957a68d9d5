/*
 * Builds the form for one job role and turns typing into a changed item. Each handler copies the
 * current role, replaces one member and passes the copy to setEdited, so members without a field
 * here travel along unchanged. Saving and validation happen elsewhere.
 */
#include "wizard/RoleFields.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/BigTextEditor.h"
#include "wizard/LabeledField.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

RoleFields::RoleFields(const JobRole& role, QWidget* parent)
    : EditorFields(role, parent)
    , m_description(new BigTextEditor(220)) {
    // Installing the layout on this widget makes it the parent of what is added, including
    // m_description, which was created without one.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(4);
    m_title = labeledField(titleColumn, QStringLiteral("Job title"), QStringLiteral("e.g. Project Officer"));
    auto* companyColumn = new QVBoxLayout;
    companyColumn->setSpacing(4);
    m_company = labeledField(companyColumn, QStringLiteral("Company"), QStringLiteral("e.g. City Council"));
    // Equal stretch factors share out the row's spare width evenly between the two columns.
    fields->addLayout(titleColumn, 1);
    fields->addLayout(companyColumn, 1);
    column->addLayout(fields);
    column->addWidget(
        new TextLabel(QStringLiteral("Job ad or description"), 12, QFont::DemiBold, Palette::text()));
    column->addWidget(m_description);

    m_title->setText(role.title);
    m_company->setText(role.company);
    m_description->setText(role.description);

    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        JobRole edited = current();
        edited.title = text;
        setEdited(edited);
    });
    connect(m_company, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Read when the signal arrives: if the title was edited first, a role captured in the
        // constructor would bring the old title back here.
        JobRole edited = current();
        edited.company = text;
        setEdited(edited);
    });
    connect(m_description, &BigTextEditor::textEdited, this, [this](const QString& text) {
        JobRole edited = current();
        edited.description = text;
        setEdited(edited);
    });
}
