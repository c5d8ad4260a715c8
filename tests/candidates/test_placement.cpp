// Placement copies: every registered copy starts at its residue modulo 16, and the four copies of
// one candidate are the same code. Read from the program's own symbol table.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/StrToInt32GAVUnit.h"
#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/CodeCopies.h"
#include "tests/candidates/ElfSymbols.h"

namespace {

// A copy is known by its index here: 0 is a, 3 is d. The array's size is also the number of copies
// that the loops below expect.
constexpr std::array<char, 4> kLetters = {'a', 'b', 'c', 'd'};

// Entry residue modulo 16 of the copies a, b, c, d.
struct TCopyPlacement {
  // The entry name without its copy suffix, as in "StrToInt32_GAV_Pas_24" for
  // "StrToInt32_GAV_Pas_24_a".
  std::string_view Stem;
  // Indexed like kLetters, so Residues[1] belongs to copy b.
  std::array<int, 4> Residues;
};

// Each row holds 0, 4, 8 and 12 once, in an order of its own, so the four copies of a candidate
// cover the four multiples of 4 modulo 16. A newly registered stem needs a row here, or the
// placement test fails on it.
constexpr TCopyPlacement kCandidatePlacements[] = {
    {"StrToInt32_GAV_Pas_24", {4, 8, 12, 0}},  {"StrToInt32_GAV_Pas_25", {0, 12, 8, 4}},
    {"StrToInt32_GAV_Pas_26", {0, 4, 8, 12}},  {"StrToInt32_GAV_IA32_4", {12, 0, 4, 8}},
    {"StrToInt32_GAV_IA32_5", {8, 0, 12, 4}},  {"StrToInt32_GAV_IA32_33", {12, 0, 4, 8}},
    {"StrToInt32_GAV_IA32_34", {12, 8, 4, 0}}, {"StrToInt32_GAV_IA32_35", {12, 8, 4, 0}},
    {"StrToInt32_GAV_IA32_36", {12, 8, 4, 0}}, {"StrToInt32_GAV_IA32_37", {12, 0, 4, 8}},
    {"StrToInt32_GAV_IA32_38", {12, 8, 4, 0}}, {"StrToInt32_GAV_IA32_39", {12, 0, 4, 8}},
    {"StrToInt32_GAV_IA32_40", {12, 0, 4, 8}}, {"StrToInt32_GAV_IA32_41", {12, 8, 4, 0}},
    {"StrToInt32_GAV_IA32_42", {12, 4, 0, 8}}, {"StrToInt32_GAV_IA32_43", {0, 8, 4, 12}},
    {"StrToInt32_NEB_PAS_4", {4, 8, 12, 0}},   {"StrToInt32_NEB_IA32_4", {4, 8, 12, 0}},
    {"StrToInt32_NEB_PAS_6", {4, 8, 12, 0}},   {"StrToInt32_NEB_IA32_6", {0, 8, 4, 12}},
    {"StrToInt32_NEB_PAS_7", {4, 8, 12, 0}},   {"StrToInt32_NEB_IA32_7", {4, 8, 12, 0}},
};

// The scanning routines behind the wrappers; copy x of the wrapper calls copy x of its routine.
struct TRoutinePlacement {
  std::string_view Routine;
  std::string_view WrapperStem;
  std::array<int, 4> Residues;
};

// Residues may repeat here: the four copies of ValInt32_NEB_IA32_4 share residue 4, although their
// wrappers sit at four different ones.
constexpr TRoutinePlacement kRoutinePlacements[] = {
    {"ValInt32_NEB_PAS_4", "StrToInt32_NEB_PAS_4", {4, 0, 12, 8}},
    {"ValInt32_NEB_IA32_4", "StrToInt32_NEB_IA32_4", {4, 4, 4, 4}},
    {"ValInt32_NEB_PAS_6", "StrToInt32_NEB_PAS_6", {4, 0, 12, 8}},
    {"ValInt32_NEB_IA32_6", "StrToInt32_NEB_IA32_6", {4, 8, 12, 0}},
};

// Returns a pointer into the constant table, valid for the whole run, or nullptr for an unknown
// stem, which the placement test reports as a failure.
const TCopyPlacement* FindCandidatePlacement(std::string_view stem) {
  for (const TCopyPlacement& placement : kCandidatePlacements) {
    if (placement.Stem == stem) return &placement;
  }
  return nullptr;
}

// Here nullptr is an ordinary answer: the stem has no scanning routine listed, as with
// "StrToInt32_GAV_Pas_24". The name of a routine itself also gives nullptr, because only wrapper
// stems are compared.
const TRoutinePlacement* FindRoutineOf(std::string_view wrapperStem) {
  for (const TRoutinePlacement& placement : kRoutinePlacements) {
    if (placement.WrapperStem == wrapperStem) return &placement;
  }
  return nullptr;
}

// CopyName("StrToInt32_GAV_Pas_24", 1) gives "StrToInt32_GAV_Pas_24_b". The index must be below 4.
std::string CopyName(std::string_view stem, std::size_t copy) {
  return std::string(stem) + '_' + kLetters[copy];
}

// The registered contributed entries by stem (the name without its last two characters).
std::map<std::string, std::vector<TFunctionEntry>> RegisteredStems() {
  // The map orders the stems, while each vector keeps the order of registration. The placement
  // test relies on that order being a, b, c, d.
  std::map<std::string, std::vector<TFunctionEntry>> stems;
  for (const TFunctionEntry& entry : RegisteredEntries()) {
    // Entries of the author "RTL" have no row in the placement table and are left out before they
    // could be looked up.
    if (ExtractAuthor(entry.Name) == "RTL") continue;
    stems[entry.Name.substr(0, entry.Name.size() - 2)].push_back(entry);
  }
  return stems;
}

// Starts from the registry and not from the table, so a routine whose wrapper is not registered is
// never demanded of the symbol table. The pointers refer to the constant table and outlive the
// temporary map.
std::vector<const TRoutinePlacement*> RoutinesOfRegisteredWrappers() {
  std::vector<const TRoutinePlacement*> routines;
  for (const auto& [stem, entries] : RegisteredStems()) {
    if (const TRoutinePlacement* routine = FindRoutineOf(stem)) routines.push_back(routine);
  }
  return routines;
}

// This is the last hexadecimal digit of the address: 0x401458 gives 8.
int Residue(uintptr_t address) {
  return static_cast<int>(address % 16);
}

// The pieces of copy `copy` of a stem: the routine itself and, for a wrapper, its own routine.
TCodeCopy ReadCopyOf(std::string_view stem, std::size_t copy) {
  // The wrapper comes first and its routine second, in the same order for every copy, so that
  // pieces at the same position can be compared with each other.
  std::vector<std::string> routines = {CopyName(stem, copy)};
  if (const TRoutinePlacement* routine = FindRoutineOf(stem)) {
    routines.push_back(CopyName(routine->Routine, copy));
  }
  return ReadCodeCopy(routines);
}

// Copies b, c and d are each compared with a. CompareCopies returns an empty string for equal code
// and otherwise a description, which the failed expectation then prints.
void ExpectSameCodeInEveryCopy(std::string_view stem) {
  const TCodeCopy first = ReadCopyOf(stem, 0);
  for (std::size_t copy = 1; copy < kLetters.size(); ++copy) {
    EXPECT_EQ(CompareCopies(first, ReadCopyOf(stem, copy)), "") << stem;
  }
}

// One digit per registered copy, in order of registration. An unregistered stem makes at() throw
// std::out_of_range, so callers check for the stem first.
std::string PlacementDigits(std::string_view stem) {
  const auto stems = RegisteredStems();
  std::string digits;
  for (const TFunctionEntry& entry : stems.at(std::string(stem))) {
    digits += PlacementDigit(entry.Func);
  }
  return digits;
}

}  // namespace

TEST(ElfSymbols, FindTheRunningProgramsOwnFunctions) {
  const std::optional<TElfSymbol> copy =
      TElfSymbols::OwnExecutable().Find("StrToInt32_GAV_Pas_24_b");
  ASSERT_TRUE(copy.has_value());
  EXPECT_GT(copy->Size, 0u);
  // In a position-independent executable the symbol table holds addresses relative to the load
  // base, so the translated address must equal the pointer the program itself uses.
  EXPECT_EQ(RuntimeAddress(*copy), reinterpret_cast<uintptr_t>(StrToInt32_GAV_Pas_24_b));
  EXPECT_FALSE(TElfSymbols::OwnExecutable().Find("NoSuchRoutineAnywhere").has_value());
  EXPECT_THROW(TElfSymbols("not an ELF file, just text long enough for a header....."),
               std::runtime_error);
}

TEST(Placement, EveryRegisteredCopySitsAtItsResidue) {
  const auto stems = RegisteredStems();
  // With an empty registry the loop below would check nothing and the test would pass.
  ASSERT_FALSE(stems.empty());
  for (const auto& [stem, entries] : stems) {
    const TCopyPlacement* placement = FindCandidatePlacement(stem);
    ASSERT_NE(placement, nullptr) << "no placement is known for " << stem;
    // The count is asserted before entries is indexed by copy number.
    ASSERT_EQ(entries.size(), kLetters.size()) << stem << " is not registered in four copies";
    for (std::size_t copy = 0; copy < kLetters.size(); ++copy) {
      const std::string name = CopyName(stem, copy);
      EXPECT_EQ(entries[copy].Name, name);
      const std::optional<TElfSymbol> symbol = TElfSymbols::OwnExecutable().Find(name);
      ASSERT_TRUE(symbol.has_value()) << name << " is missing from the symbol table";
      // The registered pointer must be the function of that name; otherwise an entry registered
      // with the pointer of another copy would go unnoticed here.
      EXPECT_EQ(RuntimeAddress(*symbol), reinterpret_cast<uintptr_t>(entries[copy].Func)) << name;
      EXPECT_EQ(Residue(reinterpret_cast<uintptr_t>(entries[copy].Func)), placement->Residues[copy])
          << name;
    }
  }
}

// The scanning routines are not looked up as entries, so their addresses come from the symbol
// table alone.
TEST(Placement, EveryScanningRoutineCopySitsAtItsResidue) {
  for (const TRoutinePlacement* routine : RoutinesOfRegisteredWrappers()) {
    for (std::size_t copy = 0; copy < kLetters.size(); ++copy) {
      const std::string name = CopyName(routine->Routine, copy);
      const std::optional<TElfSymbol> symbol = TElfSymbols::OwnExecutable().Find(name);
      ASSERT_TRUE(symbol.has_value()) << name << " is missing from the symbol table";
      EXPECT_EQ(Residue(RuntimeAddress(*symbol)), routine->Residues[copy]) << name;
    }
  }
}

TEST(Placement, ReportedDigitsOfTheQuotedCandidates) {
  const auto stems = RegisteredStems();
  ASSERT_TRUE(stems.contains("StrToInt32_GAV_Pas_24"));
  // Residues 4, 8, 12 and 0 are written as hexadecimal digits, which turns 12 into C.
  EXPECT_EQ(PlacementDigits("StrToInt32_GAV_Pas_24"), "48C0");
  // This candidate is checked only where it is registered, because PlacementDigits would throw
  // without it.
  if (stems.contains("StrToInt32_NEB_IA32_6")) {
    EXPECT_EQ(PlacementDigits("StrToInt32_NEB_IA32_6"), "084C");
  }
}

TEST(Placement, TheFourCopiesOfEveryCandidateHaveTheSameCode) {
  if (kSanitizedBuild) {
    GTEST_SKIP() << "sanitizers give each copy check sites and data of its own";
  }
  // Wrappers are read together with their scanning routines, so that a call from copy b to routine
  // b can count as equal to a call from a to a.
  for (const auto& [stem, entries] : RegisteredStems()) ExpectSameCodeInEveryCopy(stem);
  for (const TRoutinePlacement* routine : RoutinesOfRegisteredWrappers()) {
    // A routine's name is no wrapper stem, so here it is read and compared as a single piece.
    ExpectSameCodeInEveryCopy(routine->Routine);
  }
}

// CompareCopies on hand-made code: x86-64 "call rel32" (E8) and "jmp rel32" (E9).
class CodeComparison : public ::testing::Test {
 protected:
  static TCodePiece Piece(std::string name, uintptr_t address, std::vector<uint8_t> bytes) {
    return TCodePiece{std::move(name), address, std::move(bytes)};
  }
  // Bytes of "call target" placed at `address` + `at`, followed by a return.
  static std::vector<uint8_t> CallTo(uintptr_t address, std::size_t at, uintptr_t target) {
    // Fills the space before the call with one-byte NOPs, so the call's opcode lies at offset
    // `at`.
    std::vector<uint8_t> bytes(at, 0x90);
    // The displacement counts from the end of the five-byte call. With address 0x401004, at 3 and
    // target 0x500000, the next instruction is at 0x40100C and the displacement is 0xFEFF4.
    const auto displacement = static_cast<int32_t>(target - (address + at + 5));
    bytes.push_back(0xE8);
    // Lowest byte first, as x86 stores it: 0xFEFF4 becomes F4 EF 0F 00. The cast to unsigned keeps
    // the shift well defined for a backward call.
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(displacement) >> shift));
    }
    bytes.push_back(0xC3);
    return bytes;
  }
};

// The same target gives different bytes: the displacement is 0xFEFF4 in f_a and 0xFEBA0 in f_b. A
// plain byte comparison would therefore reject them.
TEST_F(CodeComparison, AcceptsCallsOfTheSameRoutineFromEveryCopy) {
  const uintptr_t shared = 0x500000;
  const TCodeCopy a = {Piece("f_a", 0x401004, CallTo(0x401004, 3, shared))};
  const TCodeCopy b = {Piece("f_b", 0x401458, CallTo(0x401458, 3, shared))};
  EXPECT_EQ(CompareCopies(a, b), "");
}

// The targets 0x402004 and 0x402208 differ, but each is the start of the second piece of its own
// copy. The routine bytes are "xor eax, eax" and "ret".
TEST_F(CodeComparison, AcceptsEachCopyCallingItsOwnRoutine) {
  const TCodeCopy a = {Piece("w_a", 0x401000, CallTo(0x401000, 0, 0x402004)),
                       Piece("r_a", 0x402004, {0x31, 0xC0, 0xC3})};
  const TCodeCopy b = {Piece("w_b", 0x401100, CallTo(0x401100, 0, 0x402208)),
                       Piece("r_b", 0x402208, {0x31, 0xC0, 0xC3})};
  EXPECT_EQ(CompareCopies(a, b), "");
}

// Neither target belongs to a piece of its copy, so the absolute addresses have to agree, and they
// lie 16 bytes apart.
TEST_F(CodeComparison, RejectsCallsOfDifferentRoutines) {
  const TCodeCopy a = {Piece("f_a", 0x401000, CallTo(0x401000, 0, 0x500000))};
  const TCodeCopy b = {Piece("f_b", 0x401100, CallTo(0x401100, 0, 0x500010))};
  EXPECT_NE(CompareCopies(a, b), "");
}

TEST_F(CodeComparison, RejectsACallOfAnotherCopysRoutine) {
  const TCodeCopy a = {Piece("w_a", 0x401000, CallTo(0x401000, 0, 0x402004)),
                       Piece("r_a", 0x402004, {0x31, 0xC0, 0xC3})};
  // w_b calls 0x402004, the start of r_a, instead of its own r_b at 0x402208.
  const TCodeCopy b = {Piece("w_b", 0x401100, CallTo(0x401100, 0, 0x402004)),
                       Piece("r_b", 0x402208, {0x31, 0xC0, 0xC3})};
  EXPECT_NE(CompareCopies(a, b), "");
}

TEST_F(CodeComparison, RejectsADifferentInstructionByte) {
  std::vector<uint8_t> changed = CallTo(0x401100, 3, 0x500000);
  // Offset 1 is the second of the three NOPs, outside the call, so no adjustment for targets
  // applies to it.
  changed[1] = 0xCC;
  const TCodeCopy a = {Piece("f_a", 0x401000, CallTo(0x401000, 3, 0x500000))};
  const TCodeCopy b = {Piece("f_b", 0x401100, changed)};
  EXPECT_EQ(CompareCopies(a, b), "f_b differs from f_a at byte +0x1: 0xCC instead of 0x90");
  // One byte against the nine of f_a: a copy of another length must not pass as equal.
  const TCodeCopy shorter = {Piece("f_b", 0x401100, {0xC3})};
  EXPECT_NE(CompareCopies(a, shorter), "");
}
