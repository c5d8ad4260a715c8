#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/RunLog.h"
#include "candidates/SysUtils.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

const std::vector<std::string> kReport = {"StrToInt32_RTL_Pas_1_a\t0\tPassed",
                                          "StrToInt32_GAV_Pas_24_a\t4\tFailed"};

std::string ExpectedSystemLine() {
  return "OS: \"" + OperatingSystemDescription() + "\". CPU :\"" + ProcessorDescription() + " / " +
         ProcessorFeatureText() + "\".";
}

// "[mm/dd/yy hh:mm:ss", the C locale's short date and long time.
bool IsCDateAndTime(const std::string& text) {
  const std::string pattern = "[99/99/99 99:99:99";
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool matches =
        pattern[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == pattern[i];
    if (!matches) return false;
  }
  return true;
}

class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The C locale's formats: month/day/year and hours:minutes:seconds.
    setenv("LC_ALL", "C", 1);
  }
  void TearDown() override { unsetenv("LC_ALL"); }

  std::vector<std::string> LogLines() const { return SplitLines(FileContent(kLog)); }

  // Checks one block of the validation log from `first` on and returns the line after it.
  std::size_t ExpectBlock(const std::vector<std::string>& lines, std::size_t first,
                          const std::vector<std::string>& report) const {
    const std::string& header = lines.at(first);
    EXPECT_TRUE(IsCDateAndTime(header.substr(0, 18))) << header;
    EXPECT_EQ(header.substr(18), "] Running \"test_shell\" validation version " +
                                     ProgramVersionText() +
                                     " with compiler settings: \"R- Q- O+\".");
    EXPECT_EQ(lines.at(first + 1), systemLine_);
    for (std::size_t i = 0; i < report.size(); ++i) EXPECT_EQ(lines.at(first + 2 + i), report[i]);
    EXPECT_EQ(lines.at(first + 2 + report.size()), "");
    return first + 3 + report.size();
  }

  static constexpr const char* kLog = "StrToInt32_Validation_Log.txt";
  TTemporaryDirectory directory_;
  std::vector<std::string> runLogLines_;
  const std::string systemLine_ = ExpectedSystemLine();
};

TEST(TextLines, SplitAtCrLfAndCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"last line without break", {"last line without break"}},
      {"", {}},
      {"\n", {""}},
      {"a\r\n\r\nb\r", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
  EXPECT_EQ(JoinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(RunFileNames, ProgramVersionAndTargetInTheName) {
  EXPECT_EQ(RunFileName(ValidationLogNameFormat),
            "StrToInt32_" + ProgramVersionText() + "_Validation_" + TargetText() + ".txt");
  EXPECT_EQ(RunFileName(BenchmarkLogNameFormat),
            "StrToInt32_" + ProgramVersionText() + "_Benchmark_" + TargetText() + ".txt");
  EXPECT_EQ(RunFileName(ResultsFileNameFormat),
            "StrToInt32_" + ProgramVersionText() + "_Results_" + TargetText() + ".txt");
}

TEST_F(RunLogTest, FirstAppendWritesOneBlockWithCrLfLineEnds) {
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 5u);
  ExpectBlock(lines, 0, kReport);
  EXPECT_EQ(FileContent(kLog), JoinLinesCrLf(lines));
  EXPECT_EQ(runLogLines_, lines);
  // Nothing but the log is left in the directory.
  EXPECT_EQ(directory_.Entries(), std::vector<std::string>{kLog});
}

TEST_F(RunLogTest, SecondAppendKeepsTheFirstBlock) {
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
  const std::string first = FileContent(kLog);
  const std::vector<std::string> secondReport = {"StrToInt32_NEB_PAS_4_a\t8\tPassed"};
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, secondReport);
  const std::string both = FileContent(kLog);
  EXPECT_EQ(both.substr(0, first.size()), first);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(ExpectBlock(lines, ExpectBlock(lines, 0, kReport), secondReport), lines.size());
}

TEST_F(RunLogTest, ExistingLinesOfAnyBreakKeepTheirTextAndEndInCrLf) {
  WriteFile(kLog, "old one\rold two\nold three");
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, {});
  const std::string kept = "old one\r\nold two\r\nold three\r\n";
  EXPECT_EQ(FileContent(kLog).substr(0, kept.size()), kept);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 6u);
  // An empty report gives the header, the system line and the empty line.
  ExpectBlock(lines, 3, {});
}

TEST_F(RunLogTest, BenchmarkHeader) {
  AppendRunLog(runLogLines_, kLog, BenchmarkLogHeader, {});
  EXPECT_NE(LogLines().at(0).find("] Running \"test_shell\" benchmark version "),
            std::string::npos);
}

TEST_F(RunLogTest, AppendKeepsTheLogsPermissions) {
  WriteFile(kLog, "old\r\n");
  chmod(kLog, 0640);
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
  struct stat status {};
  ASSERT_EQ(stat(kLog, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Runs an append that must fail and returns its message.
std::string AppendError(std::vector<std::string>& runLogLines, const std::string& fileName) {
  try {
    AppendRunLog(runLogLines, fileName, ValidationLogHeader, kReport);
  } catch (const Exception& error) {
    return error.Message();
  }
  return "no error";
}

TEST_F(RunLogTest, ALogThatCannotBeWrittenIsLeftAsItWas) {
  WriteFile(kLog, "old\r\n");
  chmod(kLog, 0444);
  EXPECT_EQ(AppendError(runLogLines_, kLog),
            std::string("Cannot create file \"") + kLog + "\". Permission denied");
  EXPECT_EQ(FileContent(kLog), "old\r\n");
  EXPECT_EQ(directory_.Entries(), std::vector<std::string>{kLog});

  EXPECT_EQ(AppendError(runLogLines_, "missing/log.txt"),
            "Cannot create file \"missing/log.txt\". No such file or directory");
}

TEST_F(RunLogTest, ReadOnlyDirectory) {
  if (RunningAsSuperuser()) GTEST_SKIP() << "the superuser may write into any directory";
  WriteFile(kLog, "old\r\n");
  chmod(directory_.Path().c_str(), 0555);
  EXPECT_EQ(AppendError(runLogLines_, kLog),
            std::string("Cannot create file \"") + kLog + "\". Permission denied");
  chmod(directory_.Path().c_str(), 0755);
  EXPECT_EQ(FileContent(kLog), "old\r\n");
}

TEST_F(RunLogTest, UnreadableLog) {
  if (RunningAsSuperuser()) GTEST_SKIP() << "the superuser may read any file";
  WriteFile(kLog, "old\r\n");
  chmod(kLog, 0200);
  EXPECT_EQ(AppendError(runLogLines_, kLog),
            std::string("Cannot open file \"") + kLog + "\". Permission denied");
}

TEST_F(RunLogTest, SavedReportIsPlainLinesReplacingTheFile) {
  WriteFile("results.txt", "something longer that was there before\r\n");
  SaveReportLines("results.txt", kReport);
  EXPECT_EQ(FileContent("results.txt"), JoinLinesCrLf(kReport));
}

}  // namespace
