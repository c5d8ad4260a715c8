#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/ReportAnalysis.h"
#include "benchmark/BenchmarkLine.h"
#include "tests/shell/FakeMainFormView.h"

namespace {

TEST(PreciseLine, FiguresHaveOneDecimalAfterTheUsersSeparator) {
  const struct {
    double figure;
    char separator;
    const char* text;
  } cases[] = {
      {291.44, '.', "291.4"},   {291.46, ',', "291,5"},   {0.04, '.', "0.0"},
      {1234.56, '.', "1234.6"}, {99.95001, '.', "100.0"}, {12.0, ',', "12,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPreciseFigure(c.figure, c.separator), c.text);
}

// The window runs under the user's locale; a decimal comma there must not reach a figure asked for
// with a point. Runs where such a locale is installed.
TEST(PreciseLine, FiguresIgnoreTheLocalesDecimalSeparator) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* commaLocale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      commaLocale = name;
      break;
    }
  }
  if (commaLocale == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const std::string point = FormatPreciseFigure(291.44, '.');
  const std::string comma = FormatPreciseFigure(291.46, ',');
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(point, "291.4") << commaLocale;
  EXPECT_EQ(comma, "291,5") << commaLocale;
}

TEST(PreciseLine, EachFigureCarriesItsUncertaintyAndTheTotalComesLast) {
  EXPECT_EQ(FormatPreciseBenchmarkLine("StrToInt32_GAV_Pas_24_a", '4', {53.94, 0.21}, {94.26, 0.34},
                                       {93.21, 0.28}, {241.4, 0.61}, ','),
            "StrToInt32_GAV_Pas_24_a\t4\t53,9+-0,2\t94,3+-0,3\t93,2+-0,3\t+-0,6\t241,4");
}

// The analysis reads the total of a precise line as it reads the specified one.
std::string LineWithTotal(const std::string& total) {
  return "StrToInt32_GAV_Pas_24_a\t4\t53.9+-0.2\t94.2+-0.3\t93.3+-0.3\t+-0.6\t" + total;
}

TEST(PreciseLine, TheAnalysisReadsOneDecimalTotals) {
  const struct {
    const char* total;
    char separator;
    double value;
  } cases[] = {
      {"291.4", '.', 291.4},
      {"99.5", '.', 99.5},
      {"291,4", ',', 291.4},
      // Five characters are read: a total from 1000 on loses its decimal, not its value.
      {"1234.5", '.', 1234.0},
      {"12345.6", '.', 12345.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(LineValue(LineWithTotal(c.total), c.separator), c.value) << c.total;
  }
}

TEST(PreciseLine, SortAndSpreadsWorkOnPreciseLines) {
  TFakeMainFormView view;
  TReport report(view, '.');
  report.Lines = {
      "StrToInt32_GAV_Pas_24_a\t4\t53.9+-0.2\t94.2+-0.3\t93.3+-0.3\t+-0.6\t294.3",
      "StrToInt32_NEB_PAS_4_a\tFailed\t9999\t9999\t9999\t9999",
      "StrToInt32_GAV_Pas_24_a\t4\t53.1+-0.2\t93.2+-0.3\t93.3+-0.3\t+-0.6\t291.4",
      "StrToInt32_GAV_Pas_24_c\tC\t56.9+-0.2\t97.2+-0.3\t95.1+-0.3\t+-0.6\t306.8",
  };
  SortReportByTotal(report);
  EXPECT_TRUE(report.Lines[0].ends_with("\t291.4"));
  EXPECT_TRUE(report.Lines[1].ends_with("\t294.3"));
  EXPECT_TRUE(report.Lines[2].ends_with("\t306.8"));
  EXPECT_TRUE(report.Lines[3].ends_with("\t9999"));
  ComputeSpread(report);
  // 100 * 2.9 / 292.85 = 0.99 %: green, where the whole numbers 291 and 294 would give 1.03 %.
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench1), "291.4");
  EXPECT_EQ(view.Edit(TFormEdit::SpreadBench2), "294.3");
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "1.0");
  EXPECT_EQ(view.Colour(TFormEdit::MaxSpreadBenchPercentage), TEditColour::Green);
  ComputeAlignSpread(report);
  // 100 * 15.4 / 299.1 = 5.15 % between the copies at 4 and at C.
  EXPECT_EQ(view.Edit(TFormEdit::AlignMaxSpreadBenchPercentage), "5.1");
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName1), "StrToInt32_GAV_Pas_24_a");
  EXPECT_EQ(view.Edit(TFormEdit::AlignFunctionName2), "StrToInt32_GAV_Pas_24_c");
}

}  // namespace
