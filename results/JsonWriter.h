#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "results/ResultRecord.h"

// The JSON string literal of an 8-bit text: quotes and backslashes escaped, every control
// character (below 32, 127, and the Latin-1 controls 128 to 159) as \n, \t, ... or \u00XX, every
// other byte from 128 up as its Latin-1 character in UTF-8.
std::string JsonString(std::string_view text);

// The JSON text of a value: null, true, false, the shortest number that reads back exactly (null
// for infinities and NaN), or a string literal.
std::string JsonValue(const TResultValue& value);

// {"name": value, ...} on one line.
std::string JsonObject(const TResultRecord& record);

// The results document:
//   {
//     "context": {
//       "field": value,
//       ...
//     },
//     "results": [
//       {one result on a line},
//       ...
//     ]
//   }
void WriteJsonResults(std::ostream& out, const TResultRecord& context,
                      std::span<const TResultRecord> results);
