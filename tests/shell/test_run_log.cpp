#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "results/RunLog.h"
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

ino_t FileInode(const std::string& fileName) {
  struct stat status {};
  EXPECT_EQ(stat(fileName.c_str(), &status), 0) << fileName;
  return status.st_ino;
}

TEST_F(RunLogTest, SecondAppendKeepsTheFirstBlock) {
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
  const std::string first = FileContent(kLog);
  const ino_t firstFile = FileInode(kLog);
  const std::vector<std::string> secondReport = {"StrToInt32_NEB_PAS_4_a\t8\tPassed"};
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, secondReport);
  const std::string both = FileContent(kLog);
  EXPECT_EQ(both.substr(0, first.size()), first);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(ExpectBlock(lines, ExpectBlock(lines, 0, kReport), secondReport), lines.size());
  // In a writable directory the log is replaced whole, never rewritten where it is.
  EXPECT_NE(FileInode(kLog), firstFile);
}

// Appending never rewrites what the log held: its bytes stay as they were, whatever their line
// breaks; a last line without a break gets CR LF before the new block.
TEST_F(RunLogTest, AppendingKeepsTheOldContentByteForByte) {
  struct Case {
    std::string Old;
    std::string Kept;
    std::size_t Lines;
  };
  const Case cases[] = {
      {"old one\rold two\nold three", "old one\rold two\nold three\r\n", 3},
      {"lf one\nlf two\n", "lf one\nlf two\n", 2},
      {"cr\r", "cr\r", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    WriteFile(kLog, c.Old);
    AppendRunLog(runLogLines_, kLog, ValidationLogHeader, {});
    const std::string content = FileContent(kLog);
    EXPECT_EQ(content.substr(0, c.Kept.size()), c.Kept);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), c.Lines + 3) << c.Old;
    // An empty report gives the header, the system line and the empty line, each ending in CR LF.
    ExpectBlock(lines, c.Lines, {});
    EXPECT_EQ(content.substr(c.Kept.size()), JoinLinesCrLf({lines.begin() + c.Lines, lines.end()}));
    EXPECT_EQ(runLogLines_, lines);
  }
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

// A folder the user may not write to does not make a writable log read-only: it is rewritten in
// place. New files and read-only files stay refused.
TEST_F(RunLogTest, AnUnwritableDirectoryKeepsAWritableLogWritable) {
  WriteFile(kLog, "old\r\n");
  WriteFile("readonly.txt", "kept\r\n");
  chmod("readonly.txt", 0444);
  const ino_t log = FileInode(kLog);
  const TUnwritableDirectoryScope unwritable(directory_.Path());
  if (!unwritable.Refusing()) GTEST_SKIP() << "the file system cannot make the folder immutable";
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "old");
  ExpectBlock(lines, 1, kReport);
  EXPECT_EQ(FileInode(kLog), log);

  EXPECT_EQ(AppendError(runLogLines_, "new.txt"),
            std::string("Cannot create file \"new.txt\". ") + unwritable.Reason());
  EXPECT_EQ(AppendError(runLogLines_, "readonly.txt"),
            "Cannot create file \"readonly.txt\". Permission denied");
  EXPECT_EQ(FileContent("readonly.txt"), "kept\r\n");
  EXPECT_EQ(directory_.Entries(), (std::vector<std::string>{kLog, "readonly.txt"}));
}

// A socket cannot be opened, not even by the superuser; a FIFO is no log, and reading one must not
// wait for a writer.
TEST_F(RunLogTest, ALogThatCannotBeReadIsLeftAsItWas) {
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket.txt");
  ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(AppendError(runLogLines_, "socket.txt"),
            "Cannot open file \"socket.txt\". No such device or address");
  close(server);

  ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
  EXPECT_EQ(AppendError(runLogLines_, "fifo.txt"),
            "Cannot open file \"fifo.txt\". Not a regular file");
  struct stat status {};
  ASSERT_EQ(lstat("fifo.txt", &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));

  if (RunningAsSuperuser()) return;
  WriteFile(kLog, "old\r\n");
  chmod(kLog, 0200);
  EXPECT_EQ(AppendError(runLogLines_, kLog),
            std::string("Cannot open file \"") + kLog + "\". Permission denied");
  chmod(kLog, 0600);
  EXPECT_EQ(FileContent(kLog), "old\r\n");
}

// Runs ReplaceFileContent in a child process that dies by SIGKILL between the creation of its
// temporary file and the rename: its file size limit stops it midway through the temporary file,
// and it kills itself there. Returns the child's process id.
pid_t KilledReplacement(const std::string& fileName, const std::string& content) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, [](int) { raise(SIGKILL); });
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    ReplaceFileContent(fileName, content, 0644);
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  return child;
}

TEST_F(RunLogTest, AKilledWriteLeavesTheOldContentAndNothingThatOutlivesTheNextWrite) {
  WriteFile(kLog, "old\r\n");
  const std::string content(1 << 20, 'x');
  const pid_t killed = KilledReplacement(kLog, content);
  EXPECT_EQ(FileContent(kLog), "old\r\n");
  KilledReplacement("new.txt", content);
  EXPECT_FALSE(FileExists("new.txt"));

  // What a kill between naming the temporary file and the rename leaves, beside the temporary file
  // of a writer still at work and files that are none of the log's.
  const std::string temporaryOf = std::string(kLog) + ".";
  WriteFile(temporaryOf + std::to_string(killed) + ".3.tmp", "partial");
  const std::string working = temporaryOf + std::to_string(getppid()) + ".3.tmp";
  WriteFile(working, "in progress");
  const std::vector<std::string> others = {"other.txt." + std::to_string(killed) + ".0.tmp",
                                           temporaryOf + "notes.tmp"};
  for (const std::string& other : others) WriteFile(other, "");

  ASSERT_EQ(ReplaceFileContent(kLog, "new\r\n", 0644), 0);
  EXPECT_EQ(FileContent(kLog), "new\r\n");
  ASSERT_EQ(ReplaceFileContent("new.txt", "new\r\n", 0644), 0);
  std::vector<std::string> expected = {kLog, "new.txt", working, others[0], others[1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(directory_.Entries(), expected);
}

TEST_F(RunLogTest, SavedReportIsPlainLinesReplacingTheFile) {
  WriteFile("results.txt", "something longer that was there before\r\n");
  SaveReportLines("results.txt", kReport);
  EXPECT_EQ(FileContent("results.txt"), JoinLinesCrLf(kReport));
}

// Only a regular file is replaced; a device or a FIFO that a name leads to stays what it is.
TEST_F(RunLogTest, AFileThatIsNotRegularIsNotReplaced) {
  ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
  ASSERT_EQ(symlink("fifo.txt", "link.txt"), 0);
  for (const char* name : {"fifo.txt", "link.txt"}) {
    try {
      SaveReportLines(name, kReport);
      ADD_FAILURE() << name << ": no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(),
                std::string("Cannot create file \"") + name + "\". Not a regular file");
    }
  }
  struct stat status {};
  ASSERT_EQ(lstat("fifo.txt", &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(directory_.Entries(), (std::vector<std::string>{"fifo.txt", "link.txt"}));
}

// A link to a regular file is followed: the file it leads to takes the new content and the link
// stays. A link that leads nowhere is refused, and nothing is created in its place or where it
// points.
TEST_F(RunLogTest, ALinkToAFileIsFollowedAndALinkToNothingIsRefused) {
  ASSERT_EQ(mkdir("logs", 0755), 0);
  WriteFile("logs/target.txt", "old\n");
  ASSERT_EQ(symlink("logs/target.txt", kLog), 0);
  AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
  const std::string appended = FileContent("logs/target.txt");
  EXPECT_EQ(appended.substr(0, 4), "old\n");
  const std::vector<std::string> lines = SplitLines(appended);
  ASSERT_EQ(lines.size(), 6u);
  ExpectBlock(lines, 1, kReport);
  struct stat status {};
  ASSERT_EQ(lstat(kLog, &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  ASSERT_EQ(symlink("loop.txt", "loop.txt"), 0);
  const char* const nowhere[] = {"missing.txt", "loop.txt", "logs/target.txt/log.txt",
                                 "missing/log.txt"};
  for (const char* target : nowhere) {
    ASSERT_EQ(unlink(kLog), 0);
    ASSERT_EQ(symlink(target, kLog), 0);
    for (const bool append : {true, false}) {
      try {
        if (append) {
          AppendRunLog(runLogLines_, kLog, ValidationLogHeader, kReport);
        } else {
          SaveReportLines(kLog, kReport);
        }
        ADD_FAILURE() << target << ": no error";
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
                  std::string("Cannot create file \"") + kLog + "\". Not a regular file")
            << target;
      }
    }
    std::string content;
    EXPECT_EQ(ReadFileContent(kLog, content), ENotRegularFile) << target;
    ASSERT_EQ(lstat(kLog, &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << target;
  }
  EXPECT_EQ(directory_.Entries(), (std::vector<std::string>{kLog, "logs", "loop.txt"}));
  EXPECT_EQ(FileContent("logs/target.txt"), appended);
}

// Save proposes the first folder the user can write to: not a read-only one, a missing one or a
// file.
TEST_F(RunLogTest, TheProposedFolderIsTheFirstWritableOne) {
  for (const char* name : {"locked", "writable"}) ASSERT_EQ(mkdir(name, 0755), 0);
  WriteFile("plain", "");
  const std::string locked = directory_.File("locked");
  const std::string writable = directory_.File("writable");
  const TUnwritableDirectoryScope unwritable(locked);
  if (!unwritable.Refusing()) GTEST_SKIP() << "the file system cannot make the folder immutable";
  const std::vector<std::string> refused = {locked, directory_.File("missing"),
                                            directory_.File("plain")};
  std::vector<std::string> folders = refused;
  folders.push_back(writable);
  folders.push_back(directory_.Path());
  EXPECT_EQ(WritableFolder(folders), writable);
  EXPECT_EQ(WritableFolder(refused), refused.back());
  EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

// The kernel marks a file whose name was removed or replaced with " (deleted)"; a file that is
// really named so keeps the name.
TEST(ExecutableName, IsTheFilesNameWithoutTheDeletedMark) {
  EXPECT_EQ(ExecutableFileName(), "test_shell");
  const TTemporaryDirectory directory;
  struct {
    const char* Name;
    const char* Change;
  } const cases[] = {{"StrToInt32", "replaced"},
                     {"StrToInt32", "removed"},
                     {"Report (deleted)", "kept"},
                     {"Report (deleted)", "removed"}};
  for (const auto& c : cases) {
    WriteFile(c.Name, "");
    const int fd = open(c.Name, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (std::string(c.Change) == "replaced") {
      WriteFile("rebuilt", "");
      ASSERT_EQ(rename("rebuilt", c.Name), 0);
    } else if (std::string(c.Change) == "removed") {
      ASSERT_EQ(unlink(c.Name), 0);
    }
    EXPECT_EQ(LinkedFileName("/proc/self/fd/" + std::to_string(fd)), c.Name)
        << c.Name << " " << c.Change;
    close(fd);
    unlink(c.Name);
  }
  EXPECT_EQ(LinkedFileName(directory.File("no such link")), "");
}

}  // namespace
