/*
 * Builds validation and benchmark results by hand, writes them as JSON or CSV, reads the text back
 * with the project's own readers and compares field names, their order and their values. No
 * candidate is run or timed. SomeRun, Standard and StandardContext supply the common inputs; each
 * test then sets the fields it is about, and since they return fresh values the tests share no
 * state. In JSON a value that does not apply becomes null, in CSV an empty cell, so the set of
 * fields stays the same for each result of one document. The last test covers the date format
 * alone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "results/RunResults.h"
#include "tests/results/CsvReader.h"
#include "results/JsonReader.h"

namespace {

// The members are filled by position and all are strings, so swapping two would still compile; the
// CSV test compares them one by one. The comma in the processor makes its CSV cell need quoting.
TRunContext SomeRun() {
  return {"strtoint32-cli",           "1.0.7",
          "AMD EPYC, 2 CPUs",         "Debian GNU/Linux 12",
          "Blended_SSE2_AMD_F23_M49", "2024-05-01T10:34:56Z"};
}

// Keeps the order of the record, so comparing the list checks the order of the fields as well as
// their presence.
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
            (std::vector<std::string>{"name", "placement", "verdict", "failing_test",
                                      "address_mod_64", "address_mod_4096", "detail",
                                      "library"}));
  std::ostringstream out;
  const TValidationResult results[] = {passed, failed};
  // After the run come the faster flag and the extended flag: true and false here give mode
  // "faster" and `extended` false.
  WriteJson(out, TValidationContext{SomeRun(), true, false}, results);
  const TJson document = TJsonReader::Read(out.str());
  const TJson& context = document["context"];
  // Keys() is compared as a sequence, so moving or inserting a field fails here even if all values
  // are right.
  EXPECT_EQ(context.Keys(),
            (std::vector<std::string>{"program", "version", "processor", "operating_system",
                                      "target", "mode", "extended", "date"}));
  // The reader returns text as UTF-32, hence the U literals.
  EXPECT_EQ(context["mode"].String(), U"faster");
  EXPECT_FALSE(context["extended"].Bool());
  EXPECT_EQ(context["target"].String(), U"Blended_SSE2_AMD_F23_M49");
  const TJsonArray& items = document["results"].Array();
  // Stops the test before the indexing below if an entry is missing.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["placement"].String(), U"4");
  EXPECT_EQ(items[0]["verdict"].String(), U"Passed");
  // The passed result holds 0 as its failing test, and that is written as null, so a reader cannot
  // take it for a test number.
  EXPECT_TRUE(items[0]["failing_test"].IsNull());
  EXPECT_TRUE(items[0]["detail"].IsNull());
  EXPECT_TRUE(items[0]["library"].IsNull());
  EXPECT_EQ(items[1]["verdict"].String(), U"Failed");
  EXPECT_EQ(items[1]["failing_test"].Number(), 6);
  EXPECT_EQ(items[1]["detail"].String(), U"EExternal: External exception SIGSEGV");
}

// A result of the standard mode: whole figures, no uncertainty.
TBenchmarkResultFields Standard(const std::string& name, bool failed, double s1, double s2,
                                double s3, const std::string& detail = "") {
  TBenchmarkResultFields result;
  result.Name = name;
  result.Placement = '4';
  result.Failed = failed;
  // Each pair is a figure and its uncertainty, in the order of the three sub-benchmarks and the
  // total. The total is summed here, so 70, 80 and 91 give 241. A failed result keeps its figures
  // too: leaving them out is the writer's task.
  result.Figures = {{{s1, 0}, {s2, 0}, {s3, 0}, {s1 + s2 + s3, 0}}};
  result.Detail = detail;
  return result;
}

TBenchmarkContext StandardContext() {
  // Everything but the run keeps its default, which the next test reads back as standard mode, not
  // relative and noise "unmeasured".
  TBenchmarkContext context;
  context.Run = SomeRun();
  return context;
}

TEST(RunResults, AFailedBenchmarkHasNoFigures) {
  const TBenchmarkResultFields results[] = {
      Standard("StrToInt32_RTL_Pas_1_a", false, 70, 80, 91),
      Standard("StrToInt32_TST_Pas_2_a", true, 1, 2, 3, "EExternal: x")};
  std::ostringstream out;
  WriteJson(out, StandardContext(), results);
  const TJson document = TJsonReader::Read(out.str());
  const TJson& context = document["context"];
  // Baseline, rounds and the reason for ending are not set in this context, and their keys are
  // absent rather than null.
  EXPECT_EQ(context.Keys(),
            (std::vector<std::string>{"program", "version", "processor", "operating_system",
                                      "target", "mode", "relative", "noise_level", "noise_percent",
                                      "noise_text", "date"}));
  EXPECT_EQ(context["mode"].String(), U"standard");
  EXPECT_FALSE(context["relative"].Bool());
  EXPECT_EQ(context["noise_level"].String(), U"unmeasured");
  EXPECT_TRUE(context["noise_percent"].IsNull());
  EXPECT_TRUE(context["noise_text"].IsNull());
  const TJsonArray& items = document["results"].Array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Keys(),
            (std::vector<std::string>{"name", "placement", "failed", "subbench1", "subbench2",
                                      "subbench3", "total", "address_mod_64", "address_mod_4096",
                                      "detail", "library"}));
  EXPECT_FALSE(items[0]["failed"].Bool());
  EXPECT_EQ(items[0]["subbench2"].Number(), 80);
  EXPECT_EQ(items[0]["total"].Number(), 241);
  EXPECT_TRUE(items[1]["failed"].Bool());
  // The keys must still be there with null values, so a consumer finds the same fields in failed
  // and passed entries.
  for (const char* figure : {"subbench1", "subbench2", "subbench3", "total"}) {
    EXPECT_TRUE(items[1][figure].IsNull()) << figure;
  }
  EXPECT_EQ(items[1]["detail"].String(), U"EExternal: x");
}

TEST(RunResults, PreciseResultsCarryTheirUncertaintyAndRelativeFigures) {
  TBenchmarkContext context = StandardContext();
  context.Precise = true;
  context.Relative = true;
  // The level, the percentage and the text are given separately; the writer does not derive one
  // from another.
  context.Noise = {"noisy", 1.7, "Machine noise 1.7 %: noisy"};
  TBenchmarkResultFields measured;
  measured.Name = "StrToInt32_GAV_Pas_24_a";
  measured.Figures = {{{53.9, 0.2}, {94.1, 0.4}, {99.5, 0.3}, {247.5, 0.6}}};
  measured.Relative = {{{61.2, 0.5}, {85.3, 0.4}, {81.9, 0.3}, {77.0, 0.4}}};
  // NaN marks an interval that could not be given. JSON has no NaN, so the bounds have to come out
  // as null.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Each triple is ratio, low and high, again with the total last. The first two intervals lie
  // below 1, the third spans it, and the total has a ratio but no bounds.
  measured.Ratios = {{{0.612, 0.6, 0.62}, {0.853, 0.85, 0.86}, {1.001, 0.99, 1.01}, {0.77, none, none}}};
  // Copied from the complete result and then stripped, so it differs in nothing but the missing
  // relative figures and ratios.
  TBenchmarkResultFields withoutReference = measured;
  withoutReference.Relative.reset();
  withoutReference.Ratios.reset();
  // Keeps its relative figures and ratios, so the nulls expected later are the effect of the
  // failed flag.
  TBenchmarkResultFields failed = measured;
  failed.Failed = true;
  failed.Detail = "r14 not preserved on SubBench2 string 17 '-109440697'";
  // The baseline has no ratios of its own; the flag alone makes the writer give it ratio bounds of
  // 1 and the verdict "baseline".
  TBenchmarkResultFields baseline = measured;
  baseline.Ratios.reset();
  baseline.IsBaseline = true;
  context.Baseline = "StrToInt32_RTL_Pas_1_a";
  context.Rounds = 23;
  context.EndedBy = "until";
  const TBenchmarkResultFields results[] = {measured, withoutReference, failed, baseline};
  std::ostringstream out;
  WriteJson(out, context, results);
  const TJson document = TJsonReader::Read(out.str());
  EXPECT_EQ(document["context"]["mode"].String(), U"precise");
  EXPECT_TRUE(document["context"]["relative"].Bool());
  EXPECT_EQ(document["context"]["noise_level"].String(), U"noisy");
  EXPECT_EQ(document["context"]["noise_percent"].Number(), 1.7);
  EXPECT_EQ(document["context"]["noise_text"].String(), U"Machine noise 1.7 %: noisy");
  EXPECT_EQ(document["context"]["baseline"].String(), U"StrToInt32_RTL_Pas_1_a");
  EXPECT_EQ(document["context"]["rounds"].Number(), 23);
  EXPECT_EQ(document["context"]["ended_by"].String(), U"until");
  const TJsonArray& items = document["results"].Array();
  ASSERT_EQ(items.size(), 4u);
  // The total's ratio fields come first and carry no prefix, unlike `total_relative`; those of the
  // sub-benchmarks follow with theirs.
  const std::vector<std::string> keys = {"name",
                                         "placement",
                                         "failed",
                                         "subbench1",
                                         "subbench2",
                                         "subbench3",
                                         "total",
                                         "subbench1_uncertainty",
                                         "subbench2_uncertainty",
                                         "subbench3_uncertainty",
                                         "total_uncertainty",
                                         "subbench1_relative",
                                         "subbench2_relative",
                                         "subbench3_relative",
                                         "total_relative",
                                         "subbench1_relative_uncertainty",
                                         "subbench2_relative_uncertainty",
                                         "subbench3_relative_uncertainty",
                                         "total_relative_uncertainty",
                                         "ratio",
                                         "ratio_low",
                                         "ratio_high",
                                         "verdict",
                                         "subbench1_ratio",
                                         "subbench1_ratio_low",
                                         "subbench1_ratio_high",
                                         "subbench1_verdict",
                                         "subbench2_ratio",
                                         "subbench2_ratio_low",
                                         "subbench2_ratio_high",
                                         "subbench2_verdict",
                                         "subbench3_ratio",
                                         "subbench3_ratio_low",
                                         "subbench3_ratio_high",
                                         "subbench3_verdict",
                                         "address_mod_64",
                                         "address_mod_4096",
                                         "detail",
                                         "library"};
  // The complete, the reference-less, the failed and the baseline entry all have one key list: a
  // missing value changes a field to null and never removes it.
  for (const TJson& item : items) EXPECT_EQ(item.Keys(), keys);
  // Compared without a tolerance, so the number has to be written with enough digits to read back
  // as the same double.
  EXPECT_EQ(items[0]["subbench1"].Number(), 53.9);
  EXPECT_EQ(items[0]["subbench1_uncertainty"].Number(), 0.2);
  EXPECT_EQ(items[0]["total"].Number(), 247.5);
  EXPECT_EQ(items[0]["total_uncertainty"].Number(), 0.6);
  EXPECT_EQ(items[0]["subbench3_relative"].Number(), 81.9);
  EXPECT_EQ(items[0]["total_relative_uncertainty"].Number(), 0.4);
  // The verdicts of the ratios' intervals: below, within, above 1; none without an interval.
  EXPECT_EQ(items[0]["ratio"].Number(), 0.77);
  // The ratio itself is still written; without bounds it cannot be judged, hence "unknown"
  // although 0.77 is well below 1.
  EXPECT_TRUE(items[0]["ratio_low"].IsNull());
  EXPECT_EQ(items[0]["verdict"].String(), U"unknown");
  EXPECT_EQ(items[0]["subbench1_ratio_high"].Number(), 0.62);
  EXPECT_EQ(items[0]["subbench1_verdict"].String(), U"faster");
  // 0.99 to 1.01 contains 1, so the ratio of 1.001 counts as no difference.
  EXPECT_EQ(items[0]["subbench3_verdict"].String(), U"no_difference");
  EXPECT_EQ(items[3]["ratio_low"].Number(), 1);
  EXPECT_EQ(items[3]["verdict"].String(), U"baseline");
  EXPECT_EQ(items[3]["subbench2_verdict"].String(), U"baseline");
  // Lacking a reference costs this entry its relative values, not its absolute ones.
  EXPECT_EQ(items[1]["subbench2"].Number(), 94.1);
  for (const std::string& key : keys) {
    // Matching by part of the name also covers the derived keys, such as
    // `subbench1_relative_uncertainty` and `ratio_low`.
    if (key.find("relative") != std::string::npos || key.find("ratio") != std::string::npos ||
        key.find("verdict") != std::string::npos) {
      EXPECT_TRUE(items[1][key].IsNull()) << key;
    }
    // For the failed entry the prefixes take in figures, uncertainties, relative figures and the
    // sub-benchmarks' ratios and verdicts. The total's unprefixed `ratio` and `verdict` fall
    // outside this check.
    if (key.starts_with("subbench") || key.starts_with("total")) {
      EXPECT_TRUE(items[2][key].IsNull()) << key;
    }
  }
  EXPECT_EQ(items[2]["detail"].String(), U"r14 not preserved on SubBench2 string 17 '-109440697'");
}

TEST(RunResults, CsvRowsCarryTheResultThenTheContext) {
  // The flags are the reverse of the JSON test's: not faster gives mode "full", and extended is
  // true.
  const TValidationContext context{SomeRun(), false, true};
  const std::string csv = CsvHeader(context) +
                          CsvRow(context, {"StrToInt32_RTL_Pas_1_a", '4', true, 0, ""}) +
                          CsvRow(context, {"StrToInt32_TST_Pas_1_a", '8', false, 6, "a, \"b\""});
  const std::vector<TCsvRecord> records = ReadCsv(csv);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0],
            (TCsvRecord{"name", "placement", "verdict", "failing_test", "address_mod_64",
                        "address_mod_4096", "detail", "library", "program", "version",
                        "processor", "operating_system", "target", "mode", "extended", "date"}));
  // The five empty cells are the failing test, both address offsets, the detail and the library,
  // which JSON writes as null. The processor comes back as one cell despite its comma.
  EXPECT_EQ(records[1],
            (TCsvRecord{"StrToInt32_RTL_Pas_1_a", "4", "Passed", "", "", "", "", "",
                        "strtoint32-cli",
                        "1.0.7", "AMD EPYC, 2 CPUs", "Debian GNU/Linux 12",
                        "Blended_SSE2_AMD_F23_M49", "full", "true", "2024-05-01T10:34:56Z"}));
  EXPECT_EQ(records[2][3], "6");
  // A comma and double quotes inside the detail must survive the quoting and its reading back.
  EXPECT_EQ(records[2][6], "a, \"b\"");

  TBenchmarkContext benchmark = StandardContext();
  benchmark.Noise = {"very_noisy", 4.2, "Machine noise 4.2 %: too noisy"};
  const std::vector<TCsvRecord> figures =
      ReadCsv(CsvHeader(benchmark) + CsvRow(benchmark, Standard("N", false, 1, 2, 3)) +
              CsvRow(benchmark, Standard("F", true, 1, 2, 3)));
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_EQ(
      figures[0],
      (TCsvRecord{"name",      "placement", "failed",         "subbench1",        "subbench2",
                  "subbench3", "total",     "address_mod_64", "address_mod_4096", "detail",
                  "library",   "program",   "version",        "processor",        "operating_system",
                  "target",    "mode",      "relative",       "noise_level",      "noise_percent",
                  "noise_text", "date"}));
  // The first seven columns run from the name to the total. Whole figures are written without a
  // decimal point: 1 + 2 + 3 gives "6".
  EXPECT_EQ(std::vector<std::string>(figures[1].begin(), figures[1].begin() + 7),
            (std::vector<std::string>{"N", "4", "false", "1", "2", "3", "6"}));
  EXPECT_EQ(std::vector<std::string>(figures[2].begin(), figures[2].begin() + 7),
            (std::vector<std::string>{"F", "4", "true", "", "", "", ""}));
  // Columns 16 to 20 are the mode up to the noise text; the last column, the date, is left out. A
  // failed row still carries the whole context.
  EXPECT_EQ(std::vector<std::string>(figures[2].begin() + 16, figures[2].end() - 1),
            (std::vector<std::string>{"standard", "false", "very_noisy", "4.2",
                                      "Machine noise 4.2 %: too noisy"}));

  // The precise mode's header names the fields that its rows fill.
  benchmark.Precise = true;
  // Standard sums the total from its arguments, so it is 6.5 here; the uncertainty set next does
  // not alter it.
  TBenchmarkResultFields precise = Standard("P", false, 1.5, 2, 3);
  precise.Figures[0].Uncertainty = 0.1;
  const std::vector<TCsvRecord> preciseRows =
      ReadCsv(CsvHeader(benchmark) + CsvRow(benchmark, precise));
  ASSERT_EQ(preciseRows.size(), 2u);
  // A row and its header are built by separate calls, so equal lengths show that they agree on the
  // precise columns.
  ASSERT_EQ(preciseRows[0].size(), preciseRows[1].size());
  // The uncertainties follow the total directly, so column 7 is no longer the address offset that
  // it is in standard mode.
  EXPECT_EQ(preciseRows[0][7], "subbench1_uncertainty");
  EXPECT_EQ(preciseRows[1][6], "6.5");
  EXPECT_EQ(preciseRows[1][7], "0.1");
}

// An address's line and page offsets, in both kinds of result and both formats; none known, none
// written. 0x7A9C7 lies 7 bytes into its 64-byte line (0x7A9C0) and 0x9C7 into its page.
TEST(RunResults, AddressesGiveTheirLineAndPageOffsets) {
  TValidationResult validated{"StrToInt32_RTL_Pas_1_a", '7', true, 0, ""};
  validated.Address = 0x7A9C7;
  // The address is left unset, and both offsets must then be null rather than 0, which would be a
  // valid offset.
  const TValidationResult unknown{"StrToInt32_TST_Pas_1_a", '8', false, 6, ""};
  std::ostringstream out;
  const TValidationResult results[] = {validated, unknown};
  WriteJson(out, TValidationContext{SomeRun(), true, true}, results);
  const TJson document = TJsonReader::Read(out.str());
  const TJsonArray& items = document["results"].Array();
  EXPECT_EQ(items[0]["address_mod_64"].Number(), 7);
  EXPECT_EQ(items[0]["address_mod_4096"].Number(), 0x9C7);
  EXPECT_TRUE(items[1]["address_mod_64"].IsNull());
  EXPECT_TRUE(items[1]["address_mod_4096"].IsNull());

  TBenchmarkContext context = StandardContext();
  context.Precise = true;
  // A failed entry's code still lies somewhere: its offsets are written with its null figures.
  for (const bool failed : {false, true}) {
    TBenchmarkResultFields timed = Standard("N", failed, 1, 2, 3);
    // 0xFC0 is 4032, the start of the last 64-byte line in a 4096-byte page. Adding 52 gives
    // offset 52 in the line and 4084 in the page; the leading 0x1000 is one whole page and drops
    // out of both.
    timed.Address = 0x1000 + 0xFC0 + 52;
    const std::vector<TCsvRecord> rows = ReadCsv(CsvHeader(context) + CsvRow(context, timed));
    ASSERT_EQ(rows.size(), 2u);
    // Four uncertainty columns now stand between the total and the addresses, which moves this one
    // from 7 to 11.
    ASSERT_EQ(rows[0][11], "address_mod_64");
    EXPECT_EQ(rows[1][11], "52") << failed;
    EXPECT_EQ(rows[1][12], std::to_string(0xFC0 + 52)) << failed;
  }
}

TEST(RunResults, DatesAreIso8601InUtc) {
  EXPECT_EQ(Iso8601Utc(0), "1970-01-01T00:00:00Z");
  // The same instant as the date in SomeRun.
  EXPECT_EQ(Iso8601Utc(1714559696), "2024-05-01T10:34:56Z");
  // A leap day in a century year: 2000 is divisible by 400, so it has a 29 February.
  EXPECT_EQ(Iso8601Utc(951782400), "2000-02-29T00:00:00Z");
}

}  // namespace
