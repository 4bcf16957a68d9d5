#pragma once

#include "wizard/EditorFields.h"

class BigTextEditor;
class QLineEdit;

// A role's fields in its editor: "Job title" and "Company" side by side, then the job ad.
class RoleFields : public EditorFields {
    Q_OBJECT
public:
    explicit RoleFields(const JobRole& role, QWidget* parent = nullptr);

private:
    JobRole current() const { return std::get<JobRole>(m_item); }

    QLineEdit* m_title;
    QLineEdit* m_company;
    BigTextEditor* m_description;
};
