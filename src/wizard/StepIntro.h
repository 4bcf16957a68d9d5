#pragma once

#include <QWidget>

class TextLabel;

// The heading every wizard step begins with: a title and, under it, a secondary detail
// (left out when empty).
class StepIntro : public QWidget {
    Q_OBJECT
public:
    StepIntro(const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const QString& detail);

private:
    TextLabel* m_title;
    TextLabel* m_detail;
};
