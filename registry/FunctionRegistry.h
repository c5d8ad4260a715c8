#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"

// One registered candidate.
struct TFunctionEntry {
  std::string Name;
  TStrToInt32Function Func;
};

// Every registered candidate, in registration order until SortFunctions orders it.
extern std::vector<TFunctionEntry> RegisteredFunctions;

// The current candidate, called by every validation and benchmark; nullptr until one is selected.
extern TStrToInt32Function StrToInt32Function;

// Appends an entry; neither the name's form nor duplicates are checked.
void RegisterFunction(std::string name, TStrToInt32Function func);
// Appends an entry loaded from the shared library `library`; the loader checks the name first
// (NameSchemeFault) and that no entry has it yet.
void RegisterLoadedFunction(std::string name, TStrToInt32Function func, std::string library);
// Removes every entry loaded from `library`.
void UnregisterLibrary(const std::string& library);

// The entry of that name; nullptr when there is none.
const TFunctionEntry* FindFunction(std::string_view name);
// The library the entry of that name came from; empty for a built-in entry or an unknown name.
std::string LibraryOf(std::string_view name);

// Why `name` does not follow "StrToInt32_<author>_<target>_<version>_<letter>" (author and
// target letters and digits, version decimal digits, letter one of "a" to "z"); empty when it does.
std::string NameSchemeFault(std::string_view name);

// The 1-based position at which the n-th occurrence of `ch` is found, scanning `text` from the
// 1-based position `start`; 0 when there is none or the arguments leave nothing to scan.
int NthCharPos(char ch, std::string_view text, int n, int start);

// Fields of a registered name "StrToInt32_<author>_<target>_<version>_<letter>".
std::string ExtractAuthor(std::string_view name);
std::string ExtractTarget(std::string_view name);
// The version through the reference conversion; EConvertError when it is empty or not a number.
int32_t ExtractVersion(std::string_view name);

void SwapFunctionEntries(std::size_t i, std::size_t j);

// Orders RegisteredFunctions by three stable bubble passes: version, target rank, author.
void SortFunctions();

// The entry address of `func` modulo 16, as one upper-case hexadecimal digit.
char PlacementDigit(TStrToInt32Function func);
// The placement digit of the current candidate.
char PlacementDigit();

// The selection list's model: its items are the names of the registered entries, and making an
// item checked makes its entry the current candidate. A window binds its radio group to it.
class TFunctionSelection {
 public:
  // FillFunctionSelection: one item per registered entry, in registry order, then item 0 selected.
  void Fill();
  void Clear();

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // -1 when no item is checked.
  int ItemIndex() const { return itemIndex_; }
  // The text of the selected item; empty when none is selected.
  std::string SelectedText() const;

  // Sets the selected index: below -1 counts as -1, at or beyond Count() as Count()-1. The index
  // already selected changes nothing; -1 unchecks every item and keeps the current candidate;
  // any other index checks that item and fires the click, which makes its entry current.
  void SetItemIndex(int index);

  // Told of every change of the checked item (also -1), so that a view can follow.
  std::function<void(int)> OnItemIndexChanged;

 private:
  // FunctionSelectionRadioGroupClick: the checked item's entry becomes the current candidate.
  void Click();

  std::vector<std::string> items_;
  int itemIndex_ = -1;
};
