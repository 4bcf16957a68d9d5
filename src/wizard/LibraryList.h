#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class LibraryRow;
class TextLabel;
class WizardButton;

// The list of a library step (roles, resumes): one selectable row per item with its "Edit"
// button, a text for an empty library, and the button that adds an item. Rows change in
// place when the items change; a row's index is looked up when it is clicked, so a click
// always means the item shown in that row.
class LibraryList : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString title;
        QString detail;
        bool selected = false;
    };

    LibraryList(const QString& emptyText, const QString& addText, QWidget* parent = nullptr);

    void setItems(const QList<Item>& items);
    void setEmptyTextShown(bool shown);
    QList<LibraryRow*> rows() const { return m_rows; }
    WizardButton* addButton() const { return m_add; }

Q_SIGNALS:
    void selectRequested(int index);
    void editRequested(int index);
    void addRequested();

private:
    QList<LibraryRow*> m_rows;
    QWidget* m_rowBox;
    TextLabel* m_empty;
    WizardButton* m_add;
};
