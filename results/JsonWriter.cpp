/*
 * Writes result values, records and the whole results document as JSON text. JsonValue picks the
 * form by the type held in the variant, JsonObject joins such values on one line, and
 * WriteJsonResults streams the context one field per line and then one object per result. Names
 * and texts all pass through JsonString, which escapes first and converts to UTF-8 last.
 */
#include "results/JsonWriter.h"

#include "results/TextEncoding.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControlCharacter(unsigned char c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
  }
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (IsControlCharacter(c)) {
      AppendEscape(out, c);
    } else {
      out += ch;
    }
  }
  // The escapes are ASCII, so only the bytes kept as they are change.
  return Latin1ToUtf8(out + '"');
}

std::string JsonValue(const TResultValue& value) {
  struct TJsonText {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(double number) const {
      const std::string text = NumberText(number);
      // NumberText returns an empty text for a number that is not finite; writing that as it is
      // would leave a name without a value.
      return text.empty() ? "null" : text;
    }
    std::string operator()(const std::string& text) const { return JsonString(text); }
  };
  return std::visit(TJsonText{}, value);
}

std::string JsonObject(const TResultRecord& record) {
  std::string out = "{";
  for (const TResultField& field : record) {
    // A size above 1 means a field already follows the opening brace, so a separator is due.
    if (out.size() > 1) out += ", ";
    out += JsonString(field.Name) + ": " + JsonValue(field.Value);
  }
  return out + '}';
}

void WriteJsonResults(std::ostream& out, const TResultRecord& context,
                      std::span<const TResultRecord> results) {
  out << "{\n  \"context\": {";
  for (std::size_t i = 0; i < context.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "    " << JsonString(context[i].Name) << ": "
        << JsonValue(context[i].Value);
  }
  // An empty context or result list closes on the same line, since no entry has started a new one.
  out << (context.empty() ? "},\n" : "\n  },\n") << "  \"results\": [";
  for (std::size_t i = 0; i < results.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "    " << JsonObject(results[i]);
  }
  out << (results.empty() ? "]\n" : "\n  ]\n") << "}\n";
}
