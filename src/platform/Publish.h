#pragma once

#include <QObject>
#include <utility>

// The setter of a published field: stores the value and emits the owner's change signal,
// only when the value really changed. Returns whether it changed.
//
//   void Coach::setCurrentLine(int line) { publish(this, m_currentLine, line, &Coach::currentLineChanged); }
template <typename Owner, typename Field, typename Value>
bool publish(Owner* owner, Field& field, Value&& value, void (Owner::*changed)()) {
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    Q_EMIT(owner->*changed)();
    return true;
}
