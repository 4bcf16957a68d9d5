#pragma once

#include "wizard/LibraryList.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class LibraryStore;
class WizardSetup;

// What the role and resume steps share: the step's heading, the list of library items with
// "Add …", and an item's editor shown in place of the list while it is open. The subclass
// says which items there are, what choosing, editing and adding one does, and makes the
// editors.
//
// Made anew each time the step is shown. Once made (begin()), it reopens the editor left open
// when the user moved on, or opens the editor on a new item when the library has loaded and
// holds none; a library that has not loaded yet opens nothing.
class LibraryStep : public QWidget {
    Q_OBJECT
public:
    LibraryList* list() const { return m_list; }

protected:
    struct Texts {
        QString title;
        QString detail;
        QString empty;
        QString add;
    };
    LibraryStep(WizardSetup& setup, LibraryStore& library, const Texts& texts, QWidget* parent);

    // The rows of the list.
    virtual QList<LibraryList::Item> items() const = 0;
    virtual void select(int index) = 0;
    virtual void edit(int index) = 0;
    virtual void add() = 0;
    // Reopens the editor left open on an earlier visit; false when there was none.
    virtual bool reopen() = 0;

    // The last line of the subclass's constructor.
    void begin();
    void showList();
    // Shows the editor in place of the list; false (the editor is not taken) while one is open.
    bool placeEditor(QWidget* editor);
    // Closes the open editor (later: it may be inside its own handler) and shows the list.
    void removeEditor();
    QWidget* openEditor() const { return m_editor; }

    WizardSetup& m_setup;
    LibraryStore& m_library;

private:
    LibraryList* m_list;
    QPointer<QWidget> m_editor;
};
