#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"

namespace {

int32_t StandIn(const char*, std::size_t) {
  return 0;
}
int32_t OtherStandIn(const char*, std::size_t) {
  return 1;
}
// The declared pointer type picks the overload taking a pointer and a length, since the same name
// also accepts an AnsiString.
const TStrToInt32Function kReference = ReferenceStrToInt32;

std::vector<std::string> Copies(const std::string& stem) {
  return {stem + "_a", stem + "_b", stem + "_c", stem + "_d"};
}

void Append(std::vector<std::string>& names, const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
}

// The 89 names in the order the modules register them.
std::vector<std::string> RegistrationOrder() {
  // The count adds up as 1 + 3*4 + 13*4 + 2*4 + 4*4 = 89, because each stem other than the RTL one
  // is registered in four copies, _a to _d.
  std::vector<std::string> names{"StrToInt32_RTL_Pas_1_a"};
  for (const char* v : {"24", "25", "26"})
    Append(names, Copies(std::string("StrToInt32_GAV_Pas_") + v));
  for (const char* v :
       {"4", "5", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42", "43"}) {
    Append(names, Copies(std::string("StrToInt32_GAV_IA32_") + v));
  }
  Append(names, Copies("StrToInt32_NEB_PAS_4"));
  Append(names, Copies("StrToInt32_NEB_IA32_4"));
  for (const char* stem : {"StrToInt32_NEB_PAS_6", "StrToInt32_NEB_IA32_6", "StrToInt32_NEB_PAS_7",
                           "StrToInt32_NEB_IA32_7"}) {
    Append(names, Copies(stem));
  }
  return names;
}

// The order the window shows after sorting.
std::vector<std::string> SortedOrder() {
  // Compared with the registration order, the RTL entry moves from first to last, and the NEB
  // entries, registered alternately as PAS and IA32, are regrouped with PAS ahead of IA32. The GAV
  // entries keep their places.
  std::vector<std::string> names;
  for (const char* v : {"24", "25", "26"})
    Append(names, Copies(std::string("StrToInt32_GAV_Pas_") + v));
  for (const char* v :
       {"4", "5", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42", "43"}) {
    Append(names, Copies(std::string("StrToInt32_GAV_IA32_") + v));
  }
  for (const char* v : {"4", "6", "7"})
    Append(names, Copies(std::string("StrToInt32_NEB_PAS_") + v));
  for (const char* v : {"4", "6", "7"})
    Append(names, Copies(std::string("StrToInt32_NEB_IA32_") + v));
  names.push_back("StrToInt32_RTL_Pas_1_a");
  return names;
}

std::vector<std::string> RegisteredNames() {
  std::vector<std::string> names;
  for (const TFunctionEntry& entry : RegisteredFunctions) names.push_back(entry.Name);
  return names;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry and the current function are globals, so leftovers of an earlier test would
    // change counts and indexes here.
    RegisteredFunctions.clear();
    StrToInt32Function = nullptr;
  }
  void TearDown() override { SetUp(); }

  // Every name gets the same function, which suits tests that look at the order of names alone.
  static void RegisterAll(const std::vector<std::string>& names) {
    for (const std::string& name : names) RegisterFunction(name, StandIn);
  }
};

TEST_F(RegistryTest, SortsTheFullRegistryIntoTheDisplayedOrder) {
  RegisterAll(RegistrationOrder());
  ASSERT_EQ(RegisteredFunctions.size(), 89u);
  SortFunctions();
  EXPECT_EQ(RegisteredNames(), SortedOrder());
  EXPECT_EQ(RegisteredFunctions[0].Name, "StrToInt32_GAV_Pas_24_a");
}

TEST_F(RegistryTest, SwapMovesWholeEntries) {
  // The two entries carry different functions and are registered in the wrong order. Sorting must
  // carry the function along with its name; exchanging names alone would leave StandIn under
  // version 24.
  RegisterFunction("StrToInt32_GAV_Pas_25_a", StandIn);
  RegisterFunction("StrToInt32_GAV_Pas_24_a", OtherStandIn);
  SortFunctions();
  EXPECT_EQ(RegisteredFunctions[0].Name, "StrToInt32_GAV_Pas_24_a");
  EXPECT_EQ(RegisteredFunctions[0].Func, &OtherStandIn);
}

TEST_F(RegistryTest, VersionsCompareAsNumbers) {
  // As text, "33" would come before "4" and "43" before "5"; as numbers the order is 4, 5, 33, 43.
  RegisterAll({"StrToInt32_X_IA32_43_a", "StrToInt32_X_IA32_5_a", "StrToInt32_X_IA32_33_a",
               "StrToInt32_X_IA32_4_a"});
  SortFunctions();
  EXPECT_EQ(RegisteredNames(),
            (std::vector<std::string>{"StrToInt32_X_IA32_4_a", "StrToInt32_X_IA32_5_a",
                                      "StrToInt32_X_IA32_33_a", "StrToInt32_X_IA32_43_a"}));
}

TEST_F(RegistryTest, PasAndPASShareTheirRankAndPrecedeIA32) {
  // Both Pas entries have version 2 and still come before IA32 version 1, so the target outweighs
  // the version.
  RegisterAll({"StrToInt32_X_IA32_1_a", "StrToInt32_X_PAS_2_a", "StrToInt32_X_Pas_2_b",
               "StrToInt32_X_SSE3_1_a", "StrToInt32_X_MMX_1_a"});
  SortFunctions();
  EXPECT_EQ(RegisteredNames(),
            (std::vector<std::string>{"StrToInt32_X_PAS_2_a", "StrToInt32_X_Pas_2_b",
                                      "StrToInt32_X_IA32_1_a", "StrToInt32_X_MMX_1_a",
                                      "StrToInt32_X_SSE3_1_a"}));
}

// The expected order equals the input order. PAS ranks before IA32, but the unranked AVX stands
// between them and keeps the two from being exchanged.
TEST_F(RegistryTest, UnknownTargetIsNeverMovedByTheTargetPass) {
  // A combined key would put the PAS entry first; the target pass cannot move it past "AVX".
  RegisterAll({"StrToInt32_X_IA32_1_a", "StrToInt32_X_AVX_1_a", "StrToInt32_X_PAS_1_a"});
  SortFunctions();
  EXPECT_EQ(RegisteredNames(),
            (std::vector<std::string>{"StrToInt32_X_IA32_1_a", "StrToInt32_X_AVX_1_a",
                                      "StrToInt32_X_PAS_1_a"}));
}

TEST_F(RegistryTest, AuthorsCompareAsUnsignedBytesWithPrefixFirst) {
  // Byte order gives 'G' (0x47), 'g' (0x67), then 0xE9. Compared as signed chars, 0xE9 would be
  // negative and come first.
  RegisterAll({"StrToInt32_\xE9_Pas_1_a", "StrToInt32_GAVX_Pas_1_a", "StrToInt32_GAV_Pas_1_a",
               "StrToInt32_gav_Pas_1_a"});
  SortFunctions();
  EXPECT_EQ(RegisteredNames(),
            (std::vector<std::string>{"StrToInt32_GAV_Pas_1_a", "StrToInt32_GAVX_Pas_1_a",
                                      "StrToInt32_gav_Pas_1_a", "StrToInt32_\xE9_Pas_1_a"}));
}

TEST_F(RegistryTest, TooFewUnderscoresRaiseConvertErrorFromTheVersion) {
  // The second name has just two underscores, so its version field is empty, and converting that
  // empty text raises the error with the quotes around nothing.
  RegisterAll({"StrToInt32_GAV_Pas_24_a", "StrToInt32_GAV_Pas24"});
  try {
    SortFunctions();
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'' is not a valid integer value");
  }
  EXPECT_THROW(ExtractVersion("StrToInt32_GAV_Pas_1y_a"), EConvertError);
}

TEST(NameFields, FollowTheUnderscores) {
  // Positions count from 1 and 0 means not found. "StrToInt32" fills 1 to 10, so the underscores
  // stand at 11, 15, 19 and 22. The search begins at the last argument: from 12, the first
  // underscore met is the one at 15.
  EXPECT_EQ(NthCharPos('_', "StrToInt32_GAV_Pas_24_a", 1, 1), 11);
  EXPECT_EQ(NthCharPos('_', "StrToInt32_GAV_Pas_24_a", 4, 1), 22);
  EXPECT_EQ(NthCharPos('_', "StrToInt32_GAV_Pas_24_a", 5, 1), 0);
  EXPECT_EQ(NthCharPos('_', "StrToInt32_GAV_Pas_24_a", 1, 12), 15);
  EXPECT_EQ(NthCharPos('_', "", 1, 1), 0);
  // An occurrence of 0, a start of 0 and a start beyond the text (4 in a text of 3) are answered
  // with 0 as well.
  EXPECT_EQ(NthCharPos('_', "a_b", 0, 1), 0);
  EXPECT_EQ(NthCharPos('_', "a_b", 1, 0), 0);
  EXPECT_EQ(NthCharPos('_', "a_b", 1, 4), 0);
  EXPECT_EQ(ExtractAuthor("StrToInt32_GAV_Pas_24_a"), "GAV");
  EXPECT_EQ(ExtractTarget("StrToInt32_GAV_Pas_24_a"), "Pas");
  EXPECT_EQ(ExtractVersion("StrToInt32_GAV_Pas_24_a"), 24);
  // An absent target comes back as empty text, whereas an absent version raises.
  EXPECT_EQ(ExtractTarget("StrToInt32_GAV"), "");
}

TEST(PlacementDigit, IsTheEntryAddressModulo16) {
  // The addresses are invented and must not be called; just their value is used. For example,
  // 0x40100C modulo 16 is 12, which gives 'C'.
  for (uintptr_t address :
       {uintptr_t{0x1000}, uintptr_t{0x1004}, uintptr_t{0x40100C}, uintptr_t{0xABCDEF}}) {
    const auto func = reinterpret_cast<TStrToInt32Function>(address);
    EXPECT_EQ(PlacementDigit(func), "0123456789ABCDEF"[address % 16]) << std::hex << address;
  }
}

// Adds three entries with three distinct functions, so that StrToInt32Function shows which entry
// is selected. The callback appends each reported index to shown, which lets a test check the
// number and order of notifications too.
class SelectionTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    RegisterFunction("StrToInt32_GAV_Pas_24_a", StandIn);
    RegisterFunction("StrToInt32_GAV_Pas_24_b", OtherStandIn);
    RegisterFunction("StrToInt32_RTL_Pas_1_a", kReference);
    selection.OnItemIndexChanged = [this](int index) { shown.push_back(index); };
  }
  TFunctionSelection selection;
  std::vector<int> shown;
};

TEST_F(SelectionTest, FillSelectsTheFirstEntry) {
  selection.Fill();
  EXPECT_EQ(selection.Count(), 3);
  EXPECT_EQ(selection.ItemIndex(), 0);
  EXPECT_EQ(selection.SelectedText(), "StrToInt32_GAV_Pas_24_a");
  EXPECT_EQ(StrToInt32Function, &StandIn);
}

TEST_F(SelectionTest, IndexesAreClampedAndMinusOneKeepsTheCandidate) {
  selection.Fill();
  // With three entries the valid indexes are -1 to 2, so 200 becomes 2 and -5 becomes -1. Index -1
  // clears the selected text but leaves StrToInt32Function at the entry chosen last.
  selection.SetItemIndex(200);
  EXPECT_EQ(selection.ItemIndex(), 2);
  EXPECT_EQ(StrToInt32Function, kReference);
  selection.SetItemIndex(-5);
  EXPECT_EQ(selection.ItemIndex(), -1);
  EXPECT_EQ(selection.SelectedText(), "");
  EXPECT_EQ(StrToInt32Function, kReference);
  EXPECT_EQ(shown, (std::vector<int>{0, 2, -1}));
}

TEST_F(SelectionTest, SettingTheCurrentIndexAgainDoesNothing) {
  selection.Fill();
  // Clearing the global makes a repeated selection visible: had index 0 been applied again, the
  // pointer would be StandIn once more.
  StrToInt32Function = nullptr;
  selection.SetItemIndex(0);
  EXPECT_EQ(StrToInt32Function, nullptr);
  EXPECT_EQ(shown, (std::vector<int>{0}));
  selection.SetItemIndex(1);
  EXPECT_EQ(StrToInt32Function, &OtherStandIn);
}

TEST_F(RegistryTest, EmptyRegistrySelectsNothing) {
  TFunctionSelection selection;
  selection.Fill();
  EXPECT_EQ(selection.ItemIndex(), -1);
  EXPECT_EQ(StrToInt32Function, nullptr);
  // Sorting with no entries must simply return.
  SortFunctions();
}

}  // namespace
