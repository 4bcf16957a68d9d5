#pragma once

#include "wizard/LibraryKind.h"

#include <QWidget>

// The fields of one library item in its editor (LibraryEditor), which differ by kind: a
// role's title, company and job ad; a resume's name, text and file import. They edit a copy
// of the item, which the editor saves; every change the user makes is reported by edited.
class EditorFields : public QWidget {
    Q_OBJECT
public:
    LibraryItem item() const { return m_item; }
    // The item was saved under id while the user edited on: it is that item from now on.
    void setId(const QUuid& id);
    // While a request of the editor runs, controls that would start another one wait.
    virtual void setBusy(bool busy);

Q_SIGNALS:
    // The user changed the item.
    void edited();

protected:
    explicit EditorFields(LibraryItem item, QWidget* parent = nullptr);

    // The user's change of the item.
    void setEdited(LibraryItem item);

    LibraryItem m_item;
};
