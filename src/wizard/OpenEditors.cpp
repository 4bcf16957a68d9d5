#include "wizard/OpenEditors.h"

#include "wizard/WizardSetup.h"

OpenEditors::OpenEditors(QObject* parent)
    : QObject(parent) {}

OpenEditors& OpenEditors::of(WizardSetup& setup) {
    if (auto* open = setup.findChild<OpenEditors*>(QString(), Qt::FindDirectChildrenOnly))
        return *open;
    return *new OpenEditors(&setup);
}
