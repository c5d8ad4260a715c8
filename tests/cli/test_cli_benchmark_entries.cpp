// The benchmark command's side of the engine's entry point: this program defines BenchmarkEntries
// itself (the linker then takes no engine from the library), records what the command asked for
// and answers with scripted results, so that both modes' output is checked without timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "registry/FunctionRegistry.h"
#include "results/JsonReader.h"
#include "startup/ProgramStartup.h"
#include "tests/cli/CapturedRun.h"
#include "tests/results/CsvReader.h"

namespace {

// Holds copies of the names and settings rather than the span and reference BenchmarkEntries
// receives, so a test can still inspect them after RunCli has returned.
struct TEngineCall {
  std::vector<std::string> Names;
  TBenchmarkSettings Settings;
  // Set when the stop flag is seen before an entry starts. A stop raised while the last entry is
  // being reported leaves it false, since the loop has no further entry to check before.
  bool StoppedBeforeTheEnd = false;
};

// Filled in this process's memory alone: it stays empty after a usage error that ends the command
// before the engine, and when the engine runs in a child process.
std::optional<TEngineCall> lastCall;
// Entry i gets scriptedResults[i % size], its Line and RelativeLine given the entry's name.
std::vector<TBenchmarkResult> scriptedResults;
TNoiseVerdict scriptedNoise;
// BenchmarkEntries takes just Rounds, End and EndText from here; results and noise come from the
// two variables above.
TBenchmarkRunResult scriptedEnd;

// Replaces everything before the first tab, so "N\t4\t84" becomes "StrToInt32_RTL_Pas_1_a\t4\t84".
// An empty line stays empty, which keeps a result without relative figures without a relative
// line. A line with text must contain a tab, because substr throws when find returns npos.
std::string WithName(const std::string& line, const std::string& name) {
  return line.empty() ? line : name + line.substr(line.find('\t'));
}

}  // namespace

// Plays the engine's part: for each entry it checks the stop flag, announces progress, and hands
// the scripted result to both the returned run and the listener. It lies outside the unnamed
// namespace because it needs external linkage for the command's call to reach it.
TBenchmarkRunResult BenchmarkEntries(std::span<const TFunctionEntry> entries,
                                     const TBenchmarkSettings& settings,
                                     TBenchmarkListener& listener, const std::atomic<bool>* stop) {
  TEngineCall call;
  for (const TFunctionEntry& entry : entries) call.Names.push_back(entry.Name);
  call.Settings = settings;
  TBenchmarkRunResult run;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The flag may be null, meaning that the run cannot be stopped. It is read between entries, so
    // an entry once begun is always reported to the listener in full.
    if (stop != nullptr && stop->load()) {
      call.StoppedBeforeTheEnd = run.Stopped = true;
      break;
    }
    TBenchmarkProgress progress;
    progress.Entry = i;
    progress.EntryCount = entries.size();
    listener.Progress(progress);
    // A copy, because the name is written into it and the script may serve several entries or
    // runs. With two scripted results, entries 0, 1 and 2 get results 0, 1 and 0. The script must
    // not be empty, or the remainder would divide by zero.
    TBenchmarkResult result = scriptedResults[i % scriptedResults.size()];
    result.Line = WithName(result.Line, entries[i].Name);
    result.RelativeLine = WithName(result.RelativeLine, entries[i].Name);
    run.Results.push_back(result);
    listener.EntryBenchmarked(i, result);
  }
  run.Noise = scriptedNoise;
  run.Rounds = scriptedEnd.Rounds;
  run.End = scriptedEnd.End;
  run.EndText = scriptedEnd.EndText;
  // Stored after the loop, whether it finished or was stopped, so that the recorded call includes
  // StoppedBeforeTheEnd.
  lastCall = call;
  return run;
}

namespace {

// Both names must be registered, since the command refuses unknown candidates. The JSON test also
// compares this entry's address with that of ReferenceStrToInt32, so it has to be the name that
// function is registered under.
const std::string kFirst = "StrToInt32_RTL_Pas_1_a";
const std::string kSecond = "StrToInt32_GAV_Pas_24_a";

// getline drops the LF and yields no extra empty line after a final one, so the size of the result
// is the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A result of the specified mode: no uncertainties, and a total that is the sum of the three
// parts, so 84, 106 and 121 give 311. The name "N" is a placeholder that WithName replaces. The
// digit appears both in the field and in the line, and the two must agree.
TBenchmarkResult Specified(double s1, double s2, double s3) {
  TBenchmarkResult result;
  result.Benchmarked = true;
  result.PlacementDigit = '4';
  result.Figures = {{{s1, 0}, {s2, 0}, {s3, 0}, {s1 + s2 + s3, 0}}};
  result.Line = FormatBenchmarkLine("N", '4', s1, s2, s3);
  return result;
}

// Leaves Benchmarked and the figures at their defaults. The failure line shows neither the digit
// nor the reason; JSON output shows both, and the reason also goes to standard error.
TBenchmarkResult Failed(const std::string& reason) {
  TBenchmarkResult result;
  result.PlacementDigit = '8';
  result.FailureReason = reason;
  result.Line = FormatBenchmarkFailureLine("N");
  return result;
}

// A precise result as the engine gives it: figures unrounded, the lines with one decimal.
TBenchmarkResult Precise(bool relative) {
  TBenchmarkResult result;
  result.Benchmarked = true;
  result.PlacementDigit = 'C';
  // The last figure is the total, 53.94 + 94.05 + 99.5 = 247.49. The second decimals make rounding
  // visible: a test expecting 53.9 or 247.5 would notice unrounded figures in the output.
  result.Figures = {{{53.94, 0.26}, {94.05, 0.41}, {99.5, 0.3}, {247.49, 0.64}}};
  const auto line = [](const std::array<TMeasuredFigure, 4>& f) {
    return FormatPreciseBenchmarkLine("N", 'C', f[0], f[1], f[2], f[3], '.');
  };
  result.Line = line(result.Figures);
  // Without this part Relative stays unset and RelativeLine empty, as when the reference's figures
  // are not available.
  if (relative) {
    result.Relative = {{{63.46, 0.52}, {84.72, 0.4}, {81.97, 0.33}, {77.02, 0.35}}};
    result.RelativeLine = line(*result.Relative);
  }
  return result;
}

// The percentage and the text are given separately, so a test can tell a figure the command
// rounded itself (1.74 to 1.7) from the wording it merely passes on.
TNoiseVerdict Noise(TNoiseLevel level, double percent, const std::string& text) {
  TNoiseVerdict verdict;
  verdict.Level = level;
  verdict.Percent = percent;
  verdict.Text = text;
  return verdict;
}

const std::string kNoisy =
    "Machine noise 1.7 %: noisy, spreads up to 3 % (yellow) may come from "
    "the machine alone";
const std::string kReason = "r14 not preserved on SubBench2 string 17 '-109440697'";

// The scripted variables are shared by the whole program, so SetUp puts them back before each
// test; a test changes just what it needs and leaves nothing behind for the next.
class CliBenchmarkEntries : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite, so the modules are initialised
  // before any RunCommand.
  static void SetUpTestSuite() { InitialiseModules(); }
  void SetUp() override {
    // Clearing the record lets a test conclude from an empty lastCall that its own command never
    // reached the engine in this process.
    lastCall.reset();
    scriptedResults = {Specified(84, 106, 121)};
    scriptedNoise = Noise(TNoiseLevel::Noisy, 1.74, kNoisy);
    scriptedEnd = {};
  }
};

// Each row lists options and the settings they must produce. Together the rows cover a timeout
// given as a separate argument and after "=", and --relative placed before the --precise it
// depends on.
TEST_F(CliBenchmarkEntries, TheOptionsBecomeTheEngineSettings) {
  const struct {
    std::vector<std::string> options;
    TBenchmarkMode mode;
    bool relative;
    double timeout;
  } cases[] = {
      {{}, TBenchmarkMode::Specified, false, 10.0},
      {{"--precise"}, TBenchmarkMode::Precise, false, 10.0},
      {{"--relative", "--precise"}, TBenchmarkMode::Precise, true, 10.0},
      {{"--call-timeout", "0.5"}, TBenchmarkMode::Specified, false, 0.5},
      {{"--call-timeout=0", "--precise"}, TBenchmarkMode::Precise, false, 0.0},
      {{"--shuffled"}, TBenchmarkMode::Unpredictable, false, 10.0},
  };
  for (const auto& c : cases) {
    // In-process, because a call made in a child process would leave lastCall empty here.
    std::vector<std::string> args = {"benchmark", "--in-process"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kFirst);
    const TCommandRun run = RunCommand(args);
    // ASSERT rather than EXPECT: after a failed run there may be no recorded call to dereference
    // below.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(lastCall.has_value());
    const TBenchmarkSettings& settings = lastCall->Settings;
    EXPECT_EQ(settings.Mode, c.mode);
    EXPECT_EQ(settings.Relative, c.relative);
    // Exact comparison of doubles works here because 10, 0.5 and 0 are all represented exactly.
    EXPECT_EQ(settings.CheckCalls.TimeoutSeconds, c.timeout);
    // The check before timing is always on, the timed loops keep the engine's limit.
    EXPECT_TRUE(settings.CheckBeforeTiming);
    // Compared with freshly constructed settings instead of a number, so the test follows the
    // engine's default if that changes.
    EXPECT_EQ(settings.TimedLoopLimitSeconds, TBenchmarkSettings{}.TimedLoopLimitSeconds);
    EXPECT_EQ(settings.DecimalSeparator, '.');
  }
}

// --baseline and --until each turn the relative figures on by themselves, while --max-time does
// not. Where no baseline is named, kFirst is expected.
TEST_F(CliBenchmarkEntries, ABaselineAnIntervalWidthAndATimeLimitBecomeTheEngineSettings) {
  const struct {
    std::vector<std::string> options;
    bool relative;
    std::string baseline;
    double until;
    double maxSeconds;
  } cases[] = {
      {{"--relative"}, true, kFirst, 0, 0},
      {{"--baseline", kSecond}, true, kSecond, 0, 0},
      {{"--until=0.5"}, true, kFirst, 0.5, 0},
      {{"--max-time", "20"}, false, kFirst, 0, 20},
      {{"--until", "1", "--max-time", "7.5", "--baseline", kSecond}, true, kSecond, 1, 7.5},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"benchmark", "--in-process", "--precise"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kFirst);
    const TCommandRun run = RunCommand(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TBenchmarkSettings& settings = lastCall->Settings;
    EXPECT_EQ(settings.Relative, c.relative);
    EXPECT_EQ(settings.Baseline.Name, c.baseline);
    // The baseline must arrive with its function as well as its name. This holds even when kSecond
    // is the baseline and kFirst is the one entry to be run, and in the --max-time row without
    // relative figures.
    EXPECT_NE(settings.Baseline.Func, nullptr);
    EXPECT_EQ(settings.UntilPercent, c.until);
    EXPECT_EQ(settings.MaxSeconds, c.maxSeconds);
  }
  // Command lines that must end with exit code 2: options that need --precise given without it, an
  // interval width of 0, which lies just outside the allowed range, and an unregistered baseline.
  const struct {
    std::vector<std::string> options;
    std::string message;
  } errors[] = {
      {{"--baseline", kSecond}, "--baseline needs --precise"},
      {{"--until", "1"}, "--until needs --precise"},
      {{"--max-time", "1"}, "--max-time needs --precise"},
      {{"--precise", "--until", "0"}, "--until needs a percentage above 0"},
      {{"--precise", "--baseline", "StrToInt32_NO_Pas_1_a"},
       "unknown candidate 'StrToInt32_NO_Pas_1_a'"},
  };
  for (const auto& e : errors) {
    std::vector<std::string> args = {"benchmark", "--in-process"};
    args.insert(args.end(), e.options.begin(), e.options.end());
    args.push_back(kFirst);
    const TCommandRun run = RunCommand(args);
    EXPECT_EQ(run.exitCode, 2);
    // The LF is part of the expected prefix, so the whole first line must match; what follows it
    // is left open.
    EXPECT_TRUE(run.err.starts_with("strtoint32-cli: benchmark: " + e.message + "\n")) << run.err;
  }
}

// A relative line ends with the verdict on the total, in the words of a comparison of runs; what
// ended a run until an interval width goes to standard error, and the data carry both.
TEST_F(CliBenchmarkEntries, RelativeLinesEndWithTheVerdictOnTheTotal) {
  // Three results for the three kinds of verdict. The lines built by Precise(true) are the same
  // for all, so the verdict at the end is what tells them apart.
  TBenchmarkResult faster = Precise(true);
  faster.Ratios = {
      {{0.6346, 0.63, 0.64}, {0.8472, 0.84, 0.85}, {0.8197, 0.81, 0.83}, {0.7702, 0.76, 0.78}}};
  TBenchmarkResult same = Precise(true);
  // Stands for a ratio without an interval. The third part of the second result gets it for both
  // bounds, and its verdict must then be "unknown", although the ratio itself is 1.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The interval of the total, 0.996 to 1.004, contains 1, so no difference is claimed; its bounds
  // lie 0.4 % from 1, which is the figure in the expected text.
  same.Ratios = {{{1, 0.99, 1.01}, {1, 0.99, 1.01}, {1, none, none}, {1.001, 0.996, 1.004}}};
  TBenchmarkResult baseline = Precise(true);
  // The baseline has no ratios in the script; its verdict comes from this flag.
  baseline.IsBaseline = true;
  // As many results as entries, in the same order, so the one marked as baseline falls to the
  // entry named by --baseline.
  scriptedResults = {faster, same, baseline};
  scriptedEnd.Rounds = 23;
  scriptedEnd.End = TRunEnd::Until;
  scriptedEnd.EndText = "every interval within 0.5 % after 23 rounds";
  const std::string third = "StrToInt32_NEB_IA32_7_a";
  TCommandRun run = RunCommand({"benchmark", "--in-process", "--precise", "--until", "0.5",
                                "--baseline", third, kFirst, kSecond, third});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  // The ratio 0.7702 is 23.0 % below 1. The bounds change places when turned into a gain: 0.78
  // gives the lower 22.0 % and 0.76 the upper 24.0 %.
  EXPECT_TRUE(lines[0].ends_with("\t77.0\tfaster by 23.0 % (22.0 to 24.0 %)")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("\t77.0\tno difference beyond 0.4 %")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("\t77.0\tthe baseline")) << lines[2];
  // The noise verdict comes first and the reason for the end after it.
  EXPECT_TRUE(run.err.ends_with("strtoint32-cli: " + kNoisy +
                                "\nstrtoint32-cli: every interval within 0.5 % after 23 rounds\n"))
      << run.err;

  run = RunCommand({"benchmark", "--in-process", "--precise", "--until", "0.5", "--baseline", third,
                    "--format", "json", kFirst, kSecond, third});
  const TJson document = TJsonReader::Read(run.out);
  // The reader returns strings of code points, so plain strings are converted before they are
  // compared.
  EXPECT_EQ(document["context"]["baseline"].String(), Latin1CodePoints(third));
  EXPECT_EQ(document["context"]["rounds"].Number(), 23);
  EXPECT_EQ(document["context"]["ended_by"].String(), U"until");
  const TJsonArray& results = document["results"].Array();
  ASSERT_EQ(results.size(), 3u);
  // The ratio keeps its four decimals in the data, unlike the measured figures, which are rounded
  // as in the lines. Keys without a subbench prefix refer to the total.
  EXPECT_EQ(results[0]["ratio"].Number(), 0.7702);
  EXPECT_EQ(results[0]["ratio_low"].Number(), 0.76);
  EXPECT_EQ(results[0]["verdict"].String(), U"faster");
  EXPECT_EQ(results[0]["subbench2_ratio_high"].Number(), 0.85);
  EXPECT_EQ(results[1]["verdict"].String(), U"no_difference");
  EXPECT_EQ(results[1]["subbench3_verdict"].String(), U"unknown");
  EXPECT_EQ(results[2]["verdict"].String(), U"baseline");
}

TEST_F(CliBenchmarkEntries, RelativeFiguresWithoutThePreciseModeAreAUsageError) {
  const TCommandRun run = RunCommand({"benchmark", "--in-process", "--relative", kFirst});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "strtoint32-cli: benchmark: --relative needs --precise\n"
            "Try 'strtoint32-cli benchmark --help'.\n");
  // Run in-process, so an engine call would have been recorded: the usage error comes before any
  // entry is started.
  EXPECT_FALSE(lastCall.has_value());
}

TEST_F(CliBenchmarkEntries, ShuffledInputIsItsOwnModeAndNotThePreciseOne) {
  TCommandRun run = RunCommand({"benchmark", "--shuffled", "--precise", kFirst});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "strtoint32-cli: benchmark: --shuffled and --precise cannot be combined\n"
            "Try 'strtoint32-cli benchmark --help'.\n");
  EXPECT_FALSE(lastCall.has_value());
  run = RunCommand({"benchmark", "--shuffled", "--format=json", kFirst});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The data name the mode after TBenchmarkMode::Unpredictable, not after the option --shuffled.
  EXPECT_EQ(TJsonReader::Read(run.out)["context"]["mode"].String(), U"unpredictable");
}

// A note is not a failure: the exit code stays 0 and the figures are kept. Without --in-process
// the result comes from a child process, so the note must survive that passage too.
TEST_F(CliBenchmarkEntries, AnEntryStillLearningWhenItsWarmUpEndedIsToldAndKeptInTheResults) {
  TBenchmarkResult learning = Precise(false);
  learning.Note = "still learning SubBench3 after 4500 passes in 2 of 6 visits";
  scriptedResults = {learning};
  const TCommandRun run = RunCommand({"benchmark", "--precise", "--format=json", kFirst});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "strtoint32-cli: " + kFirst + ": " + learning.Note +
                         "\nstrtoint32-cli: " + kNoisy + "\n");
  const TJson document = TJsonReader::Read(run.out);
  // The same field that holds the reason of a failed entry.
  EXPECT_EQ(document["results"].Array().at(0)["detail"].String(), Latin1CodePoints(learning.Note));
}

TEST_F(CliBenchmarkEntries, TheLinesGoToStandardOutputTheReasonsAndTheNoiseToStandardError) {
  scriptedResults = {Specified(84, 106, 121), Failed(kReason)};
  const TCommandRun run = RunCommand({"benchmark", "--in-process", kFirst, kSecond});
  // One failed entry is enough for exit code 1, even though the other was measured.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            kFirst + "\t4\t84\t106\t121\t311\n" + kSecond + "\tFailed\t9999\t9999\t9999\t9999\n");
  EXPECT_EQ(run.err, "strtoint32-cli: " + kSecond + " failed the benchmark (" + kReason +
                         ")\nstrtoint32-cli: " + kNoisy + "\n");

  // Now both entries get the one successful result, which shows that the code 1 above came from
  // the failure.
  scriptedResults = {Specified(84, 106, 121)};
  EXPECT_EQ(RunCommand({"benchmark", "--in-process", kFirst, kSecond}).exitCode, 0);
}

TEST_F(CliBenchmarkEntries, PreciseLinesCarryTheirUncertaintyAndTheRelativeFiguresAfterThem) {
  scriptedResults = {Precise(true), Failed(kReason)};
  const TCommandRun run =
      RunCommand({"benchmark", "--in-process", "--precise", "--relative", kFirst, kSecond});
  EXPECT_EQ(run.exitCode, 1);
  // The total's uncertainty stands before the total itself. The relative columns follow in the
  // same order, and a failed entry has none. The relative uncertainty 0.35 prints as 0.3 because
  // the nearest double lies slightly below it.
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{kFirst + "\tC\t53.9+-0.3\t94.0+-0.4\t99.5+-0.3\t+-0.6\t247.5"
                                               "\t63.5+-0.5\t84.7+-0.4\t82.0+-0.3\t+-0.3\t77.0",
                                      kSecond + "\tFailed\t9999\t9999\t9999\t9999"}));
  // Without the reference's figures the line is the measured one alone.
  scriptedResults = {Precise(false)};
  EXPECT_EQ(RunCommand({"benchmark", "--in-process", "--precise", "--relative", kFirst}).out,
            kFirst + "\tC\t53.9+-0.3\t94.0+-0.4\t99.5+-0.3\t+-0.6\t247.5\n");
}

TEST_F(CliBenchmarkEntries, JsonHoldsTheModeTheNoiseAndTheFiguresAsShown) {
  scriptedResults = {Precise(true), Failed(kReason)};
  const TCommandRun run = RunCommand(
      {"benchmark", "--in-process", "--precise", "--relative", "--format=json", kFirst, kSecond});
  EXPECT_EQ(run.exitCode, 1);
  const TJson document = TJsonReader::Read(run.out);
  const TJson& context = document["context"];
  EXPECT_EQ(context["mode"].String(), U"precise");
  EXPECT_TRUE(context["relative"].Bool());
  EXPECT_EQ(context["noise_level"].String(), U"noisy");
  EXPECT_EQ(context["noise_percent"].Number(), 1.7);
  EXPECT_EQ(context["noise_text"].String(), Latin1CodePoints(kNoisy));
  const TJsonArray& results = document["results"].Array();
  ASSERT_EQ(results.size(), 2u);
  const TJson& measured = results[0];
  EXPECT_EQ(measured["name"].String(), Latin1CodePoints(kFirst));
  EXPECT_EQ(measured["placement"].String(), U"C");
  EXPECT_FALSE(measured["failed"].Bool());
  EXPECT_EQ(measured["subbench1"].Number(), 53.9);
  EXPECT_EQ(measured["subbench1_uncertainty"].Number(), 0.3);
  // 94.05 is shown as 94.0, the double nearest to it lying below.
  EXPECT_EQ(measured["subbench2"].Number(), 94.0);
  EXPECT_EQ(measured["total"].Number(), 247.5);
  EXPECT_EQ(measured["total_uncertainty"].Number(), 0.6);
  EXPECT_EQ(measured["subbench1_relative"].Number(), 63.5);
  EXPECT_EQ(measured["subbench3_relative_uncertainty"].Number(), 0.3);
  EXPECT_EQ(measured["total_relative"].Number(), 77.0);
  EXPECT_TRUE(measured["detail"].IsNull());
  // Where the entry's code lies, from its registered address.
  const TStrToInt32Function reference = ReferenceStrToInt32;
  // The expected values are computed from the address in this process, since where the code is
  // loaded can vary between builds and runs.
  const auto address = reinterpret_cast<std::uintptr_t>(reference);
  EXPECT_EQ(measured["address_mod_64"].Number(), static_cast<double>(address % 64));
  EXPECT_EQ(measured["address_mod_4096"].Number(), static_cast<double>(address % 4096));
  const TJson& failed = results[1];
  EXPECT_TRUE(failed["failed"].Bool());
  EXPECT_EQ(failed["placement"].String(), U"8");
  // The address is known without a measurement, so a failed entry keeps it, while its figures are
  // null rather than zero or 9999.
  EXPECT_FALSE(failed["address_mod_4096"].IsNull());
  EXPECT_TRUE(failed["subbench1_uncertainty"].IsNull());
  EXPECT_TRUE(failed["total_relative"].IsNull());
  EXPECT_EQ(failed["detail"].String(), Latin1CodePoints(kReason));
  // The noise goes to standard error in every format.
  EXPECT_TRUE(run.err.ends_with("strtoint32-cli: " + kNoisy + "\n")) << run.err;
}

TEST_F(CliBenchmarkEntries, CsvHasOneHeaderAndTheNoiseInEveryRow) {
  scriptedResults = {Specified(84, 106, 121), Failed(kReason)};
  scriptedNoise = Noise(TNoiseLevel::VeryNoisy, 4.06, "Machine noise 4.1 %: too noisy");
  const TCommandRun run =
      RunCommand({"benchmark", "--in-process", "--format", "csv", kFirst, kSecond});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<TCsvRecord> records = ReadCsv(run.out);
  ASSERT_EQ(records.size(), 3u);
  const TCsvRecord& header = records[0];
  // An absent column gives header.size(), so the same lookup serves to check presence (below the
  // size) and absence (equal to it). The result must not be used as an index in the latter case.
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  ASSERT_LT(column("noise_text"), header.size());
  EXPECT_EQ(column("subbench1_uncertainty"), header.size());
  for (std::size_t row = 1; row < records.size(); ++row) {
    // ASSERT, because the checks below index the row with positions taken from the header.
    ASSERT_EQ(records[row].size(), header.size());
    EXPECT_EQ(records[row][column("mode")], "standard");
    EXPECT_EQ(records[row][column("relative")], "false");
    EXPECT_EQ(records[row][column("noise_level")], "very_noisy");
    EXPECT_EQ(records[row][column("noise_percent")], "4.1");
    EXPECT_EQ(records[row][column("noise_text")], "Machine noise 4.1 %: too noisy");
  }
  EXPECT_EQ(records[1][column("total")], "311");
  // A failed entry leaves its total empty here; the 9999 of the text lines does not get into the
  // data.
  EXPECT_EQ(records[2][column("total")], "");
  EXPECT_EQ(records[2][column("detail")], kReason);

  // The script still holds the result without relative figures, yet the relative columns must be
  // there: the options decide the header, and the row is filled up to the same width.
  const TCommandRun precise = RunCommand(
      {"benchmark", "--in-process", "--precise", "--relative", "--format", "csv", kFirst});
  const std::vector<TCsvRecord> preciseRecords = ReadCsv(precise.out);
  ASSERT_EQ(preciseRecords.size(), 2u);
  EXPECT_EQ(preciseRecords[0].size(), preciseRecords[1].size());
  EXPECT_NE(
      std::find(preciseRecords[0].begin(), preciseRecords[0].end(), "total_relative_uncertainty"),
      preciseRecords[0].end());
}

// By default the engine runs in a supervised child process: the same lines and reasons. The
// specified mode runs each entry on its own (each gets the first scripted result), its noise
// verdict from the calibration figures of the entries' runs (none here); the precise mode's
// comes from the child's run.
TEST_F(CliBenchmarkEntries, InAChildProcessTheOutputIsTheSame) {
  // A single result keeps the two ways comparable. With two, the in-process run would give kSecond
  // the second one, while a run of its own would give it the first.
  scriptedResults = {Failed(kReason)};
  const TCommandRun inProcess = RunCommand({"benchmark", "--in-process", kFirst, kSecond});
  lastCall.reset();
  const TCommandRun inAChild = RunCommand({"benchmark", kFirst, kSecond});
  // The child records the call in its own memory, so an empty lastCall here shows that the engine
  // did not run in this process.
  EXPECT_FALSE(lastCall.has_value());
  EXPECT_EQ(inAChild.exitCode, inProcess.exitCode);
  EXPECT_EQ(inAChild.out, inProcess.out);
  EXPECT_EQ(inAChild.err, "strtoint32-cli: " + kFirst + " failed the benchmark (" + kReason +
                              ")\nstrtoint32-cli: " + kSecond + " failed the benchmark (" +
                              kReason + ")\nstrtoint32-cli: Machine noise not measured\n");

  // The precise mode passes both entries to one run, so different results can be scripted and even
  // standard error must match.
  scriptedResults = {Precise(true), Failed(kReason)};
  const TCommandRun preciseInProcess =
      RunCommand({"benchmark", "--in-process", "--precise", "--relative", kFirst, kSecond});
  const TCommandRun preciseInAChild =
      RunCommand({"benchmark", "--precise", "--relative", kFirst, kSecond});
  EXPECT_EQ(preciseInAChild.exitCode, preciseInProcess.exitCode);
  EXPECT_EQ(preciseInAChild.out, preciseInProcess.out);
  EXPECT_EQ(preciseInAChild.err, preciseInProcess.err);
}

// Two entries are needed: the write for the first fails, the command raises the stop flag, and the
// loop sees it before the second. This also requires the failure to surface while the first entry
// is reported, not when a buffer is flushed at the end.
TEST_F(CliBenchmarkEntries, AFailedWriteStopsTheEngine) {
  const TCommandRun run = RunCommandIntoFullDevice({"benchmark", "--in-process", kFirst, kSecond});
  EXPECT_EQ(run.exitCode, 3);
  ASSERT_TRUE(lastCall.has_value());
  EXPECT_TRUE(lastCall->StoppedBeforeTheEnd);
  // The whole of standard error: after a failed write not even the scripted noise verdict is
  // printed.
  EXPECT_EQ(run.err, "strtoint32-cli: cannot write to standard output: No space left on device\n");
}

}  // namespace
