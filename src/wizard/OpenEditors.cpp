/*
 * Holds one slot per library kind, with the item being edited and the object that runs its
 * requests. Editor views record edits with keep, take their requests from the slot, and learn
 * through settled how a request ended, so a view may come and go while a save runs. toJson and
 * restore carry the open items, but not their requests, into a draft and back.
 */
#include "wizard/OpenEditors.h"

#include "model/Error.h"
#include "wizard/EditorRequests.h"
#include "wizard/WizardSetup.h"

namespace {
// Written by toJson and looked up by restore: with another item key, drafts already stored would
// bring back no editor.
const QString kKeptItemKey = QStringLiteral("item");
const QString kKeptIsNewKey = QStringLiteral("isNew");
} // namespace

OpenEditors::OpenEditors(WizardSetup& setup)
    : QObject(&setup)
    , m_setup(setup) {}

// The setup is the parent and so the owner. Searching its direct children means that callers with
// the same setup share one object, made on first use.
OpenEditors& OpenEditors::of(WizardSetup& setup) {
    if (auto* open = setup.findChild<OpenEditors*>(QString(), Qt::FindDirectChildrenOnly))
        return *open;
    return *new OpenEditors(setup);
}

std::optional<OpenEditors::Open> OpenEditors::open(const LibraryKind& kind) const {
    return m_slots.value(kind.key()).open;
}

void OpenEditors::keep(const LibraryItem& item, bool isNew) {
    // Repeated calls for the same id, as on each edit, replace the item but leave running requests
    // alone.
    Slot& slot = m_slots[LibraryKind::of(item).key()];
    // Another item's editor has requests of its own.
    if (slot.open && LibraryKind::id(slot.open->item) != LibraryKind::id(item))
        closeIn(slot);
    slot.open = Open{item, isNew};
}

void OpenEditors::close(const LibraryKind& kind) {
    if (const auto slot = m_slots.find(kind.key()); slot != m_slots.end())
        closeIn(*slot);
}

void OpenEditors::closeIn(Slot& slot) {
    // Later: the requests may be ending in this very call.
    if (slot.requests)
        slot.requests->deleteLater();
    // Cleared at once, since the object lives on until the event loop deletes it and requests()
    // would otherwise hand it out again.
    slot.requests = nullptr;
    slot.open.reset();
}

EditorRequests* OpenEditors::requests(const LibraryKind& kind) {
    Slot& slot = m_slots[kind.key()];
    if (!slot.requests)
        slot.requests = new EditorRequests(this);
    return slot.requests;
}

bool OpenEditors::settle(const LibraryItem& sent, const std::optional<LibraryItem>& saved) {
    const LibraryKind& kind = LibraryKind::of(sent);
    Slot& slot = m_slots[kind.key()];
    const std::optional<QUuid> savedId = saved ? std::optional<QUuid>(LibraryKind::id(*saved)) : std::nullopt;
    // With the editor already closed, the listeners are told but the setup's choice stays
    // untouched.
    if (!slot.open) {
        Q_EMIT settled(&kind, savedId, true);
        return true;
    }
    bool closes = true;
    // If the name was changed after Save was pressed, the kept item differs from sent: it keeps
    // the newer text, takes the saved id and stays open. A delete comes without a saved item and
    // closes the editor regardless, so savedId has a value in the other branch.
    if (!saved || slot.open->item == sent) {
        closeIn(slot);
    } else {
        std::visit([&savedId](auto& item) { item.id = *savedId; }, slot.open->item);
        slot.open->isNew = false;
        closes = false;
    }
    // Only now: choosing stores the draft, with the kept editors as they are after the save.
    if (savedId)
        m_setup.edit([&](SessionSetup& setup) { kind.choose(setup, *savedId); });
    Q_EMIT settled(&kind, savedId, closes);
    return closes;
}

QJsonObject OpenEditors::toJson() const {
    QJsonObject json;
    for (const LibraryKind* kind : LibraryKind::all()) {
        const std::optional<Open> kept = open(*kind);
        if (kept)
            json.insert(kind->key(),
                        QJsonObject{{kKeptItemKey,
                                     std::visit([](const auto& item) { return item.toJson(); }, kept->item)},
                                    {kKeptIsNewKey, kept->isNew}});
    }
    return json;
}

void OpenEditors::restore(const QJsonObject& json) {
    for (const LibraryKind* kind : LibraryKind::all()) {
        const QJsonObject object = json.value(kind->key()).toObject();
        if (!object.contains(kKeptItemKey))
            continue;
        try {
            // The item is read before keep is called, so a failure leaves that kind's slot as it
            // was and the loop goes on to the next kind. A missing isNew reads as false.
            keep(kind->fromJson(object.value(kKeptItemKey)), object.value(kKeptIsNewKey).toBool());
        } catch (const JsonError&) {
            // An editor whose item no longer reads is left closed.
        }
    }
}
