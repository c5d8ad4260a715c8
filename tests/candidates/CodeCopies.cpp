#include "tests/candidates/CodeCopies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/candidates/ElfSymbols.h"

namespace {

constexpr std::size_t kFieldBytes = 4;

// The address a 32-bit displacement at `field` reaches, counted from the end of the field. For an
// instruction with an immediate after the field the true target lies a few bytes further, by the
// same amount in both copies, so comparisons between the copies are unaffected.
uintptr_t DisplacementTarget(const TCodePiece& piece, std::size_t field) {
  int32_t displacement;
  std::memcpy(&displacement, piece.Bytes.data() + field, kFieldBytes);
  return piece.Address + field + kFieldBytes +
         static_cast<uintptr_t>(static_cast<intptr_t>(displacement));
}

bool Inside(const TCodeCopy& copy, uintptr_t address) {
  for (const TCodePiece& piece : copy) {
    if (address >= piece.Address && address - piece.Address < piece.Bytes.size()) return true;
  }
  return false;
}

// Whether the field at `field` of piece `index` is a displacement that both copies aim alike.
bool DisplacementsAgree(const TCodeCopy& first, const TCodeCopy& other, std::size_t index,
                        std::size_t field) {
  const uintptr_t firstTarget = DisplacementTarget(first[index], field);
  const uintptr_t otherTarget = DisplacementTarget(other[index], field);
  if (firstTarget == otherTarget) {
    return !Inside(first, firstTarget) && !Inside(other, otherTarget);
  }
  for (std::size_t j = 0; j < first.size(); ++j) {
    const uintptr_t firstOffset = firstTarget - first[j].Address;
    const uintptr_t otherOffset = otherTarget - other[j].Address;
    if (firstOffset == otherOffset && firstOffset <= first[j].Bytes.size()) return true;
  }
  return false;
}

std::string DescribeByteDifference(const TCodePiece& first, const TCodePiece& other,
                                   std::size_t at) {
  char text[96];
  std::snprintf(text, sizeof text, " at byte +0x%zX: 0x%02X instead of 0x%02X", at, other.Bytes[at],
                first.Bytes[at]);
  return other.Name + " differs from " + first.Name + text;
}

std::string ComparePieces(const TCodeCopy& first, const TCodeCopy& other, std::size_t index) {
  const TCodePiece& a = first[index];
  const TCodePiece& b = other[index];
  if (a.Bytes.size() != b.Bytes.size()) {
    return b.Name + " is " + std::to_string(b.Bytes.size()) + " bytes long, " + a.Name + " " +
           std::to_string(a.Bytes.size());
  }
  const std::size_t size = a.Bytes.size();
  std::size_t fieldsEnd = 0;  // displacement fields never overlap
  std::size_t at = 0;
  while (at < size) {
    if (a.Bytes[at] == b.Bytes[at]) {
      ++at;
      continue;
    }
    // The differing byte must lie in a displacement field that starts at most three bytes
    // earlier; the bytes between that start and `at` are equal.
    bool explained = false;
    for (std::size_t field = std::max(at >= 3 ? at - 3 : 0, fieldsEnd);
         field <= at && field + kFieldBytes <= size; ++field) {
      if (DisplacementsAgree(first, other, index, field)) {
        at = fieldsEnd = field + kFieldBytes;
        explained = true;
        break;
      }
    }
    if (!explained) return DescribeByteDifference(a, b, at);
  }
  return {};
}

void AppendPiece(TCodeCopy& copy, const TElfSymbol& symbol) {
  if (symbol.Size == 0) throw std::runtime_error(symbol.Name + " has no size in the symbol table");
  const auto* code = reinterpret_cast<const uint8_t*>(RuntimeAddress(symbol));
  copy.push_back(TCodePiece{symbol.Name, RuntimeAddress(symbol),
                            std::vector<uint8_t>(code, code + symbol.Size)});
}

}  // namespace

std::string CompareCopies(const TCodeCopy& first, const TCodeCopy& other) {
  if (first.empty() || other.empty()) return "a copy without code";
  if (first.size() != other.size()) {
    return other.front().Name + " is made of " + std::to_string(other.size()) + " pieces, " +
           first.front().Name + " of " + std::to_string(first.size());
  }
  for (std::size_t index = 0; index < first.size(); ++index) {
    std::string difference = ComparePieces(first, other, index);
    if (!difference.empty()) return difference;
  }
  return {};
}

TCodeCopy ReadCodeCopy(const std::vector<std::string>& routineNames) {
  const TElfSymbols& symbols = TElfSymbols::OwnExecutable();
  TCodeCopy copy;
  for (const std::string& name : routineNames) {
    const std::optional<TElfSymbol> routine = symbols.Find(name);
    if (!routine) throw std::runtime_error(name + " is missing from the symbol table");
    AppendPiece(copy, *routine);
    for (const TElfSymbol& part : symbols.WithPrefix(name + ".")) AppendPiece(copy, part);
  }
  return copy;
}
