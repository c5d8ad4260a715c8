// The window's Validate All, Benchmark All and unattended runs through the real engines, over
// hostile candidates registered between well-behaved ones: each hostile one fails with its reason,
// the entries after it are validated and benchmarked normally, and the run log is written.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFormController.h"
#include "app/MainUnit.h"
#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "tests/callpath/HostileCandidates.h"
#include "tests/hostile/ProcessHostileCandidates.h"
#include "tests/isolation/TestCandidates.h"

namespace {

// Gives the second well-behaved entry a function address of its own with the same results as the
// first.
int32_t ReferenceCopy(const char* chars, std::size_t length) {
  return ReferenceStrToInt32(chars, length);
}

// One hostile candidate: what the window says of it (for one that ends its process, how the
// process ended).
struct THostile {
  // One row of the table. Reason is searched for as part of a longer message, so it holds only the
  // words that matter. EndsItsProcess exempts the row from the check of the reports in a
  // supervised validation; the benchmark checks Reason for every row.
  const char* Name;
  TStrToInt32Function Func;
  const char* Reason;
  bool EndsItsProcess;
};

constexpr const char* kSegmentationFault = "SIGSEGV";

// The names share the prefix "StrToInt32_HST", which sorts after "GUD" and before "RTL". A new row
// must keep to that, or the two well-behaved entries no longer enclose the hostile ones.
const THostile kHostiles[] = {
    {"StrToInt32_HST_Asm_14_a", LeavesDirectionFlagSet, "direction flag set", false},
    {"StrToInt32_HST_Asm_13_a", ChangesRbx, "rbx not preserved", false},
    {"StrToInt32_HST_Asm_12_a", ChangesRbp, "rbp not preserved", false},
    {"StrToInt32_HST_Asm_11_a", ChangesR12, "r12 not preserved", false},
    {"StrToInt32_HST_Asm_10_a", ChangesR13, "r13 not preserved", false},
    {"StrToInt32_HST_Asm_9_a", ChangesR14, "r14 not preserved", false},
    {"StrToInt32_HST_Asm_8_a", ChangesR15, "r15 not preserved", false},
    {"StrToInt32_HST_Asm_7_a", LowersStackPointerBy8, "stack pointer not preserved", false},
    {"StrToInt32_HST_Asm_6_a", RaisesStackPointerBy8, "stack pointer not preserved", false},
    {"StrToInt32_HST_Asm_5_a", ChangesMxcsr, "MXCSR changed", false},
    {"StrToInt32_HST_Asm_4_a", NeverReturns, "did not return within 6 s", false},
    {"StrToInt32_HST_Asm_3_a", ReadsAddressZero, kSegmentationFault, false},
    {"StrToInt32_HST_Asm_2_a", OverflowsTheStack, kSegmentationFault, false},
    {"StrToInt32_HST_Pas_7_a", ExitingWithZero, "exited with code 0", true},
    {"StrToInt32_HST_Pas_6_a", CorruptingTheHeap, "", true},
    {"StrToInt32_HST_Pas_5_a", ExitsTheProcessFromAThread, "exited with code 0", true},
    {"StrToInt32_HST_Pas_4_a", CallsExitFromAThread, "exited with code 0", true},
    {"StrToInt32_HST_Pas_3_a", BlocksEverySignalAndWaits, "did not answer within 8 s", true},
    {"StrToInt32_HST_Pas_2_a", FaultsUnderItsOwnHandler, "was killed by SIGSEGV", true},
    {"StrToInt32_HST_Pas_1_a", FaultsWithTheDefaultHandler, "was killed by SIGSEGV", true},
    {"StrToInt32_HST_Pas_0_a", OverflowsWithTheAlternateStackOff, "was killed by SIGSEGV", true},
};

// Sorted before and after the hostile ones.
constexpr const char* kFirstGood = "StrToInt32_GUD_Pas_1_a";
constexpr const char* kLastGood = "StrToInt32_RTL_Pas_1_a";

// The entry that should sort last is put first, and the one that should sort first is put last.
// VerifyWellBehavedAfterTheHostile can then tell that the registry was really sorted.
std::vector<TFunctionEntry> Registry() {
  std::vector<TFunctionEntry> registry = {{kLastGood, ReferenceStrToInt32}};
  for (const THostile& hostile : kHostiles) registry.push_back({hostile.Name, hostile.Func});
  registry.push_back({kFirstGood, ReferenceCopy});
  return registry;
}

// A file that cannot be opened reads as empty, so a missing log shows up as a failed comparison in
// the caller.
QString FileText(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// "a\r\nb\r\n" splits into "a", "b" and ""; only that last empty piece is dropped. A further empty
// line before it stays and counts as a line.
QStringList FileLines(const QString& fileName) {
  QStringList lines = FileText(fileName).split("\r\n");
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Standard error into a file for the lifetime of the object.
class TCapturedError {
 public:
  // Redirects descriptor 2 itself and not just the C stream, so child processes that inherit the
  // descriptor write to the file as well. Flushing first sends text still buffered to the old
  // target.
  explicit TCapturedError(const QString& fileName) : fileName_(fileName) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int file =
        open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now refers to the open file by itself, so the extra descriptor can be closed.
    dup2(file, 2);
    close(file);
  }
  ~TCapturedError() { Restore(); }
  // Can be called early and again by the destructor: saved_ becomes -1 after the first time, and
  // the second call does nothing. Without that, a closed descriptor number, perhaps reused by
  // then, would be duplicated and closed.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  QString Text() const { return FileText(fileName_); }

 private:
  QString fileName_;
  int saved_ = -1;
};

}  // namespace

// A test builds its window through CreateForm, lets a run finish, and then compares three views of
// it: the report in the window, the registry and the log file.
class TestWindowHostile : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void validateAllFailsEachHostileAndGoesOn_data();
  void validateAllFailsEachHostileAndGoesOn();
  void benchmarkAllFailsEachHostileAndGoesOn() { BenchmarkHostiles(false); }
  void unattendedBenchmarkFailsEachHostileAndGoesOn() { BenchmarkHostiles(true); }
  void unattendedValidation_data();
  void unattendedValidation();

 private:
  // A window over `registry` whose message boxes go to standard error, with the quick choices:
  // Faster Validation and its failure reports, no extended tests, a call timeout of six seconds
  // (short, with room for a loaded machine, where Validate All's idle-priority workers wait).
  void CreateForm(const std::vector<TFunctionEntry>& registry,
                  const std::vector<std::string>& arguments = {},
                  const QByteArray& moreSettings = {});
  // Keeps the event loop running while it waits, which the window needs to finish its run; the
  // limit is ten minutes.
  void WaitForCommandEnd() {
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Controller().CommandRunning(), 600 * 1000);
  }
  // Splitting an empty text would give one empty line, and the count would be 1 instead of 0.
  QStringList ReportLines() const {
    const QString text = form_->findChild<QPlainTextEdit*>("ReportRichEdit")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  // The line of `name` in the report, which holds one per entry.
  QString LineOf(const QString& name) const {
    // The start anchor and the tab make the whole name match, not just a part of it. Any number of
    // matches other than one gives an empty string, so a duplicate line fails the caller's check
    // just as a missing one does.
    const QStringList lines = ReportLines().filter(QRegularExpression("^" + name + "\t"));
    return lines.size() == 1 ? lines[0] : QString();
  }
  void VerifyWellBehavedAfterTheHostile(const QString& passedTail);
  void BenchmarkHostiles(bool unattended);

  std::unique_ptr<QTemporaryDir> dir_;
  QString previousDir_;
  std::unique_ptr<TMainForm> form_;
  // Empty until the window reports the end of the program; the unattended tests wait for it to be
  // filled.
  std::optional<int> exitCode_;
};

void TestWindowHostile::initTestCase() {
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  InitialiseModules();
}

void TestWindowHostile::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // Remembered because cleanup() has to leave the temporary directory before removing it. The
  // tests open the run logs by the names the controller gives, with the temporary directory as the
  // current one.
  previousDir_ = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toLocal8Bit());
  exitCode_.reset();
}

void TestWindowHostile::cleanup() {
  // The window goes first, while the directory it works in still exists; the directory is removed
  // last, when it is no longer the current one.
  form_.reset();
  QDir::setCurrent(previousDir_);
  dir_.reset();
}

void TestWindowHostile::CreateForm(const std::vector<TFunctionEntry>& registry,
                                   const std::vector<std::string>& arguments,
                                   const QByteArray& moreSettings) {
  // The settings must be on disk before the window is constructed. `moreSettings` is appended to
  // the same section, so it has to consist of complete "key=value" lines, each with its line
  // break.
  QDir().mkpath(dir_->filePath("config"));
  QFile settings(dir_->filePath("config/Norvik.Ini"));
  QVERIFY(settings.open(QIODevice::WriteOnly));
  settings.write(
      "[Settings]\nFasterValidation=1\nShowErrorDialog=1\nExtendedValidation=0\n"
      "CallTimeout=6\nValidationJobs=2\n" +
      moreSettings);
  settings.close();
  // The registry and the selected function are global and outlive a window. Both are set anew
  // here, so that nothing from the previous test's window is carried over.
  RegisteredFunctions = registry;
  StrToInt32Function = nullptr;
  form_ = std::make_unique<TMainForm>(arguments, TMessageDisplay::StandardError);
  // The end of the program is only recorded, as really ending it would take the test down too. The
  // callback is in place before the event loop runs again, so an unattended run cannot end
  // unnoticed.
  form_->SetProgramEnd([this](int code) { exitCode_ = code; });
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// The first and the last entry, one before and one after every hostile one, end as they should.
void TestWindowHostile::VerifyWellBehavedAfterTheHostile(const QString& passedTail) {
  // `passedTail` is a piece of a regular expression that follows the name and one hexadecimal
  // digit. With "Passed", a matching line is "StrToInt32_GUD_Pas_1_a", a tab, "5", a tab and
  // "Passed".
  for (const char* name : {kFirstGood, kLastGood}) {
    const QString line = LineOf(name);
    QVERIFY2(QRegularExpression("^" + QString(name) + "\t[0-9A-F]\t" + passedTail + "$")
                 .match(line)
                 .hasMatch(),
             qPrintable(name + QString(": ") + line));
  }
  // Registry() supplied these two in the opposite order, so this holds only after sorting.
  QCOMPARE(RegisteredFunctions.front().Name, std::string(kFirstGood));
  QCOMPARE(RegisteredFunctions.back().Name, std::string(kLastGood));
}

void TestWindowHostile::validateAllFailsEachHostileAndGoesOn_data() {
  QTest::addColumn<bool>("isolated");
  QTest::newRow("supervised") << false;
  QTest::newRow("isolated") << true;
}

void TestWindowHostile::validateAllFailsEachHostileAndGoesOn() {
  QFETCH(bool, isolated);
  CreateForm(Registry());
  // Set in the window because this run starts with a click; the unattended test has to put the
  // same choice in the settings file beforehand.
  form_->findChild<QCheckBox*>("IsolatedValidationCheckBox")->setChecked(isolated);
  TCapturedError errors(dir_->filePath("stderr.txt"));
  QTest::mouseClick(form_->findChild<QAbstractButton*>("ValidateAllButton"), Qt::LeftButton);
  WaitForCommandEnd();
  // Restored before the checks, so that their own output does not land in the file being examined.
  errors.Restore();

  const QString reports = errors.Text();
  for (const THostile& hostile : kHostiles) {
    const QString line = LineOf(hostile.Name);
    QVERIFY2(line.endsWith("\tFailed"), qPrintable(hostile.Name + QString(": ") + line));
    // The failure reports name what broke. An isolated entry's report comes from its process,
    // which the run may have to kill before it tells (a slow sanitizer build): the verdict holds.
    if (!isolated && !hostile.EndsItsProcess)
      QVERIFY2(reports.contains(hostile.Reason), qPrintable(hostile.Reason + ("\n" + reports)));
  }
  VerifyWellBehavedAfterTheHostile("Passed");
  const QStringList log =
      FileLines(QString::fromStdString(form_->Controller().ValidationLogName()));
  // The log's first two lines are its heading. After them it must hold the window's lines in the
  // same order.
  QCOMPARE(log.mid(2, ReportLines().size()), ReportLines());
  QCOMPARE(int(RegisteredFunctions.size()), ReportLines().size());
}

// Benchmark All, or -B.
void TestWindowHostile::BenchmarkHostiles(bool unattended) {
  // Captured before the window is created, because with "-B" the run starts without a click and
  // could write its first message before a later capture.
  TCapturedError errors(dir_->filePath("stderr.txt"));
  CreateForm(Registry(), unattended ? std::vector<std::string>{"-B"} : std::vector<std::string>{});
  if (unattended) {
    QTRY_VERIFY_WITH_TIMEOUT(exitCode_.has_value(), 600 * 1000);
    // Failing candidates are a result of the run, not a failure of it, so the exit code is still
    // 0.
    QCOMPARE(*exitCode_, 0);
  } else {
    QTest::mouseClick(form_->findChild<QAbstractButton*>("BenchmarkAllButton"), Qt::LeftButton);
    WaitForCommandEnd();
  }
  errors.Restore();

  const QString failures = form_->findChild<QLabel*>("BenchmarkFailuresLabel")->text();
  for (const THostile& hostile : kHostiles) {
    // A failed line has no hexadecimal digit, and 9999 stands in all four number columns.
    QCOMPARE(LineOf(hostile.Name), QString(hostile.Name) + "\tFailed\t9999\t9999\t9999\t9999");
    // "[^\n]*" keeps the match within one line, so a reason given for the next candidate cannot
    // count for this one. The reason is escaped because it is plain text and not a pattern.
    const QString reason = QString("Failed: ") + hostile.Name + ": [^\n]*" +
                           QRegularExpression::escape(hostile.Reason);
    QVERIFY2(failures.contains(QRegularExpression(reason)), qPrintable(reason + "\n" + failures));
    if (unattended) QVERIFY2(errors.Text().contains(hostile.Name), qPrintable(errors.Text()));
  }
  VerifyWellBehavedAfterTheHostile("\\d+\t\\d+\t\\d+\t\\d+");
  const QStringList log = FileLines(QString::fromStdString(form_->Controller().BenchmarkLogName()));
  const int lines = int(ReportLines().size());
  QCOMPARE(lines, int(RegisteredFunctions.size()));
  QCOMPARE(log.mid(2, lines), ReportLines());
  // Two heading lines, one per entry and two closing lines: the 21 hostile and 2 well-behaved
  // entries make 2 + 23 + 2 = 27.
  QCOMPARE(log.size(), 2 + lines + 2);
  QVERIFY2(log.last().startsWith("Machine noise"), qPrintable(log.last()));
}

void TestWindowHostile::unattendedValidation_data() {
  QTest::addColumn<bool>("isolated");
  QTest::newRow("supervised") << false;
  QTest::newRow("isolated") << true;
}

// -V validates every entry in full (Faster Validation off): minutes for the two well-behaved
// entries.
void TestWindowHostile::unattendedValidation() {
  QFETCH(bool, isolated);
  // The run begins without a click, so isolation is chosen through the settings and not through
  // the check box.
  CreateForm(Registry(), {"-V"}, isolated ? "IsolatedValidation=1\n" : "");
  // The limit is an hour here, against ten minutes for the other runs, since the well-behaved
  // entries go through the full validation.
  QTRY_VERIFY_WITH_TIMEOUT(exitCode_.has_value(), 3600 * 1000);
  QCOMPARE(*exitCode_, 0);
  for (const THostile& hostile : kHostiles) QVERIFY(LineOf(hostile.Name).endsWith("\tFailed"));
  VerifyWellBehavedAfterTheHostile("Passed");
  const QStringList log =
      FileLines(QString::fromStdString(form_->Controller().ValidationLogName()));
  QCOMPARE(log.mid(2, ReportLines().size()), ReportLines());
}

// The tests click real widgets, so unlike the test of the built program they need a QApplication.
QTEST_MAIN(TestWindowHostile)
#include "test_window_hostile.moc"
