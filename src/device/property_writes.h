// Property writes as data. A device's writable properties are one table: for each index
// the state its write needs, the check of the value and the store. One path asks the
// state, then the value, and only then stores, so that a refused write answers its
// result and changes nothing; an index with no row is not written at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "base/opos.h"

namespace kd {

// The state a write needs, and what a write refused for it answers.
enum class WriteNeeds {
  Nothing,       // any state
  Open,          // 101 while closed
  OpenDisabled,  // 101 while closed, 106 while enabled
  Claim,         // 101 while closed, 103 without the object's own claim
  Enabled,       // 101 while closed, 105 while not enabled
};

// The object's state as its writes see it.
struct WriteState {
  bool open = false;
  bool claimed = false;  // by this object
  bool enabled = false;
};

// The answer of a write that the state refuses, or nothing when the state lets it through.
inline std::optional<std::int32_t> WriteRefusal(WriteNeeds needs, const WriteState& state) {
  if (needs == WriteNeeds::Nothing) return std::nullopt;
  if (!state.open) return opos::kClosed;
  switch (needs) {
    case WriteNeeds::OpenDisabled:
      if (state.enabled) return opos::kIllegal;
      break;
    case WriteNeeds::Claim:
      if (!state.claimed) return opos::kNotClaimed;
      break;
    case WriteNeeds::Enabled:
      if (!state.enabled) return opos::kDisabled;
      break;
    case WriteNeeds::Nothing:
    case WriteNeeds::Open: break;
  }
  return std::nullopt;
}

// One writable property of an Object, given as Given and stored as Checked.
template <class Object, class Given, class Checked = Given>
struct PropertyWrite {
  std::int32_t index;
  WriteNeeds needs;
  // The value as it is to be stored, or nothing for a value refused (106).
  std::optional<Checked> (*check)(const Object&, const Given&);
  // Stores a checked value with what the store sets off, and answers the write.
  std::int32_t (*store)(Object&, const Checked&);
};

template <class Row>
const Row* FindWrite(std::span<const Row> table, std::int32_t index) {
  const auto it = std::find_if(table.begin(), table.end(), [index](const Row& row) { return row.index == index; });
  return it == table.end() ? nullptr : &*it;
}

// The one path of every write: the state, then the value, then the store.
template <class Object, class Given, class Checked>
std::int32_t WriteProperty(Object& object, const WriteState& state, const PropertyWrite<Object, Given, Checked>& row,
                           const Given& value) {
  if (const std::optional<std::int32_t> refused = WriteRefusal(row.needs, state)) return *refused;
  const std::optional<Checked> checked = row.check(object, value);
  if (!checked) return opos::kIllegal;
  return row.store(object, *checked);
}

// The checks that many rows share: any value, or a value in a closed range.
template <class Object>
std::optional<std::int32_t> AnyValue(const Object&, const std::int32_t& value) {
  return value;
}
template <class Object, std::int32_t Low, std::int32_t High>
std::optional<std::int32_t> ValueWithin(const Object&, const std::int32_t& value) {
  if (value < Low || value > High) return std::nullopt;
  return value;
}

}  // namespace kd
