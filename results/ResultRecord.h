#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

// One field of a results record: nothing (null), a truth value, a number, or an 8-bit text (bytes
// from 128 up are Latin-1 characters).
using TResultValue = std::variant<std::nullptr_t, bool, double, std::string>;

struct TResultField {
  std::string Name;
  TResultValue Value;
};

// The fields of one result, or of a run's context, in the order they are written.
using TResultRecord = std::vector<TResultField>;
