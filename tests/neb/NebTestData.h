#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "candidates/AnsiString.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

using TValInt32Function = int32_t (*)(const char* chars, int32_t* position);

// A registered entry of this contributor with the residue its entry address must have.
struct TNebEntry {
  const char* Name;
  TStrToInt32Function Func;
  int Residue;
};

// A scanning routine copy with its residue.
struct TNebScan {
  const char* Name;
  TValInt32Function Func;
  int Residue;
};

// All 24 entries in registration order.
const std::vector<TNebEntry>& NebEntries();
// The copy "_a" of each of the six candidates.
std::vector<TNebEntry> FirstCopies();
// All 16 scanning routine copies: PAS 4, IA32 4, PAS 6, IA32 6, each a to d.
const std::vector<TNebScan>& NebScans();

// Texts that exercise the structure of the candidates: empty forms, blanks, signs, prefixes,
// NULs, bounds, hexadecimal digit neighbours, unrolled lengths, bytes from 128 up.
const std::vector<AnsiString>& EdgeCaseTexts();
// A fixed pseudo-random set, biased to blanks, signs, prefixes, leading zeros, values near the
// bounds and single foreign bytes.
const std::vector<AnsiString>& RandomTexts();

// What a conversion did: its value, or the message of the EConvertError it raised.
struct TOutcome {
  bool Raised = false;
  int32_t Value = 0;
  std::string Message;
  friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

TOutcome OutcomeOf(TStrToInt32Function func, const char* chars, std::size_t length);
TOutcome OutcomeOf(TStrToInt32Function func, const AnsiString& text);

// The text with every byte outside printable ASCII written as \xNN, for failure messages.
std::string Describe(const AnsiString& text);
std::string Describe(const TOutcome& outcome);
