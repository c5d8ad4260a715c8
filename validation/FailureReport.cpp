#include "validation/FailureReport.h"

#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"

void ReportValidateFailure(int testNumber, const char* chars, std::size_t length) {
  const int32_t result = StrToInt32Function(chars, length);
  if (!EngineForm->ShowErrorDialogChecked()) return;
  std::string message = "Function failed in Validate" + std::to_string(testNumber) + " String: ";
  if (chars != nullptr) message.append(chars, length);
  message += "Result: " + std::to_string(result);
  EngineForm->ShowMessageBox("Error", message);
}

void ReportValidateFailure(int testNumber, const AnsiString& text) {
  ReportValidateFailure(testNumber, text.data(), text.length());
}

std::string MessageWithVisibleNuls(std::string_view message) {
  static constexpr std::string_view kSymbolForNull = "\xE2\x90\x80";
  std::string visible;
  visible.reserve(message.size());
  for (const char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      visible += kSymbolForNull;
    } else if (c < 0x80) {
      visible += ch;
    } else {
      // The 8-bit characters taken as Latin-1, each a two-byte UTF-8 sequence.
      visible += static_cast<char>(0xC0 | (c >> 6));
      visible += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return visible;
}
