/*
 * These tests drive the report analysis through a fake view and check the text, colour and repaint
 * count it is left with. Each test fills the report's tab-separated lines, runs one operation on
 * it and reads back the lines or the view's fields. The first group tests the field and number
 * helpers alone, the second sorting, spreads and cleaning, and the third the alignment check. That
 * last group works on the global function registry, so its fixture saves and restores it, and its
 * tests register functions before filling the selection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ReportAnalysis.h"
#include "candidates/SysUtils.h"
#include "tests/shell/FakeMainFormView.h"

namespace {

// Builds a six-field line: name, placement "0", three fixed timings and the total. Only the name
// and total vary, since the sort and spread tests turn on those two.
std::string BenchLine(const std::string& name, const std::string& total) {
  return name + "\t0\t100\t200\t300\t" + total;
}

class ReportAnalysisTest : public ::testing::Test {
 protected:
  // Must stay declared before the report, which is constructed from it; members are initialised in
  // declaration order.
  TFakeMainFormView view;
  TReport report{view, '.'};

  // Takes the text after the last tab of each line, uncut, so a test can check the order without
  // repeating whole lines. A line without a tab would come back whole, because npos + 1 wraps to
  // 0.
  std::vector<std::string> Totals() const {
    std::vector<std::string> totals;
    for (const std::string& line : report.Lines)
      totals.push_back(line.substr(line.rfind('\t') + 1));
    return totals;
  }
};

TEST(ReportAnalysisFields, CharPosAndLineFields) {
  // Positions count from 1, so 0 is free to mean "not found": the ten characters of "StrToInt32"
  // put the first underscore at 11.
  EXPECT_EQ(CharPos('_', "StrToInt32_GAV_Pas_24_a"), 11);
  EXPECT_EQ(CharPos('\t', "no tab"), 0);
  EXPECT_EQ(CharPos('x', ""), 0);

  const std::string line = "StrToInt32_GAV_Pas_24_c\t8\t1\t2\t3\t123456";
  EXPECT_EQ(LineName(line), "StrToInt32_GAV_Pas_24_c");
  EXPECT_EQ(LineBase(line), "StrToInt32_GAV_Pas_24");
  EXPECT_EQ(PlacementField(line), "8");
  // The total's text is cut to five characters, so 123456 becomes 12345, while a shorter total
  // such as 999 is kept as it is.
  EXPECT_EQ(TotalText(line), "12345");
  EXPECT_EQ(TotalText("A\t0\t1\t2\t3\t999"), "999");
  EXPECT_EQ(LineName("no tab at all"), "");
  EXPECT_DOUBLE_EQ(LineValue("A\tFailed\t9999\t9999\t9999\t9999", '.'), 9999);
  // A last field that is not a number counts as 0 here instead of raising an error, unlike in the
  // sort.
  EXPECT_DOUBLE_EQ(LineValue("A\t0\tPassed", '.'), 0);
}

TEST(ReportAnalysisFields, TextToFloat) {
  struct Case {
    const char* text;
    char separator;
    bool valid;
    double value;
  };
  // Blanks around a number are accepted but not inside it, and only the given separator is a
  // decimal point. Infinity, NaN, hexadecimal and overflowing text are refused, though C's strtod
  // would take the first three.
  const Case cases[] = {
      {"3060", '.', true, 3060}, {" 12 ", '.', true, 12},  {"-5", '.', true, -5},
      {"+5", '.', true, 5},      {"1.5", '.', true, 1.5},  {"1,5", ',', true, 1.5},
      {"1.5", ',', false, 0},    {"1e3", '.', true, 1000}, {"", '.', false, 0},
      {"Passe", '.', false, 0},  {"C", '.', false, 0},     {"inf", '.', false, 0},
      {"nan", '.', false, 0},    {"0x1A", '.', false, 0},  {"1e999", '.', false, 0},
      {"1 2", '.', false, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(TryTextToFloat(c.text, c.separator, value), c.valid) << c.text;
    // The output value is checked only after success; what a failed conversion leaves in it is not
    // part of the contract tested here.
    if (c.valid) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  try {
    TextToFloat("C", '.');
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "'C' is not a valid floating point value");
  }
}

TEST(ReportAnalysisFields, PercentageLikeAPrecisionNineFormatter) {
  struct Case {
    double value;
    char separator;
    const char* text;
  };
  // Rounding happens twice, first to nine significant digits and then half up to one decimal. So
  // 0.25 gives 0.3, where a plain "%.1f" would typically give 0.2, and 199.99999999 becomes 200.0.
  const Case cases[] = {
      {100.0 * 60 / 3030, '.', "2.0"},
      // 0.15 is held as 0.1499999...; nine significant digits make it 0.150000000 first.
      {0.15, '.', "0.2"},
      {0.25, '.', "0.3"},
      {0.05, '.', "0.1"},
      {0.04999, '.', "0.0"},
      {0.0, '.', "0.0"},
      {99.95, '.', "100.0"},
      {123.456, ',', "123,5"},
      {199.99999999, '.', "200.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPercentage(c.value, c.separator), c.text) << c.value;
}

TEST(ReportAnalysisFields, SpreadOfAPairSummingToZeroIsUndefined) {
  // The spread is the difference as a percentage of the mean: 60 over (3000 + 3060) / 2 = 3030. A
  // sum of zero leaves nothing to divide by, so the result is empty, even for 5 and -5.
  EXPECT_DOUBLE_EQ(*Spread(3000, 3060), 100.0 * 60 / 3030);
  EXPECT_FALSE(Spread(0, 0).has_value());
  EXPECT_FALSE(Spread(5, -5).has_value());
}

TEST_F(ReportAnalysisTest, SortOrdersByTotalAndKeepsTheOrderOfEqualTotals) {
  report.Lines = {BenchLine("A_a", "3000"), BenchLine("B_a", "9999"), BenchLine("C_a", "2500"),
                  BenchLine("D_a", "3000")};
  SortReportByTotal(report);
  EXPECT_EQ(report.Lines,
            (std::vector<std::string>{BenchLine("C_a", "2500"), BenchLine("A_a", "3000"),
                                      BenchLine("D_a", "3000"), BenchLine("B_a", "9999")}));
}

TEST_F(ReportAnalysisTest, SortReadsTheWholeLastField) {
  // Cut to five characters, 123456 would read 12345 and sort before 12346; the full value has to
  // put it last.
  report.Lines = {BenchLine("A_a", "123456"), BenchLine("B_a", "12346")};
  SortReportByTotal(report);
  EXPECT_EQ(Totals(), (std::vector<std::string>{"12346", "123456"}));
}

TEST_F(ReportAnalysisTest, SortStopsAtALastFieldThatIsNotANumber) {
  // The first two lines are exchanged before "C" is read. The sort works in place and does not
  // roll back when the conversion throws.
  report.Lines = {BenchLine("A_a", "3000"), BenchLine("B_a", "2500"), "StrToInt32_X_Pas_1_a\tC"};
  try {
    SortReportByTotal(report);
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "'C' is not a valid floating point value");
  }
  // The exchange made before the bad line stays.
  EXPECT_EQ(Totals(), (std::vector<std::string>{"2500", "3000", "C"}));
}

TEST_F(ReportAnalysisTest, SpreadOf3000And3060IsShownAs2OnYellow) {
  // The two runs of A_a are not adjacent, so pairs have to be found by name across the whole
  // report. Their spread is 60 / 3030, about 1.98 %, shown as 2.0.
  report.Lines = {BenchLine("A_a", "3000"), BenchLine("B_a", "1000"), BenchLine("A_a", "3060")};
  ComputeSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench1), "3000");
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench2), "3060");
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "A_a");
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "2.0");
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::Yellow);
  EXPECT_EQ(view.Repaints, 1);
  EXPECT_EQ(view.ShownReport, report.Lines);
}

TEST_F(ReportAnalysisTest, SpreadColourGradesTheUnroundedSpread) {
  struct Case {
    const char* x;
    const char* y;
    const char* shown;
    TEditColour colour;
  };
  // Both limits belong to the lower grade: exactly 1 % is still green and exactly 3 % still
  // yellow. For 1000 and 1031 the spread is 31 / 1015.5, about 3.05 %, which is red.
  const Case cases[] = {
      {"199", "201", "1.0", TEditColour::Green},  // exactly 1 %
      {"1000", "1011", "1.1", TEditColour::Yellow},
      {"197", "203", "3.0", TEditColour::Yellow},  // exactly 3 %
      {"1000", "1031", "3.1", TEditColour::Red},
      {"20015", "19985", "0.2", TEditColour::Green},  // 0.15 %
  };
  for (const Case& c : cases) {
    report.Lines = {BenchLine("A_a", c.x), BenchLine("A_a", c.y)};
    ComputeSpread(report);
    EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), c.shown) << c.x << " " << c.y;
    EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), c.colour) << c.x << " " << c.y;
  }
}

TEST_F(ReportAnalysisTest, SpreadComparesFiveCharacterTotalTexts) {
  // Both totals lose their last digit before they are compared, giving 4 / 12347, about 0.03 %,
  // which is shown as 0.0.
  report.Lines = {BenchLine("A_a", "123456"), BenchLine("A_a", "123499")};
  ComputeSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench1), "12345");
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench2), "12349");
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "0.0");
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::Green);
}

TEST_F(ReportAnalysisTest, SpreadShowsTheLastOfEqualSpreadsAndAZeroSpread) {
  // Both pairs have a spread of 0, and the later one, B_a, is shown. A tie therefore replaces the
  // earlier result and zero counts as a result; the alignment spread differs on both points.
  report.Lines = {BenchLine("A_a", "3000"), BenchLine("B_a", "5000"), BenchLine("A_a", "3000"),
                  BenchLine("B_a", "5000")};
  ComputeSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "B_a");
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "0.0");
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::Green);
}

TEST_F(ReportAnalysisTest, SpreadPairsAFailureLineWithABenchmarkLine) {
  report.Lines = {BenchLine("A_a", "3000"), "A_a\tFailed\t9999\t9999\t9999\t9999"};
  ComputeSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench2), "9999");
  // The 9999 of a failure line is treated as an ordinary total: 6999 / 6499.5 is about 108 %, well
  // into red.
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage),
            FormatPercentage(*Spread(3000, 9999), '.'));
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::Red);
}

TEST_F(ReportAnalysisTest, SpreadSkipsPairsSummingToZeroAndLeavesTheFieldsEmpty) {
  view.SetEditText(TFormEdit::FunctionName, "old");
  // The A_a pair sums to zero and has no spread, and B_a has no partner. The old text is cleared
  // all the same, so no stale result stays on show.
  report.Lines = {"A_a\t0", "A_a\t0", "B_a\t0\tPassed"};
  ComputeSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "");
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "");
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::InfoBackground);
}

TEST_F(ReportAnalysisTest, SpreadsOfAOneLineReportLeaveTheFields) {
  view.SetEditText(TFormEdit::FunctionName, "old");
  view.SetEditText(TFormEdit::AlignFunctionName1, "old");
  // A single line cannot form a pair, and both computations then leave the fields alone instead of
  // clearing them.
  report.Lines = {BenchLine("A_a", "3000")};
  ComputeSpread(report);
  ComputeAlignSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "old");
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName1), "old");
}

TEST_F(ReportAnalysisTest, AlignSpreadTakesTheFirstLargestPairOfCopies) {
  // Three pairs tie at 100 / 1050, about 9.5 %: S_1_a with S_1_b, S_1_b with S_1_c, and the two
  // T_1 copies. The first one found must win, so a later pair has to be strictly larger to replace
  // it.
  report.Lines = {BenchLine("S_1_a", "1000"), BenchLine("S_1_b", "1100"),
                  BenchLine("T_1_a", "1000"), BenchLine("S_1_c", "1000"),
                  BenchLine("T_1_b", "1100")};
  ComputeAlignSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench1), "1000");
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench2), "1100");
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName1), "S_1_a");
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName2), "S_1_b");
  EXPECT_EQ(view.Edit(TFormEdit::AlignMaxSpreadBenchPercentage), "9.5");
}

TEST_F(ReportAnalysisTest, AlignSpreadCountsRepeatedRunsOfOneCopyButNotOtherSuffixes) {
  // S_1_x would give by far the largest spread, but its suffix does not mark a copy, so it is
  // ignored. The two runs of S_1_a do form a pair.
  report.Lines = {BenchLine("S_1_a", "1000"), BenchLine("S_1_x", "5000"),
                  BenchLine("S_1_a", "1050")};
  ComputeAlignSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName1), "S_1_a");
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName2), "S_1_a");
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench2), "1050");
}

TEST_F(ReportAnalysisTest, AlignSpreadStaysEmptyWithoutASpreadAboveZero) {
  view.SetEditText(TFormEdit::AlignFunctionName1, "old");
  // Equal totals give a spread of 0, which is not enough here, and T_1_a has no second copy. The
  // fields are still cleared, and the report is not repainted.
  report.Lines = {BenchLine("S_1_a", "1000"), BenchLine("S_1_b", "1000"),
                  BenchLine("T_1_a", "2000")};
  ComputeAlignSpread(report);
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName1), "");
  EXPECT_EQ(view.Edit(TFormEdit::AlignMaxSpreadBenchPercentage), "");
  EXPECT_EQ(view.Repaints, 0);
}

TEST_F(ReportAnalysisTest, CleanKeepsTheFirstLineOfEachName) {
  // Duplicates are judged by name alone, so the "Passed" line of A goes although its other fields
  // differ. Lines without a tab all have the empty name, so only the first of them stays.
  report.Lines = {BenchLine("A", "1"), BenchLine("B", "2"), "A\t0\tPassed",
                  BenchLine("C", "4"), BenchLine("B", "5"), "no tab",
                  "no tab either"};
  view.SetEditText(TFormEdit::FunctionName, "old");
  CleanButtonClick(report);
  EXPECT_EQ(report.Lines, (std::vector<std::string>{BenchLine("A", "1"), BenchLine("B", "2"),
                                                    BenchLine("C", "4"), "no tab"}));
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "");
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::InfoBackground);
}

// Entry points that Align Check only reads the address of, never calls.
TStrToInt32Function AtAddress(uintptr_t address) {
  return reinterpret_cast<TStrToInt32Function>(address);
}

// The registry and the current function are globals shared with other tests in the same program,
// so both are put back after each test.
class AlignCheckTest : public ReportAnalysisTest {
 protected:
  void SetUp() override {
    saved_ = RegisteredFunctions;
    savedCurrent_ = StrToInt32Function;
  }
  void TearDown() override {
    RegisteredFunctions = saved_;
    StrToInt32Function = savedCurrent_;
  }

  // Registers one copy per address, suffixed _a to _d in order. Pass at most four addresses, as
  // there are only four letters.
  void Register(const std::string& base, std::vector<uintptr_t> addresses) {
    const char letters[] = "abcd";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      RegisterFunction(base + "_" + letters[i], AtAddress(addresses[i]));
    }
  }

  TFunctionSelection selection;

 private:
  std::vector<TFunctionEntry> saved_;
  TStrToInt32Function savedCurrent_ = nullptr;
};

TEST_F(AlignCheckTest, CorrectPlacementsEndGreenAndEmpty) {
  RegisteredFunctions.clear();
  // The placement is the last hexadecimal digit of the address, its offset within 16 bytes: 0x1000
  // gives 0 and 0x400C gives C. The four copies of a function must cover 0, 4, 8 and C.
  Register("StrToInt32_GAV_Pas_24", {0x1000, 0x2004, 0x3008, 0x400C});
  Register("StrToInt32_NEB_PAS_4", {0x5000, 0x6004, 0x7008, 0x800C});
  selection.Fill();
  view.SetEditText(TFormEdit::AlignCheck, "old");
  AlignCheckButtonClick(report, selection);
  EXPECT_EQ(view.Edit(TFormEdit::AlignCheck), "");
  EXPECT_EQ(view.Colour(TFormEdit::AlignCheck), TEditColour::Green);
  // Asserted rather than expected, because the indexing below would run past the end of a shorter
  // report.
  ASSERT_EQ(report.Count(), 8);
  EXPECT_EQ(report.Lines[0], "StrToInt32_GAV_Pas_24_a\t0");
  EXPECT_EQ(report.Lines[7], "StrToInt32_NEB_PAS_4_d\tC");
  EXPECT_EQ(selection.ItemIndex(), 7);
}

TEST_F(AlignCheckTest, TwoCopiesSharingAPlacementShowTheBaseInRed) {
  RegisteredFunctions.clear();
  // Copies b and c both end in 4, at 0x6004 and 0x7004, so this base is the one reported.
  Register("StrToInt32_GAV_Pas_24", {0x1000, 0x2004, 0x3008, 0x400C});
  Register("StrToInt32_NEB_PAS_4", {0x5000, 0x6004, 0x7004, 0x800C});
  selection.Fill();
  report.Lines = {"Earlier line"};
  AlignCheckButtonClick(report, selection);
  EXPECT_EQ(view.Edit(TFormEdit::AlignCheck), "StrToInt32_NEB_PAS_4");
  EXPECT_EQ(view.Colour(TFormEdit::AlignCheck), TEditColour::Red);
  // The eight new lines are appended after the one already there; the check does not clear the
  // report.
  EXPECT_EQ(report.Count(), 9);
  EXPECT_EQ(report.Lines[0], "Earlier line");
}

// After a benchmark the report holds the copies' lines in the order of their totals, and the
// check appends one more line per copy: a copy met twice is one placement, not two copies
// sharing it, and a failure line carries no placement.
TEST_F(AlignCheckTest, RepeatedAndFailedLinesOfACopyAreNotSharedPlacements) {
  RegisteredFunctions.clear();
  Register("StrToInt32_GAV_Pas_24", {0x1000, 0x2004, 0x3008, 0x400C});
  selection.Fill();
  // Copy b appears twice at placement 4 and once more when the check appends its line. Copies c
  // and d would seem to share a placement if "Failed" were read as one.
  report.Lines = {"StrToInt32_GAV_Pas_24_b\t4\t1\t2\t3\t6",
                  "StrToInt32_GAV_Pas_24_a\t0\t1\t2\t4\t7",
                  "StrToInt32_GAV_Pas_24_c\tFailed\t9999\t9999\t9999\t9999",
                  "StrToInt32_GAV_Pas_24_d\tFailed\t9999\t9999\t9999\t9999",
                  "StrToInt32_GAV_Pas_24_b\t4\t1\t2\t3\t6"};
  AlignCheckButtonClick(report, selection);
  EXPECT_EQ(view.Edit(TFormEdit::AlignCheck), "");
  EXPECT_EQ(view.Colour(TFormEdit::AlignCheck), TEditColour::Green);

  // A "Passed" line does carry a placement. This one puts c at 4, where the appended line for b at
  // 0x2004 also falls, so the two clash although the registered addresses are all distinct.
  report.Lines = {"StrToInt32_GAV_Pas_24_c\t4\tPassed"};
  AlignCheckButtonClick(report, selection);
  EXPECT_EQ(view.Edit(TFormEdit::AlignCheck), "StrToInt32_GAV_Pas_24");
  EXPECT_EQ(view.Colour(TFormEdit::AlignCheck), TEditColour::Red);
}

}  // namespace
