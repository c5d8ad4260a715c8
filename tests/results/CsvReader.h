#pragma once

// A strict reader of CSV as RFC 4180 defines it, for the tests: records end with CRLF (the last
// one too), a quoted field may hold commas, CR, LF and doubled quotes, an unquoted field holds no
// quote, CR or LF. Fields are returned as their bytes.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using TCsvRecord = std::vector<std::string>;

inline std::vector<TCsvRecord> ReadCsv(std::string_view text) {
  std::vector<TCsvRecord> records;
  std::size_t at = 0;
  const auto fail = [&](const char* why) {
    throw std::runtime_error(std::string(why) + " at offset " + std::to_string(at));
  };
  while (at < text.size()) {
    TCsvRecord record;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        for (;;) {
          if (at >= text.size()) fail("unterminated quoted field");
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\r') {
          if (text[at] == '"' || text[at] == '\n') fail("quote or LF in an unquoted field");
          field += text[at++];
        }
      }
      record.push_back(std::move(field));
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (text.substr(at, 2) != "\r\n") fail("a record must end with CRLF");
      at += 2;
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}
