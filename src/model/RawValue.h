#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>

// String enumerations: each enum specialises RawValues<E> with a table of its cases and
// their raw texts, in declaration order; rawValue and fromRawValue read that table.
//
//   template <> struct RawValues<Speaker> {
//       static constexpr std::array values{std::pair{Speaker::them, "Panel"}, ...};
//   };
template <typename E> struct RawValues;

template <typename E> QString rawValue(E value) {
    for (const auto& [e, raw] : RawValues<E>::values)
        if (e == value)
            return QString::fromUtf8(raw);
    return {};
}

// Exact, case-sensitive match; anything else gives no value.
template <typename E> std::optional<E> fromRawValue(const QString& text) {
    for (const auto& [e, raw] : RawValues<E>::values)
        if (text == QString::fromUtf8(raw))
            return e;
    return std::nullopt;
}

template <typename E> constexpr auto allCases() {
    std::array<E, RawValues<E>::values.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = RawValues<E>::values[i].first;
    return cases;
}
