/*
 * Keeps the list of candidate conversion functions, parses and checks their structured names,
 * sorts the list, and tracks which candidate is current. RegisteredFunctions holds the entries,
 * while a separate map remembers the library of loaded ones by name. TFunctionSelection copies the
 * names in registry order and, on a click, uses the item's position to pick the entry and set
 * StrToInt32Function. It therefore has to be filled again after the registry is sorted or shrunk.
 */
#include "registry/FunctionRegistry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

std::vector<TFunctionEntry> RegisteredFunctions;
TStrToInt32Function StrToInt32Function = nullptr;

namespace {

// The library of each loaded entry, by name; built-in entries have none.
std::map<std::string, std::string, std::less<>> EntryLibraries;

}  // namespace

void RegisterFunction(std::string name, TStrToInt32Function func) {
  RegisteredFunctions.push_back(TFunctionEntry{std::move(name), func});
}

void RegisterLoadedFunction(std::string name, TStrToInt32Function func, std::string library) {
  // Recorded first because the next line moves `name` away.
  EntryLibraries[name] = std::move(library);
  RegisterFunction(std::move(name), func);
}

void UnregisterLibrary(const std::string& library) {
  // The entries go first: LibraryOf reads EntryLibraries, so erasing the map before would leave
  // them unmatched. `library` must not be empty, as built-in entries yield the empty text and
  // would match.
  std::erase_if(RegisteredFunctions,
                [&](const TFunctionEntry& entry) { return LibraryOf(entry.Name) == library; });
  std::erase_if(EntryLibraries, [&](const auto& item) { return item.second == library; });
}

// Returns the first match when names repeat. The pointer goes into the vector, so registering,
// removing or sorting entries can invalidate it or change what it points to.
const TFunctionEntry* FindFunction(std::string_view name) {
  const auto found = std::find_if(RegisteredFunctions.begin(), RegisteredFunctions.end(),
                                  [&](const TFunctionEntry& entry) { return entry.Name == name; });
  return found == RegisteredFunctions.end() ? nullptr : &*found;
}

std::string LibraryOf(std::string_view name) {
  const auto found = EntryLibraries.find(name);
  return found == EntryLibraries.end() ? std::string() : found->second;
}

int NthCharPos(char ch, std::string_view text, int n, int start) {
  const int length = static_cast<int>(text.size());
  if (length == 0 || n <= 0 || start <= 0 || start > length) return 0;
  int count = 0;
  for (int pos = start; pos <= length; ++pos) {
    if (text[static_cast<std::size_t>(pos - 1)] == ch && ++count == n) return pos;
  }
  return 0;
}

namespace {

// The text from the 1-based position `first` with `length` characters; empty for length <= 0.
std::string Field(std::string_view name, int first, int length) {
  if (length <= 0 || first < 1 || static_cast<std::size_t>(first) > name.size()) return {};
  return std::string(
      name.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(length)));
}

// The field between the k-th and (k+1)-th underscore.
std::string FieldAfterUnderscore(std::string_view name, int k) {
  // In "StrToInt32_AB_Pas_24_a" with k = 2 the underscores are at 14 and 18, so the field starts
  // at 15 with length 3: "Pas". A missing closing underscore gives `to` = 0 and a negative length,
  // which Field turns into an empty text.
  const int from = NthCharPos('_', name, k, 1);
  const int to = NthCharPos('_', name, k + 1, 1);
  return Field(name, from + 1, to - from - 1);
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// Rank of a target among the six known ones, -1 for any other target.
int TargetRank(const std::string& upperTarget) {
  static constexpr std::array<std::string_view, 6> kTargets = {"PAS", "IA32", "MMX",
                                                               "SSE", "SSE2", "SSE3"};
  const auto found = std::find(kTargets.begin(), kTargets.end(), upperTarget);
  return found == kTargets.end() ? -1 : static_cast<int>(found - kTargets.begin());
}

// Repeats sweeps over neighbours until one makes no swap; `outOfOrder(left, right)` decides a swap.
template <typename OutOfOrder>
void BubblePass(OutOfOrder outOfOrder) {
  // `outOfOrder` has to be strict: swapping equal neighbours would repeat for ever. Leaving equals
  // in place also makes the pass stable.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (std::size_t i = 0; i + 1 < RegisteredFunctions.size(); ++i) {
      if (outOfOrder(RegisteredFunctions[i].Name, RegisteredFunctions[i + 1].Name)) {
        SwapFunctionEntries(i, i + 1);
        swapped = true;
      }
    }
  }
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsAsciiLetterOrDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Accepts>
bool AllOf(std::string_view field, Accepts accepts) {
  // std::all_of is true for an empty range, so emptiness is refused separately.
  return !field.empty() && std::all_of(field.begin(), field.end(), accepts);
}

// Far beyond any real name; keeps a hostile library from filling the report with one name.
constexpr std::size_t kMaxNameLength = 128;

}  // namespace

std::string NameSchemeFault(std::string_view name) {
  constexpr std::string_view kScheme = "StrToInt32_<author>_<target>_<version>_<letter>";
  if (name.size() > kMaxNameLength) {
    return "the name is longer than " + std::to_string(kMaxNameLength) + " characters";
  }
  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t to = name.find('_', from);
    fields.push_back(name.substr(from, to == std::string_view::npos ? to : to - from));
    if (to == std::string_view::npos) break;
    from = to + 1;
  }
  // At most nine digits keep the version within int32_t (999999999 < 2147483647), so
  // ExtractVersion cannot overflow on an accepted name. Two underscores in a row make an empty
  // field, which fails.
  const bool wellFormed =
      fields.size() == 5 && fields[0] == "StrToInt32" && AllOf(fields[1], IsAsciiLetterOrDigit) &&
      AllOf(fields[2], IsAsciiLetterOrDigit) && AllOf(fields[3], IsAsciiDigit) &&
      fields[3].size() <= 9 && fields[4].size() == 1 && fields[4][0] >= 'a' && fields[4][0] <= 'z';
  return wellFormed ? std::string() : "the name does not follow " + std::string(kScheme);
}

std::string ExtractAuthor(std::string_view name) {
  return FieldAfterUnderscore(name, 1);
}

std::string ExtractTarget(std::string_view name) {
  return FieldAfterUnderscore(name, 2);
}

int32_t ExtractVersion(std::string_view name) {
  const std::string version = FieldAfterUnderscore(name, 3);
  return ReferenceStrToInt32(version);
}

void SwapFunctionEntries(std::size_t i, std::size_t j) {
  std::swap(RegisteredFunctions.at(i), RegisteredFunctions.at(j));
}

void SortFunctions() {
  // The least significant key goes first: the later passes are stable, so entries with known
  // targets end up ordered by author, then target rank, then version. Versions compare as numbers,
  // putting 9 before 10.
  BubblePass([](const std::string& left, const std::string& right) {
    const int32_t leftVersion = ExtractVersion(left);
    return ExtractVersion(right) < leftVersion;
  });
  // Only targets among the six take part; any other target neither moves nor is passed.
  BubblePass([](const std::string& left, const std::string& right) {
    const int leftRank = TargetRank(UpperCaseAscii(ExtractTarget(left)));
    const int rightRank = TargetRank(UpperCaseAscii(ExtractTarget(right)));
    return leftRank >= 0 && rightRank >= 0 && rightRank < leftRank;
  });
  // std::string compares as unsigned bytes, a proper prefix being the smaller.
  BubblePass([](const std::string& left, const std::string& right) {
    return ExtractAuthor(right) < ExtractAuthor(left);
  });
}

char PlacementDigit(TStrToInt32Function func) {
  // Room for the sixteen hexadecimal digits of a 64-bit address and the terminating NUL. The last
  // digit is the address modulo 16, so 0x401A38 gives '8'.
  char address[17];
  std::snprintf(address, sizeof address, "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(func)));
  return address[std::char_traits<char>::length(address) - 1];
}

char PlacementDigit() {
  return PlacementDigit(StrToInt32Function);
}

void TFunctionSelection::Fill() {
  // Appends, so a refill needs Clear first; Clear also resets the index to -1, without which
  // SetItemIndex(0) could return early and leave the old candidate current.
  for (const TFunctionEntry& entry : RegisteredFunctions) items_.push_back(entry.Name);
  SetItemIndex(0);
}

void TFunctionSelection::Clear() {
  items_.clear();
  itemIndex_ = -1;
  if (OnItemIndexChanged) OnItemIndexChanged(-1);
}

std::string TFunctionSelection::SelectedText() const {
  return itemIndex_ < 0 ? std::string() : items_[static_cast<std::size_t>(itemIndex_)];
}

void TFunctionSelection::SetItemIndex(int index) {
  // With five items, 9 becomes 4 and -7 becomes -1; with no items the upper bound is itself -1.
  index = std::max(index, -1);
  index = std::min(index, Count() - 1);
  if (index == itemIndex_) return;
  itemIndex_ = index;
  // The listener runs before Click, so it sees the new index while StrToInt32Function still holds
  // the previous candidate.
  if (OnItemIndexChanged) OnItemIndexChanged(itemIndex_);
  if (itemIndex_ >= 0) Click();
}

void TFunctionSelection::Click() {
  StrToInt32Function = RegisteredFunctions.at(static_cast<std::size_t>(itemIndex_)).Func;
}

#include "registry/EngineForm.h"

TEngineForm* EngineForm = nullptr;
