#pragma once

#include "service/JobRole.h"
#include "service/Resume.h"

#include <QObject>
#include <optional>

class WizardSetup;

// The role and resume editors left open when the user moved to another step, with their
// unsaved edits, so that coming back finds them as they were: an edit is kept until it is
// saved or the user discards it. They live as long as the wizard's setup.
class OpenEditors : public QObject {
    Q_OBJECT
public:
    template <typename T> struct Open {
        T item;
        bool isNew = false;
    };

    // The open editors of the wizard that edits this setup.
    static OpenEditors& of(WizardSetup& setup);

    std::optional<Open<JobRole>> role;
    std::optional<Open<Resume>> resume;

private:
    explicit OpenEditors(QObject* parent);
};
