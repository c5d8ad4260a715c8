#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "results/RunResults.h"
#include "tests/results/CsvReader.h"
#include "tests/results/JsonReader.h"

namespace {

TRunContext SomeRun() {
  return {"strtoint32-cli",           "1.0.7",
          "AMD EPYC, 2 CPUs",         "Debian GNU/Linux 12",
          "Blended_SSE2_AMD_F23_M49", "2024-05-01T10:34:56Z"};
}

std::vector<std::string> Names(const TResultRecord& record) {
  std::vector<std::string> names;
  for (const TResultField& field : record) names.push_back(field.Name);
  return names;
}

TEST(RunResults, ValidationResultsHaveTheirFields) {
  const TValidationResult passed{"StrToInt32_RTL_Pas_1_a", '4', true, 0, ""};
  const TValidationResult failed{"StrToInt32_TST_Pas_2_a", 'C', false, 6,
                                 "EExternal: External exception SIGSEGV"};
  EXPECT_EQ(Names(ResultRecord(passed)),
            (std::vector<std::string>{"name", "placement", "verdict", "failing_test", "detail"}));
  std::ostringstream out;
  const TValidationResult results[] = {passed, failed};
  WriteJson(out, TValidationContext{SomeRun(), true, false}, results);
  const TJson document = TJsonReader::Read(out.str());
  const TJson& context = document["context"];
  EXPECT_EQ(context.Keys(),
            (std::vector<std::string>{"program", "version", "processor", "operating_system",
                                      "target", "mode", "extended", "date"}));
  EXPECT_EQ(context["mode"].String(), U"faster");
  EXPECT_FALSE(context["extended"].Bool());
  EXPECT_EQ(context["target"].String(), U"Blended_SSE2_AMD_F23_M49");
  const TJsonArray& items = document["results"].Array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["placement"].String(), U"4");
  EXPECT_EQ(items[0]["verdict"].String(), U"Passed");
  EXPECT_TRUE(items[0]["failing_test"].IsNull());
  EXPECT_TRUE(items[0]["detail"].IsNull());
  EXPECT_EQ(items[1]["verdict"].String(), U"Failed");
  EXPECT_EQ(items[1]["failing_test"].Number(), 6);
  EXPECT_EQ(items[1]["detail"].String(), U"EExternal: External exception SIGSEGV");
}

TEST(RunResults, AFailedBenchmarkHasNoFigures) {
  const TBenchmarkResult measured{"StrToInt32_RTL_Pas_1_a", '4', false, 70, 80.5, 90, ""};
  const TBenchmarkResult failed{"StrToInt32_TST_Pas_2_a", 'C', true, 0, 0, 0, "EExternal: x"};
  std::ostringstream out;
  const TBenchmarkResult results[] = {measured, failed};
  WriteJson(out, TBenchmarkContext{SomeRun()}, results);
  const TJson document = TJsonReader::Read(out.str());
  EXPECT_EQ(document["context"]["mode"].String(), U"standard");
  EXPECT_TRUE(document["context"]["noise"].IsNull());
  const TJsonArray& items = document["results"].Array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Keys(),
            (std::vector<std::string>{"name", "placement", "failed", "subbench1", "subbench2",
                                      "subbench3", "total", "detail"}));
  EXPECT_FALSE(items[0]["failed"].Bool());
  EXPECT_EQ(items[0]["subbench2"].Number(), 80.5);
  EXPECT_EQ(items[0]["total"].Number(), 240.5);
  EXPECT_TRUE(items[1]["failed"].Bool());
  for (const char* figure : {"subbench1", "subbench2", "subbench3", "total"}) {
    EXPECT_TRUE(items[1][figure].IsNull()) << figure;
  }
  EXPECT_EQ(items[1]["detail"].String(), U"EExternal: x");
}

TEST(RunResults, CsvRowsCarryTheResultThenTheContext) {
  const TValidationContext context{SomeRun(), false, true};
  const std::string csv = CsvHeader(context) +
                          CsvRow(context, {"StrToInt32_RTL_Pas_1_a", '4', true, 0, ""}) +
                          CsvRow(context, {"StrToInt32_TST_Pas_1_a", '8', false, 6, "a, \"b\""});
  const std::vector<TCsvRecord> records = ReadCsv(csv);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (TCsvRecord{"name", "placement", "verdict", "failing_test", "detail",
                                    "program", "version", "processor", "operating_system", "target",
                                    "mode", "extended", "date"}));
  EXPECT_EQ(records[1],
            (TCsvRecord{"StrToInt32_RTL_Pas_1_a", "4", "Passed", "", "", "strtoint32-cli", "1.0.7",
                        "AMD EPYC, 2 CPUs", "Debian GNU/Linux 12", "Blended_SSE2_AMD_F23_M49",
                        "full", "true", "2024-05-01T10:34:56Z"}));
  EXPECT_EQ(records[2][3], "6");
  EXPECT_EQ(records[2][4], "a, \"b\"");

  const TBenchmarkContext benchmark{SomeRun()};
  const std::vector<TCsvRecord> figures =
      ReadCsv(CsvHeader(benchmark) + CsvRow(benchmark, {"N", '0', false, 1, 2, 3, ""}) +
              CsvRow(benchmark, {"F", '0', true, 1, 2, 3, ""}));
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(figures[0].begin(), figures[0].begin() + 8),
            (std::vector<std::string>{"name", "placement", "failed", "subbench1", "subbench2",
                                      "subbench3", "total", "detail"}));
  EXPECT_EQ(figures[0][14], "noise");
  EXPECT_EQ(std::vector<std::string>(figures[1].begin(), figures[1].begin() + 7),
            (std::vector<std::string>{"N", "0", "false", "1", "2", "3", "6"}));
  EXPECT_EQ(std::vector<std::string>(figures[2].begin(), figures[2].begin() + 7),
            (std::vector<std::string>{"F", "0", "true", "", "", "", ""}));
}

TEST(RunResults, DatesAreIso8601InUtc) {
  EXPECT_EQ(Iso8601Utc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Iso8601Utc(1714559696), "2024-05-01T10:34:56Z");
  EXPECT_EQ(Iso8601Utc(951782400), "2000-02-29T00:00:00Z");
}

}  // namespace
