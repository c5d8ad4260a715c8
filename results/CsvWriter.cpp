/*
 * Builds one CSV line from a record, either the field names or the values. Both line builders go
 * through one template that differs only in the text taken from each field. Each text is tested
 * and quoted as 8-bit text, then converted to UTF-8 as the last step.
 */
#include "results/CsvWriter.h"

#include <algorithm>

#include "results/TextEncoding.h"

namespace {

// The cast to unsigned keeps bytes from 128 up out of the c < 0x20 test, where a signed char would
// be negative and force quotes.
bool NeedsQuotes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c == ',' || c == '"' || c < 0x20 || c == 0x7F;
  });
}

std::string QuotedIfNeeded(std::string_view text) {
  if (!NeedsQuotes(text)) return Latin1ToUtf8(text);
  std::string out = "\"";
  for (const char ch : text) {
    // The extra quote goes in before the original one: a"b is written as "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  return Latin1ToUtf8(out + '"');
}

template <typename TFieldText>
std::string CsvLine(const TResultRecord& record, TFieldText fieldText) {
  std::string line;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i > 0) line += ',';
    line += QuotedIfNeeded(fieldText(record[i]));
  }
  return line + "\r\n";
}

}  // namespace

std::string CsvField(const TResultValue& value) {
  struct TCsvText {
    std::string operator()(std::nullptr_t) const { return {}; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(double number) const { return NumberText(number); }
    std::string operator()(const std::string& text) const { return text; }
  };
  return std::visit(TCsvText{}, value);
}

std::string CsvHeaderLine(const TResultRecord& record) {
  return CsvLine(record, [](const TResultField& field) { return field.Name; });
}

std::string CsvValuesLine(const TResultRecord& record) {
  return CsvLine(record, [](const TResultField& field) { return CsvField(field.Value); });
}
