/*
 * Holds the edited copy of a library item: setId changes its id silently, while setEdited replaces
 * it and emits edited.
 */
#include "wizard/EditorFields.h"

EditorFields::EditorFields(LibraryItem item, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item)) {}

void EditorFields::setId(const QUuid& id) {
    std::visit([&id](auto& value) { value.id = id; }, m_item);
}

void EditorFields::setBusy(bool) {}

void EditorFields::setEdited(LibraryItem item) {
    m_item = std::move(item);
    Q_EMIT edited();
}
