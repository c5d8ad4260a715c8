// Drives the real main window by its control names over a small registry made for the test.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/BenchmarkChart.h"
#include "app/BenchmarkChartUnit.h"
#include "app/MainFormController.h"
#include "app/MainUnit.h"
#include "app/PrintedPages.h"
#include "benchmark/BenchmarkEngine.h"
#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/SysUtils.h"
#include "registry/FunctionRegistry.h"
#include "results/RunLog.h"
#include "startup/ProgramStartup.h"
#include "validation/FaultGuard.h"
#include "validation/WorkerLimit.h"

// Candidates that exist only in this test: one rejects every text, one faults on a null read.
extern "C" int32_t Test_RejectEverything(const char* chars, std::size_t length) {
  // The raise never returns a value. StandInBenchmark catches it as an Exception and keeps its
  // class name and message as the failure reason, which the CSV test expects as "EConvertError:
  // '7' is not a valid integer value". The validation lambda swallows it and leaves the verdict as
  // it was created.
  RaiseInvalidInteger(chars, length);
}

// The attribute keeps the undefined-behaviour sanitizer from reporting the null read itself, so
// that a sanitized build still reaches the hardware fault that RunWithFaultGuard is there to turn
// into an exception.
extern "C" __attribute__((no_sanitize("undefined"))) int32_t Test_ReadThroughNull(const char*,
                                                                                  std::size_t) {
  // Both the pointer and what it points to are volatile, so the compiler may neither assume the
  // pointer's null value nor drop the read. With a plain null pointer it could remove the load,
  // and no fault would happen.
  static const volatile int32_t* volatile nowhere = nullptr;
  return *nowhere;
}

namespace {

// The order of these names matters as well as their text: sorted, they come after the four
// "StrToInt32_GAV" entries, which gives them the item indexes 4, 5 and 6 that several tests
// compare with.
const char* const kReference = "StrToInt32_RTL_Pas_1_a";
const char* const kRejecter = "StrToInt32_TST_Pas_2_a";
const char* const kNullReader = "StrToInt32_TST_Pas_3_a";

// Registered out of order; the window's creation sorts them into kSortedNames.
const std::vector<TFunctionEntry> kTestRegistry = {
    {kReference, ReferenceStrToInt32},
    {kRejecter, Test_RejectEverything},
    {kNullReader, Test_ReadThroughNull},
    {"StrToInt32_GAV_Pas_24_a", StrToInt32_GAV_Pas_24_a},
    {"StrToInt32_GAV_Pas_24_b", StrToInt32_GAV_Pas_24_b},
    {"StrToInt32_GAV_Pas_24_c", StrToInt32_GAV_Pas_24_c},
    {"StrToInt32_GAV_Pas_24_d", StrToInt32_GAV_Pas_24_d},
};
// A name's place here is its item index in the selection list and the value saved as
// SelectedFunction: kReference is 4, kRejecter 5 and kNullReader 6. The "N of 7" texts count the
// same order from 1. An entry added in between shifts the numbers the tests spell out.
const QStringList kSortedNames = {
    "StrToInt32_GAV_Pas_24_a",
    "StrToInt32_GAV_Pas_24_b",
    "StrToInt32_GAV_Pas_24_c",
    "StrToInt32_GAV_Pas_24_d",
    kReference,
    kRejecter,
    kNullReader,
};

// The stand-in sub-benchmarks give each candidate these figures, the first one raised by the
// number of earlier passes, so that repeated runs differ.
const std::map<std::string, double> kStandInFigures = {
    {"StrToInt32_GAV_Pas_24_a", 100},
    {"StrToInt32_GAV_Pas_24_b", 104},
    {"StrToInt32_GAV_Pas_24_c", 98},
    {"StrToInt32_GAV_Pas_24_d", 101},
    {kReference, 300},
};

// The object names of the read-out fields. They must be empty at start, and Clear must leave them
// as they are; both tests walk this list, so a new field is covered once its name is added here.
const char* const kEditNames[] = {
    "SpreadBench1Edit",
    "SpreadBench2Edit",
    "FunctionNameEdit",
    "MaxSpreadBenchPercentageEdit",
    "AlignSpreadBench1Edit",
    "AlignSpreadBench2Edit",
    "AlignMaxSpreadBenchPercentageEdit",
    "AlignFunctionName1Edit",
    "AlignFunctionName2Edit",
    "AlignCheckEdit",
    "ResultEdit",
};

// The digit is worked out from the function itself, so no expected line spells it out and a
// different code layout does not break the tests.
QString Digit(TStrToInt32Function func) {
  return QString(QChar(PlacementDigit(func)));
}

// The search runs over RegisteredFunctions, the list that the last CreateForm installed. A name
// that is not in it gives an empty string, so the expected line then differs from the real one and
// the comparison fails.
QString DigitOf(const QString& name) {
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (QString::fromStdString(entry.Name) == name) return Digit(entry.Func);
  }
  return {};
}

// The address_mod_64 and address_mod_4096 fields of the entry registered as `name`.
QString OffsetsOf(const QString& name) {
  // Gives two CSV fields joined by a comma, ready to be put into an expected record. An entry at
  // address 4176 gives "16,80": 4176 is 65 * 64 + 16 and 4096 + 80. An unknown name gives an empty
  // string.
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (QString::fromStdString(entry.Name) != name) continue;
    const auto address = reinterpret_cast<std::uintptr_t>(entry.Func);
    return QString::number(address % 64) + "," + QString::number(address % 4096);
  }
  return {};
}

// The decimal separator of the user's numeric locale, which the window writes figures with.
QString DecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  // A separator of one byte is taken as it is. A longer one cannot be a single Latin-1 character,
  // so the dot is used in its place, as it is when the locale gives none.
  return QString::fromLatin1(point != nullptr && point[1] == '\0' ? point : ".");
}

// A figure with one decimal as the window shows it: "5.9", or "5,9" under a decimal comma.
QString OneDecimal(const char* figure) {
  // Every dot is replaced, so a whole tail of fields such as "\t100.2+-0.5" can be passed at once.
  // Text whose dots are not decimal separators must stay outside the call.
  return QString(figure).replace('.', DecimalSeparator());
}

// The report's last field as a number.
double Total(const QString& line) {
  return QString(line.section('\t', -1)).replace(DecimalSeparator(), ".").toDouble();
}

QString FileText(const QString& fileName) {
  QFile file(fileName);
  // The file is opened without the text flag, so CR LF pairs arrive unchanged, and Latin-1 maps
  // each byte to one character. A missing file reads as empty text; tests that need the difference
  // ask QFile::exists.
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The lines of a file whose every line ends in CR LF.
QStringList FileLines(const QString& fileName) {
  QStringList lines = FileText(fileName).split("\r\n");
  // Splitting leaves one empty piece after the final CR LF, and just that one is dropped.
  // "a\r\n\r\n" splits into "a", "" and "" and keeps "a" and "", so the empty line that ends a log
  // block survives. A missing file gives an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The blocks of a run log: each starts with its header line and ends with an empty line.
QList<QStringList> LogBlocks(const QString& fileName) {
  QList<QStringList> blocks;
  QStringList block;
  // A block is added when its empty line is met. Lines after the last empty line, such as the
  // noise verdict that follows a benchmark block, therefore belong to no block and are left out of
  // the result.
  for (const QString& line : FileLines(fileName)) {
    if (line.isEmpty()) {
      blocks.append(block);
      block.clear();
    } else {
      block.append(line);
    }
  }
  return blocks;
}

QRegularExpression HeaderPattern(const QString& kind) {
  // Time stamp, program name, version and compiler settings change with the run and the build, so
  // their shape alone is matched. The anchors at both ends make sure that nothing else shares the
  // line. `kind` is inserted as pattern text; the callers pass "validation" or "benchmark".
  return QRegularExpression("^\\[.+ .+\\] Running \"\\S+\" " + kind +
                            " version \\d+\\.\\d+\\.\\d+ with compiler settings: \".*\"\\.$");
}

// QFile creates the file but not its directory, so tests that write the settings file call mkpath
// first. The file is closed on return, which means that a window created next reads the full
// content. A failed QVERIFY ends this helper and marks the test failed, but the calling test goes
// on.
void WriteTextFile(const QString& fileName, const QByteArray& content) {
  QFile file(fileName);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A point where a command's worker waits until the test lets it go on.
class TGate {
 public:
  // Called on the worker's thread. The arrival is noted under the lock before the wait begins, so
  // once Arrived() is true the worker goes no further until Open. If the gate is already open, the
  // wait's condition holds at once and the worker passes straight through.
  void Pass() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.wait(lock, [this] { return open_; });
  }
  // Does not block, so that the test can poll it with QTRY_VERIFY while the event loop keeps
  // running. A blocking wait on the window's thread would hold up the very events that the tests
  // look at.
  bool Arrived() {
    const std::lock_guard lock(mutex_);
    return arrived_;
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    // The gate stays open after this, so later passes do not wait. A test that wants to stop a
    // second command at the gate must call Reset in between.
    open_ = true;
    changed_.notify_all();
  }
  // Wakes nobody: it is meant for the time between commands, when no worker waits at the gate.
  void Reset() {
    const std::lock_guard lock(mutex_);
    arrived_ = open_ = false;
  }

 private:
  // Guards both flags, which the worker's thread and the window's thread share.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

// Runs `inspect` on the next modal dialog once it shows.
void OnNextModal(std::function<void(QWidget*)> inspect) {
  // A timer of 0 ms fires as soon as an event loop runs, and that is the nested loop of the dialog
  // which the caller opens next. So this is called before the action that opens the dialog, and
  // `inspect` has to close the dialog, or the opening call does not return. Variables captured by
  // reference stay alive because that call blocks meanwhile.
  QTimer::singleShot(0, [inspect = std::move(inspect)] {
    QWidget* modal = QApplication::activeModalWidget();
    // Returns from the timer's function alone: the test is marked as failed, but its own function
    // goes on after the call that should have opened a dialog.
    QVERIFY(modal != nullptr);
    inspect(modal);
  });
}

}  // namespace

// Each test builds a window with CreateForm, which installs a small registry and quick engine
// operations, then drives it through its controls' object names and compares report, status bar,
// log files and settings. Commands run on a worker thread, so a test waits for the command's end,
// or holds the worker at gate_ to look at a running command. init gives each test its own working
// and settings folders, and cleanup opens the gate before it destroys the window. Members that the
// worker writes are read by the tests once the command has ended or while it waits at the gate.
class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test finds the tests among these private slots and runs them in the order of declaration.
  // It calls initTestCase once, init and cleanup around each test and each data row, and a slot
  // ending in _data before the test of that name, to fill its rows.
  void initTestCase();
  void init();
  void cleanup();

  void startUp();
  void columnLabelsSitOverTabStops();
  void functionSelectionFollowsClicksAndCode();
  void validateAddsLinesWithoutClearing();
  void validateAllFasterValidation();
  void validateAllEveryEntry();
  void realValidationOfFaultyCandidates();
  void realFasterValidateAll();
  void realBenchmarkLine();
  void benchmarkFailureLineClearsNextRun();
  void benchmarkAllSortsAnalysesAndLogsOnce();
  void benchTestThreeLinesPerCandidateNoLog();
  void cleanRemovesRepeatedLines();
  void alignCheckGreenForDistinctPlacements();
  void alignCheckRedForSharedPlacement();
  void clearKeepsAnalysisFields();
  void saveThroughDialog();
  void printToPdf();
  void messageBoxShowsNuls();
  void aboutBoxIsModalWithIcon();
  void closeWritesSettings();
  void closeFailureKeepsWindowOpen();
  void commandLineClearAndBenchmark();
  void commandLineBenchmarkWinsOverValidate();
  void commandLineValidate();
  void commandLineClearOnly();
  void commandLineWithoutSwitch_data();
  void commandLineWithoutSwitch();

  void repaintsAndShowsProgressDuringACommand_data();
  void repaintsAndShowsProgressDuringACommand();
  void clicksDuringARunChangeNothingAfterIt();
  void closeDuringARunStopsThenCloses();
  void stopLeavesTheFinishedLines_data();
  void stopLeavesTheFinishedLines();
  void fasterValidationProgressCountsTheEntriesThatRun();
  void chartShowsOneGroupPerCandidate();
  void savedSelectionScrolledIntoView();
  void windowIsResizableAndFitsTheScreen();
  void keyboardEnterTabAndCopy();
  void unattendedRunWithAnUnwritableLogKeepsItsLines();

  void noiseVerdictBesideTheReportAndAfterTheLogBlock_data();
  void noiseVerdictBesideTheReportAndAfterTheLogBlock();
  void optionsComeFromTheSettingsAndGoToTheEngines();
  void unusableOptionValuesAreToldAndGiveTheDefaults_data();
  void unusableOptionValuesAreToldAndGiveTheDefaults();
  void preciseLinesAreAnalysedAndRelativeFiguresShownApart();
  void saveOffersTheLastRunAsCsv();
  void preciseColumnsAreLabelledVisibleAndScrollWithTheReport();
  void preciseChartShowsIntervalsAndTheRelativeView();
  void printedReportHasItsContextAndWholeChartGroups();
  void largeScaleLayoutFitsAfterABenchmark();
  void progressBarNamesThePassAndRoundItCounts();
  void reportFollowsNewLinesUnlessScrolledUp();
  void tabReachesTheSelectedEntryInView();
  void chartScaleAndLegendStayOverScrolledBars();
  void platformSizeHintsNoiseIsFiltered();

 private:
  TMainForm& CreateForm(const std::vector<std::string>& arguments = {},
                        const std::vector<TFunctionEntry>& registry = kTestRegistry);
  void UseStandInEngine();
  TBenchmarkRunResult StandInBenchmark(std::span<const TFunctionEntry> entries,
                                       const TBenchmarkSettings& settings,
                                       TBenchmarkListener& listener, const std::atomic<bool>* stop);
  template <typename T>
  T* Find(const char* name) const {
    // Finds a control by type and object name, so renaming a control in the window breaks the
    // tests here. A missing control ends the whole test program, because there would be no pointer
    // to go on with; this also spares every caller a null check.
    T* child = form_->findChild<T*>(name);
    if (child == nullptr) qFatal("no control named %s", name);
    return child;
  }
  // Clicks and waits for the command that the click starts, if any, to end.
  void Click(const char* name) {
    Press(name);
    WaitForCommandEnd();
  }
  // Returns without waiting for the command, for tests that act while it runs. Whoever presses a
  // command button must later wait for the command's end.
  void Press(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
  void WaitForCommandEnd(int milliseconds = 60000) {
    // The macro runs the event loop while it polls, which also lets the worker's lines reach the
    // window. On a timeout it returns from this helper alone, with the test marked as failed.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Controller().CommandRunning(), milliseconds);
  }
  void Select(const QString& name);
  QString Edit(const char* name) const { return Find<QLineEdit>(name)->text(); }
  QColor EditColour(const char* name) const {
    // The analysis shows its judgement as the field's background, the Base role of its palette:
    // the tests expect green, red or the neutral ToolTipBase colour here.
    return Find<QLineEdit>(name)->palette().color(QPalette::Base);
  }
  QStringList ReportLines() const;
  QString Status() const { return Find<QStatusBar>("StatusBar1")->currentMessage(); }
  QString ValidationLog() const {
    // Asks the window's controller, so it needs a window. Tests that put an old log in place
    // before the window exists build the same name with RunFileName.
    return QString::fromStdString(form_->Controller().ValidationLogName());
  }
  QString BenchmarkLog() const {
    return QString::fromStdString(form_->Controller().BenchmarkLogName());
  }
  // Lies below the folder that init puts into XDG_CONFIG_HOME, so the tests neither read nor
  // change the settings of the user who runs them.
  QString SettingsFile() const { return configDir_ + "/Norvik.Ini"; }

  // The program's own registry, kept because CreateForm overwrites RegisteredFunctions with each
  // test's list. Tests that need a list longer than the window pass this one back in.
  std::vector<TFunctionEntry> everyCandidate_;
  std::unique_ptr<QTemporaryDir> dir_;
  QString previousDir_;
  QString configDir_;
  std::unique_ptr<TMainForm> form_;
  // Stays empty until the program asks to end. That lets a test tell "has not ended" from "ended
  // with 0".
  std::optional<int> exitCode_;
  // Names the stand-in validation was asked about, in order.
  QStringList validated_;
  // How often each name has been benchmarked with success in this test. The count is added to the
  // first figure and makes repeated passes of one name differ.
  std::map<std::string, int> passes_;
  // The report as shown whenever a stand-in benchmark of a candidate starts.
  QList<QStringList> reportAtBenchmarkStart_;
  TGate gate_;
  // Entries are counted from 1, so 0 means that no validation waits. The count starts again with
  // every run of the validation.
  int gateAtEntry_ = 0;
  int gateAtSubBench1Call_ = 0;
  // Counts benchmarked entries over the whole test, not for each command. A test that wants to
  // hold a second command therefore sets gateAtSubBench1Call_ to this count plus the place of the
  // entry in the new run.
  int subBench1Calls_ = 0;
  int isolatedRuns_ = 0;
  // One element for each engine run, in order, so that back() is the run of the latest command.
  // The benchmark settings below are kept in the same way.
  std::vector<TValidationSettings> validationSettings_;
  std::vector<TBenchmarkSettings> benchmarkSettings_;
  // Taken when the test object is made, on the main thread, where Qt runs the event loop.
  // StandInBenchmark runs on another thread and needs this handle to read the affinity of the
  // window's thread.
  pthread_t userInterfaceThread_ = pthread_self();
  // For each precise run: whether the user-interface thread could run on the held processor.
  std::vector<bool> userInterfaceOnHeldProcessor_;
  // The calibration figures the stand-in benchmark reports, three for each entry, in order.
  std::vector<double> calibration_;
};

void TestMainWindow::initTestCase() {
  // With Qt's own dialogs the open file dialog is a QFileDialog widget that activeModalWidget
  // returns and selectFile and accept drive. A dialog of the desktop would be out of the tests'
  // reach.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  InitialiseModules();
  // This copy must be taken before the first CreateForm, which replaces the list by the test's
  // own.
  everyCandidate_ = RegisteredFunctions;
}

void TestMainWindow::init() {
  // Runs before each test and before each row of a test with data, so no log, settings file or
  // counter carries over. A test that expects a file must write it itself.
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  previousDir_ = QDir::currentPath();
  // The run logs go to the current directory, so this keeps them in the temporary folder. The old
  // directory is remembered and restored in cleanup.
  QDir::setCurrent(dir_->path());
  configDir_ = dir_->filePath("config");
  // Must be set before the window is created, because the window reads its settings at its start.
  // The folder itself is not created here: tests that write a settings file in advance make it
  // first.
  qputenv("XDG_CONFIG_HOME", configDir_.toLocal8Bit());
  exitCode_.reset();
  validated_.clear();
  passes_.clear();
  reportAtBenchmarkStart_.clear();
  // Closes the gate that cleanup opened after the test before. Left open, it would let the next
  // test's worker pass without stopping.
  gate_.Reset();
  gateAtEntry_ = 0;
  gateAtSubBench1Call_ = 0;
  subBench1Calls_ = 0;
  isolatedRuns_ = 0;
  validationSettings_.clear();
  benchmarkSettings_.clear();
  calibration_.clear();
  userInterfaceOnHeldProcessor_.clear();
}

void TestMainWindow::cleanup() {
  // A test that failed halfway may have left the worker waiting at the gate. It has to be let go
  // before the window is destroyed, since the worker still uses the window's controller and the
  // members of this object.
  gate_.Open();
  form_.reset();
  // Leaves the temporary folder before the next line deletes it; otherwise the process would be
  // left with a current directory that no longer exists.
  QDir::setCurrent(previousDir_);
  dir_.reset();
}

TMainForm& TestMainWindow::CreateForm(const std::vector<std::string>& arguments,
                                      const std::vector<TFunctionEntry>& registry) {
  // Replaces the global registry before the window is built, since the window sorts that list and
  // makes its radio buttons from it. The selected function is cleared too, so that a selection
  // checked later can only come from this window. A test that creates a second window destroys the
  // first one before the call.
  RegisteredFunctions = registry;
  StrToInt32Function = nullptr;
  form_ = std::make_unique<TMainForm>(arguments);
  // Stores the exit code in place of ending the process, so that a run started with a command-line
  // switch can be followed by checks.
  form_->SetProgramEnd([this](int code) { exitCode_ = code; });
  // The stand-ins must be in place before the event loop delivers the command-line message.
  UseStandInEngine();
  form_->show();
  // Waiting for the window runs the event loop, so a command given in `arguments` may already have
  // started, or even ended, when this returns. Tests with "-b" or "-V" therefore set up their
  // gates, files and output capture before they call CreateForm, and then wait for exitCode_.
  if (!QTest::qWaitForWindowExposed(form_.get())) qFatal("the window does not show");
  return *form_;
}

// Quick stand-ins for the validation and benchmark engines, on the command's worker thread. They
// still call the candidates, so the faulty ones fail here as they do in the real engine. The
// worker waits at `gate_` before the entry of that number in a validation, or in the benchmark of
// the entry of that number over the whole test, counting from 1.
void TestMainWindow::UseStandInEngine() {
  // A reference to the controller's own table of operations: assigning its members changes what
  // the command buttons run. Tests of the real engine assign SystemEngineOperations() over it
  // after CreateForm.
  TEngineOperations& engine = form_->Controller().Engine();
  engine.ValidateEntries = [this](std::span<const TFunctionEntry> entries,
                                  const TValidationSettings& settings,
                                  TValidationListener& listener, const std::atomic<bool>* stop) {
    validationSettings_.push_back(settings);
    std::vector<TValidationVerdict> verdicts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The gate comes before the look at `stop`. A Stop pressed while the worker waits is seen as
      // soon as the gate opens, and the entry at the gate leaves no line: with gateAtEntry_ 3, two
      // lines remain.
      if (static_cast<int>(i) + 1 == gateAtEntry_) gate_.Pass();
      if (stop->load()) break;
      // The fifth value is the share of the entries already finished: before the third of seven it
      // is 2 / 7, about 0.29. The list cannot be empty inside the loop, so the division is safe
      // from zero.
      listener.Progress({i, entries.size(), 1, 0, double(i) / double(entries.size()), -1});
      validated_.append(QString::fromStdString(entries[i].Name));
      TValidationVerdict verdict;
      try {
        // The guard turns the null reader's fault into an exception. A raise or a fault leaves the
        // assignment undone, so Passed keeps the value it was created with, which the report shows
        // as Failed. A wrong result would set it to false.
        RunWithFaultGuard([&] { verdict.Passed = entries[i].Func("-123", 4) == -123; });
      } catch (...) {
      }
      verdicts.push_back(verdict);
      // Told entry by entry, so the lines of finished entries are in the report before a later
      // Stop.
      listener.EntryValidated(i, verdict);
    }
    return verdicts;
  };
  engine.ValidateEntriesIsolated =
      [this, validate = engine.ValidateEntries](
          std::span<const TFunctionEntry> entries, const TValidationSettings& settings,
          TValidationListener& listener, const std::atomic<bool>* stop) {
        ++isolatedRuns_;
        return validate(entries, settings, listener, stop);
      };
  engine.BenchmarkEntries = [this](std::span<const TFunctionEntry> entries,
                                   const TBenchmarkSettings& settings, TBenchmarkListener& listener,
                                   const std::atomic<bool>* stop) {
    return StandInBenchmark(entries, settings, listener, stop);
  };
}

// The engine's contract, quickly: each entry is told to the progress, made to convert "7" (so
// that the faulty ones fail), and given the stand-in figures; Stop ends the run before an entry's
// result. The precise mode tells every result at the end, with one decimal.
TBenchmarkRunResult TestMainWindow::StandInBenchmark(std::span<const TFunctionEntry> entries,
                                                     const TBenchmarkSettings& settings,
                                                     TBenchmarkListener& listener,
                                                     const std::atomic<bool>* stop) {
  // Noted before anything can stop the run, so a stopped run leaves its settings here as well.
  benchmarkSettings_.push_back(settings);
  const bool precise = settings.Mode == TBenchmarkMode::Precise;
  TBenchmarkRunResult run;
  if (precise) {
    // As the engine does: the timed loops are held on one processor, told before anything runs.
    cpu_set_t allowed;
    // Process number 0 means the calling thread, here the command's worker. The loop below takes
    // its lowest permitted processor: with a mask of 2 and 3 that is 2. At least one bit is set,
    // as the thread is running somewhere.
    sched_getaffinity(0, sizeof allowed, &allowed);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed)) ++processor;
    // The window is expected to have moved its own thread off this processor by the time the call
    // returns, for the mask is read right after it. With a single permitted processor there is
    // nowhere to move to, so the test skips its check then.
    listener.RunStarting(processor);
    cpu_set_t userInterface;
    pthread_getaffinity_np(userInterfaceThread_, sizeof userInterface, &userInterface);
    userInterfaceOnHeldProcessor_.push_back(CPU_ISSET(processor, &userInterface) != 0);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The engine times three calibration figures for each entry.
    for (int k = 0; k < 3 && !calibration_.empty(); ++k) {
      // Takes up to three figures from the front of the list for each entry, and uses each as its
      // own mean. When the list is empty no samples are recorded, and the window then reports
      // "Machine noise not measured".
      run.NoiseSamples.Calibration.push_back(calibration_.front());
      run.NoiseSamples.CalibrationMean.push_back(calibration_.front());
      calibration_.erase(calibration_.begin());
    }
    TBenchmarkProgress progress;
    progress.Phase = TBenchmarkPhase::Timing;
    // Counted from 0 here, while the window counts from 1: index 1 of 7 appears as "2 of 7".
    progress.Entry = i;
    progress.EntryCount = entries.size();
    progress.SubBench = 1;
    // The precise mode visits every entry in each of its rounds; the stand-in tells the first.
    if (precise) {
      // Together with the count of 100 this is what the window shows as "round 1 of 100"; the
      // test's engine stays in this first round.
      progress.Round = 1;
      progress.RoundCount = 100;
    }
    // Sent before the gate, so a test that finds the worker waiting can expect the status bar and
    // the progress bar to name the held entry.
    listener.Progress(progress);
    // The worker reads the controller's lines only between its own tasks.
    if (++subBench1Calls_ == gateAtSubBench1Call_) gate_.Pass();
    QStringList shown;
    for (const std::string& line : form_->Controller().ReportLines())
      shown.append(QString::fromStdString(line));
    // Notes what the report held before this entry, one snapshot for each call, so the first of a
    // run shows whether the old lines were cleared, and the later ones whether the report was kept
    // sorted while lines came in.
    reportAtBenchmarkStart_.append(shown);
    // A stopped run hands back no results. Lines already told through EntryBenchmarked stay in the
    // report: stopped at the third entry, a standard run leaves two lines, while a precise run,
    // which tells its results at the end, leaves none.
    if (stop->load()) {
      run.Stopped = true;
      run.Results.clear();
      return run;
    }
    const TFunctionEntry& entry = entries[i];
    TBenchmarkResult result;
    result.PlacementDigit = PlacementDigit(entry.Func);
    // The failure line is set beforehand and replaced on success, so whatever the call below
    // raises leaves a complete result with the line "name, Failed, 9999 four times".
    result.Line = FormatBenchmarkFailureLine(entry.Name);
    try {
      // Called while this frame owns nothing: a fault leaves the frame without unwinding it.
      RunWithFaultGuard([&] { result.LastValues[2] = entry.Func("7", 1); });
      // The count is read and then raised: three passes of 24_a give 100, 101 and 102, hence
      // totals of 300, 301 and 302. A name without a figure in the table would raise here, so a
      // benchmark test may register only names that have one, or entries that fail.
      const double first = kStandInFigures.at(entry.Name) + passes_[entry.Name]++;
      const double other = kStandInFigures.at(entry.Name);
      result.Benchmarked = true;
      // The precise figures add 0.25 to the first sub-benchmark, so that the lines have a decimal
      // to show. For 24_a they are 100.25, 100 and 100, each give or take 0.5, with a total of
      // 300.25 and an uncertainty of 1.5, the sum of the three.
      result.Figures = precise ? std::array<TMeasuredFigure, 4>{{{first + 0.25, 0.5},
                                                                 {other, 0.5},
                                                                 {other, 0.5},
                                                                 {first + 0.25 + 2 * other, 1.5}}}
                               : std::array<TMeasuredFigure, 4>{
                                     {{first, 0}, {other, 0}, {other, 0}, {first + 2 * other, 0}}};
      const auto& f = result.Figures;
      // Lines are made by the program's own formatters, so report, sorting and analysis work on
      // the format they meet in a real run. The precise form takes the separator from the
      // settings, as the controller passed it.
      result.Line =
          precise ? FormatPreciseBenchmarkLine(entry.Name, result.PlacementDigit, f[0], f[1], f[2],
                                               f[3], settings.DecimalSeparator)
                  : FormatBenchmarkLine(entry.Name, result.PlacementDigit, first, other, other);
      if (settings.Relative) {
        // The same relative figures for each entry, 100 give or take 1, so that tests can spell
        // out the lines and tell them from the absolute ones.
        result.Relative = {{{100, 1}, {100, 1}, {100, 1}, {100, 1}}};
        const auto& r = *result.Relative;
        result.RelativeLine = FormatPreciseBenchmarkLine(
            entry.Name, result.PlacementDigit, r[0], r[1], r[2], r[3], settings.DecimalSeparator);
        // The baseline is not compared with itself and gets no ratios; its verdict line reads "the
        // baseline".
        result.IsBaseline = entry.Name == settings.Baseline.Name;
        if (!result.IsBaseline) {
          // Ratios with their lower and upper bounds. 0.97 between 0.96 and 0.98 lies wholly below
          // 1 and is shown as "faster by 3.0 % (2.0 to 4.0 %)", while 1 between 0.99 and 1.01
          // includes 1 and counts as no difference. The CSV test expects both verdicts.
          result.Ratios = {
              {{0.97, 0.96, 0.98}, {1, 0.99, 1.01}, {1, 0.99, 1.01}, {0.97, 0.96, 0.98}}};
        }
      }
    } catch (const Exception& error) {
      // Class name and message, joined as the CSV's detail field shows them. The entry still goes
      // into the results, so a faulty candidate does not end the run.
      result.FailureReason = std::string(error.ClassName()) + ": " + error.Message();
    }
    run.Results.push_back(result);
    // In the standard modes the line appears at once, which lets the report and the chart grow
    // while the run goes on. The precise mode waits for the loop after this one, since its figures
    // are ready only when the last round is over.
    if (!precise) listener.EntryBenchmarked(i, result);
  }
  if (precise) {
    for (std::size_t i = 0; i < run.Results.size(); ++i)
      listener.EntryBenchmarked(i, run.Results[i]);
  }
  return run;
}

void TestMainWindow::Select(const QString& name) {
  for (QRadioButton* button :
       Find<QWidget>("FunctionSelectionRadioGroup")->findChildren<QRadioButton*>()) {
    if (button->text() == name) {
      // Clicks 8 pixels from the left edge, on the button's indicator. The default position is the
      // middle of the widget, and a radio button that is stretched wider than its text does not
      // react to clicks beyond the text.
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
      return;
    }
  }
  // Ends the test program for an unknown name, since a test that went on would check the wrong
  // selection.
  qFatal("no radio button %s", qPrintable(name));
}

QStringList TestMainWindow::ReportLines() const {
  const QString text = Find<QPlainTextEdit>("ReportRichEdit")->toPlainText();
  // Splitting an empty text would give a list with one empty string, so the empty report is
  // handled apart and counts as no lines.
  return text.isEmpty() ? QStringList() : text.split('\n');
}

void TestMainWindow::startUp() {
  // The settings folder is new and empty, so what follows are the values the window takes without
  // a settings file.
  CreateForm();
  for (const char* name : kEditNames) QCOMPARE(Edit(name), QString());
  QVERIFY(!Find<QLineEdit>("ResultEdit")->isVisible());
  QVERIFY(ReportLines().isEmpty());
  QVERIFY(!Find<QCheckBox>("FasterValidationCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("ShowErrorDialogCheckBox")->isChecked());

  const QList<QRadioButton*> items =
      Find<QWidget>("FunctionSelectionRadioGroup")->findChildren<QRadioButton*>();
  QStringList captions;
  for (const QRadioButton* item : items) captions.append(item->text());
  // The registry was given out of order, so this shows that the window sorted it before making its
  // buttons.
  QCOMPARE(captions, kSortedNames);
  QVERIFY(items[0]->isChecked());
  // The first entry is selected without a click, and the global function pointer, which CreateForm
  // had cleared, follows it.
  QVERIFY(StrToInt32Function == StrToInt32_GAV_Pas_24_a);

  // The program's version is spelled out; the parts in brackets depend on the build and the
  // machine, so just their shape is checked.
  QVERIFY2(
      QRegularExpression("^Norvik for Quilvar Version 1\\.0\\.7   \\(.+ with .+\\) \\(.+ : .+\\)$")
          .match(form_->windowTitle())
          .hasMatch(),
      qPrintable(form_->windowTitle()));
  QCOMPARE(Find<QPushButton>("ValidateAllButton")->text(), QString("Validate All"));
  QCOMPARE(Find<QToolButton>("SaveAsSpeedButton")->toolTip(), QString("Save Results"));
  QCOMPARE(Find<QToolButton>("PrintSpeedButton")->toolTip(), QString("Print Results"));
  QCOMPARE(Find<QCheckBox>("FasterValidationCheckBox")->toolTip(),
           QString("Faster validation, but not fast ;-)"));
  // Starting the program must not create a log. Files appear when a command has something to
  // write.
  QVERIFY(!QFile::exists(ValidationLog()) && !QFile::exists(BenchmarkLog()));
}

// Each field of a line with five TABs starts where the label of its column starts.
void TestMainWindow::columnLabelsSitOverTabStops() {
  CreateForm();
  // The designed size, which the small offscreen screen would not give.
  form_->resize(1062, 694);
  // Lets the event loop deliver the resize and lay out the labels before positions are read.
  QTest::qWait(20);
  const QStringList fields = {"StrToInt32_GAV_IA32_33_a", "C", "12345", "23456", "34567", "70368"};
  // Puts a line into the report directly, without a benchmark, with figures of five digits to fill
  // the columns.
  form_->Controller().Report().Lines = {fields.join('\t').toStdString()};
  form_->Controller().Report().Show();

  auto* report = Find<QPlainTextEdit>("ReportRichEdit");
  QTextCursor cursor(report->document()->firstBlock());
  const QStringList labels = {"Function Name", "Align",     "SubBench1",
                              "SubBench2",     "SubBench3", "Bench"};
  for (int column = 0; column < fields.size(); ++column) {
    // The text cursor stands at the start of the field. Its rectangle is in the viewport's
    // coordinates and is mapped to the window, as the label's corner is below, so that both can be
    // compared.
    const int fieldLeft =
        report->viewport()->mapTo(form_.get(), report->cursorRect(cursor).topLeft()).x();
    QLabel* label = nullptr;
    for (QLabel* candidate : Find<QWidget>("ReportColumnLabels")->findChildren<QLabel*>()) {
      if (candidate->text() == labels[column]) label = candidate;
    }
    QVERIFY2(label != nullptr, qPrintable(labels[column]));
    const int labelLeft = label->mapTo(form_.get(), QPoint(0, 0)).x();
    // Two pixels are allowed for rounding and for the margins of the two widgets.
    QVERIFY2(qAbs(fieldLeft - labelLeft) <= 2, qPrintable(QString("%1: field at %2, label at %3")
                                                              .arg(labels[column])
                                                              .arg(fieldLeft)
                                                              .arg(labelLeft)));
    // Moves over the field and its TAB: 24 characters of the first name plus 1 make 25. After the
    // last field the cursor stays where it is, because the check of the total's right edge below
    // starts from it.
    if (column + 1 < fields.size()) {
      cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor,
                          int(fields[column].size()) + 1);
    }
  }
  // The total is not hidden under the report's scroll bar.
  const int totalRight =
      report->cursorRect(cursor).x() + report->fontMetrics().horizontalAdvance(fields.last());
  QVERIFY2(totalRight <= report->viewport()->width(), "the Bench column lies under the scroll bar");
}

void TestMainWindow::functionSelectionFollowsClicksAndCode() {
  CreateForm();
  Select(kReference);
  // A click must arrive in both places, the controller's index and the global function pointer
  // that the commands call.
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), 4);
  QVERIFY(StrToInt32Function == static_cast<TStrToInt32Function>(ReferenceStrToInt32));

  // The same in the other direction: a selection made by code has to check the radio button too.
  form_->Controller().FunctionSelection().SetItemIndex(2);
  QVERIFY(
      Find<QWidget>("FunctionSelectionRadioGroup")->findChildren<QRadioButton*>()[2]->isChecked());
  QVERIFY(StrToInt32Function == StrToInt32_GAV_Pas_24_c);

  // Index -1 clears the selection, and no button may stay checked. The function pointer is left at
  // the last selected function, which the check below relies on.
  form_->Controller().FunctionSelection().SetItemIndex(-1);
  for (const QRadioButton* item :
       Find<QWidget>("FunctionSelectionRadioGroup")->findChildren<QRadioButton*>())
    QVERIFY(!item->isChecked());
  QVERIFY(StrToInt32Function == StrToInt32_GAV_Pas_24_c);

  // Selecting again by a click must work when no button was checked before.
  Select(kRejecter);
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), 5);
  QVERIFY(StrToInt32Function == Test_RejectEverything);
}

void TestMainWindow::validateAddsLinesWithoutClearing() {
  CreateForm();
  Select(kReference);
  Click("ValidateButton");
  Click("ValidateButton");
  Select(kNullReader);
  Click("ValidateButton");
  const QString passed = QString(kReference) + "\t" + Digit(ReferenceStrToInt32) + "\tPassed";
  // Validation lines are added under the ones already there, repeated names included, and in the
  // order of the clicks, not sorted.
  QCOMPARE(ReportLines(),
           QStringList(
               {passed, passed, QString(kNullReader) + "\t" + DigitOf(kNullReader) + "\tFailed"}));
  QCOMPARE(Status(), QString("Validate Completed"));
  QCOMPARE(Find<QPushButton>("ValidateButton")->text(), QString("Validate"));
  // Validating a single entry writes no log; Validate All does.
  QVERIFY(!QFile::exists(ValidationLog()));
}

void TestMainWindow::validateAllFasterValidation() {
  CreateForm();
  Find<QCheckBox>("FasterValidationCheckBox")->setChecked(true);
  Click("ValidateAllButton");

  // Faster Validation keeps the entries whose names end in "_a", so the copies b, c and d of 24
  // are left out and four of the seven lines remain.
  const QStringList expected = {
      "StrToInt32_GAV_Pas_24_a\t" + DigitOf("StrToInt32_GAV_Pas_24_a") + "\tPassed",
      QString(kReference) + "\t" + DigitOf(kReference) + "\tPassed",
      QString(kRejecter) + "\t" + DigitOf(kRejecter) + "\tFailed",
      QString(kNullReader) + "\t" + DigitOf(kNullReader) + "\tFailed",
  };
  QCOMPARE(ReportLines(), expected);
  QCOMPARE(Status(), QString("Validate All Completed"));
  QCOMPARE(Find<QPushButton>("ValidateAllButton")->text(), QString("Validate All"));
  // The command moves the selection along the list and leaves it at the last entry, index 6.
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), kSortedNames.size() - 1);

  QList<QStringList> blocks = LogBlocks(ValidationLog());
  QCOMPARE(blocks.size(), 1);
  QVERIFY2(HeaderPattern("validation").match(blocks[0][0]).hasMatch(), qPrintable(blocks[0][0]));
  // The first two lines of a block are its header and the line about system and processor; the
  // report's lines follow.
  QCOMPARE(blocks[0].mid(2), expected);
  QVERIFY(!QFile::exists(BenchmarkLog()));

  // A second run appends its own block and leaves the first as it was.
  const QStringList firstBlock = blocks[0];
  Click("ValidateAllButton");
  blocks = LogBlocks(ValidationLog());
  QCOMPARE(blocks.size(), 2);
  QCOMPARE(blocks[0], firstBlock);
  // Validate All does not clear the report, and the log takes the report as it stands. The second
  // block therefore holds eight lines, the first run's four and the same four again.
  QCOMPARE(blocks[1].mid(2), expected + expected);
}

void TestMainWindow::validateAllEveryEntry() {
  CreateForm();
  Click("ValidateAllButton");
  // The engine was asked about each of the seven entries once and in sorted order, so the copies
  // b, c and d are included when the box is unchecked.
  QCOMPARE(validated_, kSortedNames);
  const QStringList lines = ReportLines();
  QCOMPARE(lines.size(), kSortedNames.size());
  for (int i = 0; i < lines.size(); ++i) {
    const bool faulty = kSortedNames[i] == kRejecter || kSortedNames[i] == kNullReader;
    QCOMPARE(lines[i], kSortedNames[i] + "\t" + DigitOf(kSortedNames[i]) +
                           (faulty ? "\tFailed" : "\tPassed"));
  }
  QCOMPARE(LogBlocks(ValidationLog()).size(), 1);
}

// The real validation driver, without Faster Validation: both faulty candidates fail at once.
void TestMainWindow::realValidationOfFaultyCandidates() {
  CreateForm();
  // Must follow CreateForm, which installs the quick operations. From here on the buttons run the
  // real validation driver.
  form_->Controller().Engine() = SystemEngineOperations();
  Select(kRejecter);
  Click("ValidateButton");
  Select(kNullReader);
  Click("ValidateButton");
  QCOMPARE(ReportLines(),
           QStringList({QString(kRejecter) + "\t" + DigitOf(kRejecter) + "\tFailed",
                        QString(kNullReader) + "\t" + DigitOf(kNullReader) + "\tFailed"}));
}

// The real validation driver with Faster Validation over the reference and the faulty candidates.
void TestMainWindow::realFasterValidateAll() {
  // All three names end in "_a", so Faster Validation leaves none of them out.
  CreateForm({}, {kTestRegistry[0], kTestRegistry[1], kTestRegistry[2]});
  form_->Controller().Engine() = SystemEngineOperations();
  Find<QCheckBox>("FasterValidationCheckBox")->setChecked(true);
  // Press and a wait of its own, because Click gives up after 60 seconds. The wait allowed here is
  // 3600 * 1000 ms, one hour.
  Press("ValidateAllButton");
  // The real Faster Validation takes a minute or more.
  WaitForCommandEnd(3600 * 1000);
  QCOMPARE(ReportLines(),
           QStringList({QString(kReference) + "\t" + DigitOf(kReference) + "\tPassed",
                        QString(kRejecter) + "\t" + DigitOf(kRejecter) + "\tFailed",
                        QString(kNullReader) + "\t" + DigitOf(kNullReader) + "\tFailed"}));
  QCOMPARE(LogBlocks(ValidationLog()).size(), 1);
}

// The real sub-benchmarks on the reference give a line of six fields whose total is their sum.
void TestMainWindow::realBenchmarkLine() {
  CreateForm();
  form_->Controller().Engine() = SystemEngineOperations();
  Select(kReference);
  Click("BenchmarkButton");
  const QStringList lines = ReportLines();
  QCOMPARE(lines.size(), 1);
  // Anchored at both ends: name, one hexadecimal placement digit, three figures and the total,
  // separated by TABs and without decimals.
  const QRegularExpressionMatch match =
      QRegularExpression(
          "^StrToInt32_RTL_Pas_1_a\\t([0-9A-F])\\t(\\d+)\\t(\\d+)\\t(\\d+)\\t(\\d+)$")
          .match(lines[0]);
  QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
  QCOMPARE(match.captured(1), Digit(ReferenceStrToInt32));
  // Each of the four numbers is rounded on its own and can be off by half a unit, so the sum can
  // differ from the total by up to 2. Three figures of 10.4 are shown as 10 and add up to 30,
  // while their total of 31.2 is shown as 31.
  const int sum = match.captured(2).toInt() + match.captured(3).toInt() + match.captured(4).toInt();
  // The total is the sum of the unrounded figures.
  QVERIFY(qAbs(sum - match.captured(5).toInt()) <= 2);
  QCOMPARE(Find<QPushButton>("BenchmarkButton")->text(), QString("Benchmark"));
  QVERIFY(!QFile::exists(BenchmarkLog()));
}

// A failure line clears the report before the next benchmark, as a validation line does.
void TestMainWindow::benchmarkFailureLineClearsNextRun() {
  CreateForm();
  Select(kReference);
  Click("ValidateButton");
  Select(kRejecter);
  Click("BenchmarkButton");
  // A failed benchmark shows "Failed" in the placement column and 9999 in the four figure columns,
  // which puts it behind the measured lines when the report is sorted.
  const QString rejected = QString(kRejecter) + "\tFailed\t9999\t9999\t9999\t9999";
  QCOMPARE(ReportLines(), QStringList({rejected}));

  // The failure line of the run before must be gone: the report holds the new failure alone.
  Select(kNullReader);
  Click("BenchmarkButton");
  QCOMPARE(ReportLines(), QStringList({QString(kNullReader) + "\tFailed\t9999\t9999\t9999\t9999"}));

  // Two successful runs in a row. The first clears the old failure line, the second keeps the line
  // of the first, and the report is sorted by total: 300 stands above 900 although it came later.
  Select(kReference);
  Click("BenchmarkButton");
  Select("StrToInt32_GAV_Pas_24_a");
  Click("BenchmarkButton");
  QCOMPARE(ReportLines(),
           QStringList(
               {"StrToInt32_GAV_Pas_24_a\t" + DigitOf("StrToInt32_GAV_Pas_24_a") +
                    "\t100\t100\t100\t300",
                QString(kReference) + "\t" + Digit(ReferenceStrToInt32) + "\t300\t300\t300\t900"}));
}

void TestMainWindow::benchmarkAllSortsAnalysesAndLogsOnce() {
  CreateForm();
  Select(kReference);
  Click("ValidateButton");
  Click("BenchmarkAllButton");

  // Builds the line of a first pass, in which the three sub-benchmarks have the same figure: 98
  // gives 98, 98, 98 and 294.
  const auto line = [](const char* name, int figure) {
    return QString(name) + "\t" + DigitOf(name) +
           QString("\t%1\t%1\t%1\t%2").arg(figure).arg(3 * figure);
  };
  const QString failedTail = "\tFailed\t9999\t9999\t9999\t9999";
  // Ordered by total, from 294 to 900, and the two failures last. Their totals are equal, and they
  // keep the order in which they were benchmarked.
  const QStringList expected = {
      line("StrToInt32_GAV_Pas_24_c", 98),
      line("StrToInt32_GAV_Pas_24_a", 100),
      line("StrToInt32_GAV_Pas_24_d", 101),
      line("StrToInt32_GAV_Pas_24_b", 104),
      line(kReference, 300),
      QString(kRejecter) + failedTail,
      QString(kNullReader) + failedTail,
  };
  QCOMPARE(ReportLines(), expected);

  // Every candidate found the report cleared of the validation line and sorted by total.
  QCOMPARE(reportAtBenchmarkStart_.size(), kSortedNames.size());
  QVERIFY(reportAtBenchmarkStart_[0].isEmpty());
  // The order holds after each line that arrives, not just at the end of the run.
  for (const QStringList& shown : reportAtBenchmarkStart_) {
    for (int i = 1; i < shown.size(); ++i) QVERIFY(Total(shown[i - 1]) <= Total(shown[i]));
  }

  // No name repeats; the copies 24_c (294) and 24_b (312) differ most: 100 * 18 / 303.
  for (const char* name :
       {"SpreadBench1Edit", "SpreadBench2Edit", "FunctionNameEdit", "MaxSpreadBenchPercentageEdit"})
    QCOMPARE(Edit(name), QString());
  QCOMPARE(Edit("AlignSpreadBench1Edit"), QString("294"));
  QCOMPARE(Edit("AlignSpreadBench2Edit"), QString("312"));
  QCOMPARE(Edit("AlignMaxSpreadBenchPercentageEdit"), OneDecimal("5.9"));
  QCOMPARE(Edit("AlignFunctionName1Edit"), QString("StrToInt32_GAV_Pas_24_c"));
  QCOMPARE(Edit("AlignFunctionName2Edit"), QString("StrToInt32_GAV_Pas_24_b"));

  // Benchmark All walks the selection along as well, and ends on the last entry of the list, not
  // on the fastest of the report.
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), kSortedNames.size() - 1);
  QCOMPARE(Find<QPushButton>("BenchmarkAllButton")->text(), QString("Benchmark All"));
  const QList<QStringList> blocks = LogBlocks(BenchmarkLog());
  QCOMPARE(blocks.size(), 1);
  QVERIFY2(HeaderPattern("benchmark").match(blocks[0][0]).hasMatch(), qPrintable(blocks[0][0]));
  QVERIFY2(QRegularExpression("^OS: \".*\"\\. CPU :\".* / .*\"\\.$").match(blocks[0][1]).hasMatch(),
           qPrintable(blocks[0][1]));
  // The log is written once, when the run is over, and holds the sorted report.
  QCOMPARE(blocks[0].mid(2), expected);
  QVERIFY(!QFile::exists(ValidationLog()));
}

// Bench Test over the real copies and the reference: three passes, no failure line in between.
void TestMainWindow::benchTestThreeLinesPerCandidateNoLog() {
  // Three entries that all succeed, since a failure would add lines that are cleared before the
  // next pass.
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  Click("BenchTestButton");
  const QStringList lines = ReportLines();
  // Three passes over three entries.
  QCOMPARE(lines.size(), 9);
  for (const QString& name : {QString("StrToInt32_GAV_Pas_24_a"),
                              QString("StrToInt32_GAV_Pas_24_b"), QString(kReference)})
    QCOMPARE(lines.filter(QRegularExpression("^" + name + "\\t")).size(), 3);
  for (int i = 1; i < lines.size(); ++i) QVERIFY(Total(lines[i - 1]) <= Total(lines[i]));

  // The passes of 24_a total 300, 301 and 302: 100 * 2 / 301 is the widest spread of one name.
  QCOMPARE(Edit("FunctionNameEdit"), QString("StrToInt32_GAV_Pas_24_a"));
  QCOMPARE(Edit("SpreadBench1Edit"), QString("300"));
  QCOMPARE(Edit("SpreadBench2Edit"), QString("302"));
  QCOMPARE(Edit("MaxSpreadBenchPercentageEdit"), OneDecimal("0.7"));
  QCOMPARE(EditColour("MaxSpreadBenchPercentageEdit"), QColor(Qt::green));
  QCOMPARE(Find<QPushButton>("BenchTestButton")->text(), QString("Bench Test"));
  // Unlike Benchmark All, Bench Test leaves no log.
  QVERIFY(!QFile::exists(BenchmarkLog()));
}

void TestMainWindow::cleanRemovesRepeatedLines() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  Click("BenchTestButton");
  const QStringList before = ReportLines();
  Click("CleanButton");
  QStringList expected;
  QStringList names;
  // Keeps the first line of each name. The report is sorted, so that is the name's fastest pass:
  // of 300, 301 and 302 for 24_a, the line with 300 stays.
  for (const QString& line : before) {
    if (!names.contains(line.section('\t', 0, 0))) {
      names.append(line.section('\t', 0, 0));
      expected.append(line);
    }
  }
  QCOMPARE(ReportLines(), expected);
  // With one line for each name there is no spread within a name any more, so these fields are
  // emptied and the colour returns to neutral. Old values left there would describe lines that are
  // gone.
  for (const char* name :
       {"SpreadBench1Edit", "SpreadBench2Edit", "FunctionNameEdit", "MaxSpreadBenchPercentageEdit"})
    QCOMPARE(Edit(name), QString());
  QCOMPARE(EditColour("MaxSpreadBenchPercentageEdit"),
           form_->palette().color(QPalette::ToolTipBase));
}

void TestMainWindow::alignCheckGreenForDistinctPlacements() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4], kTestRegistry[5],
                  kTestRegistry[6]});
  Click("AlignCheckButton");
  QStringList expected;
  // The placement check lists a name and its digit, without figures, in the sorted order; the five
  // entries registered here are the first five of kSortedNames.
  for (const QString& name : kSortedNames.mid(0, 5)) expected.append(name + "\t" + DigitOf(name));
  QCOMPARE(ReportLines(), expected);
  // No shared placement: an empty field on green.
  QCOMPARE(Edit("AlignCheckEdit"), QString());
  QCOMPARE(EditColour("AlignCheckEdit"), QColor(Qt::green));
}

// Two entries with the same function under the suffixes _a and _b share their placement.
void TestMainWindow::alignCheckRedForSharedPlacement() {
  CreateForm({}, {kTestRegistry[0],
                  {"StrToInt32_DUP_Pas_5_a", StrToInt32_GAV_Pas_25_a},
                  {"StrToInt32_DUP_Pas_5_b", StrToInt32_GAV_Pas_25_a}});
  Click("AlignCheckButton");
  // The field names the candidate without the suffix of its copies, for the two entries differ in
  // nothing but "_a" and "_b".
  QCOMPARE(Edit("AlignCheckEdit"), QString("StrToInt32_DUP_Pas_5"));
  QCOMPARE(EditColour("AlignCheckEdit"), QColor(Qt::red));
  QCOMPARE(ReportLines().size(), 3);
}

void TestMainWindow::clearKeepsAnalysisFields() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  Click("BenchTestButton");
  QStringList analysis;
  for (const char* name : kEditNames) analysis.append(Edit(name));
  // Makes sure there is an analysis to keep. Without it the comparison below would also pass if
  // the fields had been empty all along.
  QVERIFY(!Edit("AlignFunctionName1Edit").isEmpty());
  Click("ClearButton");
  QVERIFY(ReportLines().isEmpty());
  QStringList after;
  for (const char* name : kEditNames) after.append(Edit(name));
  QCOMPARE(after, analysis);
}

void TestMainWindow::saveThroughDialog() {
  CreateForm();
  Select(kReference);
  Click("ValidateButton");
  const QString target = dir_->filePath("saved.txt");
  const QString line = QString(kReference) + "\t" + Digit(ReferenceStrToInt32) + "\tPassed";

  // Saves through the dialog into `target`; `confirmation` receives the question asked before
  // an existing file is replaced, if any.
  QString directory, proposed, confirmation;
  QStringList filters;
  const auto saveAs = [&] {
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      // The proposals are read first, as selectFile below replaces them by the test's own target.
      directory = dialog->directory().absolutePath();
      proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
      filters = dialog->nameFilters();
      dialog->selectFile(target);
      // The question about replacing appears from within accept, so the function that answers it
      // has to be waiting before accept is called. Without an existing file there is no question,
      // and no answer may be prepared.
      if (QFile::exists(target)) {
        OnNextModal([&](QWidget* question) {
          auto* box = qobject_cast<QMessageBox*>(question);
          QVERIFY(box != nullptr);
          confirmation = box->text();
          box->button(QMessageBox::Yes)->click();
        });
      }
      // QFileDialog::accept is protected, but it is a slot and can be called by name through the
      // meta-object system.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    Click("SaveAsSpeedButton");
  };

  // The status bar says where the run logs go.
  QCOMPARE(Find<QLabel>("RunLogFolderLabel")->text(), "Run logs: " + QDir::currentPath());
  saveAs();
  // The test's own folder is writable, so Save proposes it, as it proposes the program's folder.
  QCOMPARE(directory, QDir(QCoreApplication::applicationDirPath()).absolutePath());
  // The proposed name is the controller's results file name, whose fixed start and ending are
  // checked in the next line.
  QCOMPARE(proposed, QString::fromStdString(form_->Controller().ResultsFileName()));
  QVERIFY(proposed.startsWith("StrToInt32_1.0.7_Results_") && proposed.endsWith(".txt"));
  QCOMPARE(filters, QStringList({"Text files (*.txt *.TXT)",
                                 "CSV of the last run's results (*.csv *.CSV)"}));
  // FileLines splits at CR LF, so this also shows that the saved text ends its lines that way.
  QCOMPARE(FileLines(target), QStringList({line}));
  // The first save finds no file and must not ask.
  QVERIFY(confirmation.isEmpty());

  Click("ValidateButton");
  saveAs();
  QVERIFY2(confirmation.contains("saved.txt"), "no question before replacing the file");
  // The report holds two lines by now and the file has exactly these two. Had the save appended to
  // the old file, there would be three.
  QCOMPARE(FileLines(target), QStringList({line, line}));
}

void TestMainWindow::printToPdf() {
  CreateForm();
  Select(kReference);
  Click("ValidateButton");
  QPrinter printer(QPrinter::HighResolution);
  // PDF output needs no printer on the machine, and the file can be read back.
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir_->filePath("report.pdf");
  printer.setOutputFileName(pdf);
  form_->PrintReport(printer);

  QFile file(pdf);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  QVERIFY(content.startsWith("%PDF"));
  QCOMPARE(printer.docName(), QString("StrToInt32 Benchmark Results"));
  const QString title = "StrToInt32 Benchmark Results";
  QByteArray utf16;
  // A PDF may store its title as plain characters or as UTF-16 with the high byte first, so "S" is
  // looked for as 0x53 or as 0x00 0x53. Finding either form is enough.
  for (const QChar c : title) utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  QVERIFY2(content.contains(title.toLatin1()) || content.contains(utf16),
           "the document title is not in the PDF");
}

// The failure report's message may hold NULs; the box shows each of them instead of stopping there.
void TestMainWindow::messageBoxShowsNuls() {
  CreateForm();
  QString caption, text;
  int buttons = 0;
  // The values are copied out of the box while it is open, because the box may not outlive the
  // call that shows it.
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    caption = box->windowTitle();
    text = box->text();
    buttons = int(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  // The literal is split after "\0". Written in one piece, "\01" would be read as a single octal
  // escape with the value 1, and both the NUL and the digit would be lost.
  static constexpr char kMessage[] =
      "String: 0\0"
      "1Result: 0";
  // The length is passed along, because a string made from the pointer alone would end at the
  // inner NUL. The 1 subtracted is the literal's own closing NUL.
  EngineForm->ShowMessageBox("Error", std::string(kMessage, sizeof kMessage - 1));
  QCOMPARE(caption, QString("Error"));
  // U+2400 is the visible symbol for NUL. The text after it must still be there.
  QCOMPARE(text, QString("String: 0") + QChar(0x2400) + "1Result: 0");
  QCOMPARE(buttons, 1);
}

void TestMainWindow::aboutBoxIsModalWithIcon() {
  CreateForm();
  QString caption;
  QSize size;
  bool iconShown = false, okIsDefault = false;
  OnNextModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    size = modal->size();
    // Looked up with plain findChild and null checks, since Find searches below the main window
    // and ends the program when a control is missing.
    const QLabel* icon = modal->findChild<QLabel*>("ProgramIcon");
    iconShown = icon != nullptr && !icon->pixmap().isNull();
    auto* ok = modal->findChild<QPushButton*>("OKButton");
    okIsDefault = ok != nullptr && ok->isDefault() && ok->text() == "OK";
    if (ok != nullptr) ok->click();
  });
  Click("AboutSpeedButton");
  QCOMPARE(caption, QString("About"));
  QCOMPARE(size, QSize(227, 233));
  QVERIFY(iconShown);
  QVERIFY(okIsDefault);
  // The click on OK has closed the box, and no other modal window is left behind.
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMainWindow::closeWritesSettings() {
  CreateForm();
  Select(kReference);
  Find<QCheckBox>("ShowErrorDialogCheckBox")->setChecked(true);
  Click("CloseBitBtn");
  QVERIFY(!form_->isVisible());
  const QString settings = FileText(SettingsFile());
  // The number is the index in the sorted list, 4 for the reference. Other keys may stand between
  // the section's name and this one, and lines may end with or without CR.
  QVERIFY2(QRegularExpression("^\\[Settings\\]\r?\n(.+\r?\n)*SelectedFunction=4\r?\n")
               .match(settings)
               .hasMatch(),
           qPrintable(settings));
  // In multi-line mode ^ and $ match at each line, so the whole line has to fit and a longer value
  // such as "01" does not pass.
  QVERIFY(settings.contains(
      QRegularExpression("^FasterValidation=0\r?$", QRegularExpression::MultilineOption)));
  QVERIFY(settings.contains(
      QRegularExpression("^ShowErrorDialog=1\r?$", QRegularExpression::MultilineOption)));

  // The next start finds them.
  form_.reset();
  // The first window is gone at this point, so the second can know the selection and the check box
  // only from the file.
  CreateForm();
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), 4);
  QVERIFY(
      Find<QWidget>("FunctionSelectionRadioGroup")->findChildren<QRadioButton*>()[4]->isChecked());
  QVERIFY(Find<QCheckBox>("ShowErrorDialogCheckBox")->isChecked());
}

// Settings that cannot be written: the window says why and asks whether to close without them.
void TestMainWindow::closeFailureKeepsWindowOpen() {
  CreateForm();
  // A plain file takes the place of the directory in the settings path. Nothing can be created
  // below a file, whatever rights the user running the test has.
  WriteTextFile(dir_->filePath("not-a-directory"), "");
  form_->Controller().SetSettingsFileName(
      dir_->filePath("not-a-directory/Norvik.Ini").toStdString());
  // Closes the window, gives the question the wanted answer and returns the question's text. The
  // click comes back after the box is closed, so `message` is filled by then.
  const auto closeAnswering = [&](QMessageBox::StandardButton answer) {
    QString message;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      message = box->text();
      box->button(answer)->click();
    });
    Click("CloseBitBtn");
    return message;
  };
  // "No" keeps the window open with its state, so the same window can be asked again below. "Yes"
  // closes it and leaves no settings file.
  const QString message = closeAnswering(QMessageBox::No);
  QVERIFY(form_->isVisible());
  QVERIFY2(message.startsWith("Unable to write to ") && message.contains("without saving"),
           qPrintable(message));
  closeAnswering(QMessageBox::Yes);
  QVERIFY(!form_->isVisible());
  QVERIFY(!QFile::exists(dir_->filePath("not-a-directory/Norvik.Ini")));
}

void TestMainWindow::commandLineClearAndBenchmark() {
  // Written before the window exists, as the switches are carried out soon after it shows.
  // RunFileName gives the same names that the controller will use.
  WriteTextFile(QString::fromStdString(RunFileName(ValidationLogNameFormat)),
                "old validation block\r\n");
  WriteTextFile(QString::fromStdString(RunFileName(BenchmarkLogNameFormat)),
                "old benchmark block\r\n");
  CreateForm({"-c", "-b"});
  QTRY_VERIFY(exitCode_.has_value());
  QCOMPARE(*exitCode_, 0);
  // The clear switch removed this log, and the benchmark does not write it again.
  QVERIFY(!QFile::exists(ValidationLog()));
  const QList<QStringList> blocks = LogBlocks(BenchmarkLog());
  // The old text had no empty line after it. Had it stayed in the file, it would be the first line
  // of this block, and the header check below would fail.
  QCOMPARE(blocks.size(), 1);
  QVERIFY(HeaderPattern("benchmark").match(blocks[0][0]).hasMatch());
  // Header and system line plus one line for each of the seven entries, failures included.
  QCOMPARE(blocks[0].size(), 2 + kSortedNames.size());
  // A run started from the command line ends without saving settings.
  QVERIFY(!QFile::exists(SettingsFile()));
}

void TestMainWindow::commandLineBenchmarkWinsOverValidate() {
  // Switches work with a slash and in capitals as well as with a dash. Given both, the benchmark
  // alone runs: no entry is validated, and there is no validation log.
  CreateForm({"/B", "/V"});
  QTRY_VERIFY(exitCode_.has_value());
  QCOMPARE(*exitCode_, 0);
  QVERIFY(validated_.isEmpty());
  QCOMPARE(LogBlocks(BenchmarkLog()).size(), 1);
  QVERIFY(!QFile::exists(ValidationLog()));
}

// V validates every entry with Faster Validation off, and that unchecking is not saved.
void TestMainWindow::commandLineValidate() {
  QDir().mkpath(configDir_);
  // The saved setting asks for Faster Validation, which would leave out three of the seven
  // entries. The switch has to overrule it for this run.
  WriteTextFile(SettingsFile(), "[Settings]\nFasterValidation=1\n");
  CreateForm({"-V"});
  QTRY_VERIFY(exitCode_.has_value());
  QCOMPARE(*exitCode_, 0);
  QVERIFY(!Find<QCheckBox>("FasterValidationCheckBox")->isChecked());
  QCOMPARE(validated_, kSortedNames);
  QCOMPARE(LogBlocks(ValidationLog()).size(), 1);
  QVERIFY(!QFile::exists(BenchmarkLog()));
  QFile settings(SettingsFile());
  QVERIFY(settings.open(QIODevice::ReadOnly));
  // Compared byte for byte: the user's own choice is still in the file, and no other key was
  // added.
  QCOMPARE(settings.readAll(), QByteArray("[Settings]\nFasterValidation=1\n"));
}

void TestMainWindow::commandLineClearOnly() {
  WriteTextFile(QString::fromStdString(RunFileName(ValidationLogNameFormat)), "old\r\n");
  WriteTextFile(QString::fromStdString(RunFileName(BenchmarkLogNameFormat)), "old\r\n");
  // A saved report lies beside the two logs. The clear switch is for the logs and must leave it
  // alone.
  WriteTextFile(QString::fromStdString(RunFileName(ResultsFileNameFormat)), "kept\r\n");
  CreateForm({"-C"});
  // The switch is carried out from the event loop, so the files may still be there right after
  // CreateForm.
  QTRY_VERIFY(!QFile::exists(ValidationLog()) && !QFile::exists(BenchmarkLog()));
  // Gives a wrongly requested program end the time to show up before its absence is checked.
  QTest::qWait(50);
  QVERIFY(!exitCode_.has_value());
  QVERIFY(form_->isVisible());
  QVERIFY(ReportLines().isEmpty());
  QVERIFY(QFile::exists(QString::fromStdString(form_->Controller().ResultsFileName())));
}

void TestMainWindow::commandLineWithoutSwitch_data() {
  QTest::addColumn<QString>("argument");
  // Letters run together are not split into two switches, and an argument without a dash or slash
  // is no switch. In both rows nothing may happen.
  QTest::newRow("two letters") << "-cv";
  QTest::newRow("file name") << "results.txt";
}

void TestMainWindow::commandLineWithoutSwitch() {
  QFETCH(QString, argument);
  WriteTextFile(QString::fromStdString(RunFileName(ValidationLogNameFormat)), "old\r\n");
  CreateForm({argument.toStdString()});
  // There is no event to wait for when nothing is expected, so a fixed time passes before the
  // checks.
  QTest::qWait(50);
  QVERIFY(!exitCode_.has_value());
  QVERIFY(QFile::exists(ValidationLog()));
  QVERIFY(ReportLines().isEmpty());
  QVERIFY(validated_.isEmpty() && passes_.empty());
}

// Counts the paint events of one widget.
class TPaintCounter : public QObject {
 public:
  // Installs itself as a filter on the widget, so each of the widget's events passes through
  // eventFilter below first. Qt drops the filter by itself when this object is destroyed, so it
  // can live on the stack of a test.
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    // Returning false hands the event on, and the widget still paints itself.
    return false;
  }
};

void TestMainWindow::repaintsAndShowsProgressDuringACommand_data() {
  QTest::addColumn<bool>("unattended");
  QTest::newRow("clicked") << false;
  QTest::newRow("unattended") << true;
}

// While the worker waits in a sub-benchmark the event loop runs: timers fire, the window paints,
// and the progress names the entry.
void TestMainWindow::repaintsAndShowsProgressDuringACommand() {
  QFETCH(bool, unattended);
  // Holds the worker at the second entry, 24_b, so one line is finished and the command is plainly
  // under way. It is set before CreateForm because the unattended row starts its command there.
  gateAtSubBench1Call_ = 2;
  CreateForm(unattended ? std::vector<std::string>{"-b"} : std::vector<std::string>{});
  if (!unattended) Press("BenchmarkAllButton");
  QTRY_VERIFY(gate_.Arrived());

  bool fired = false;
  // The timer can fire only if the window's thread returns to its event loop. A command that ran
  // on that thread, or blocked it, would keep this waiting until the timeout.
  QTimer::singleShot(10, [&] { fired = true; });
  QTRY_VERIFY(fired);
  auto* report = Find<QPlainTextEdit>("ReportRichEdit");
  TPaintCounter paints(report->viewport());
  // Asks for a repaint and waits until a paint event really arrives while the worker is still
  // held.
  report->viewport()->update();
  QTRY_VERIFY(paints.Paints > 0);

  QVERIFY(form_->Controller().CommandRunning());
  QCOMPARE(Find<QPushButton>("BenchmarkAllButton")->text(), QString("Running"));
  QVERIFY(!Find<QPushButton>("BenchmarkAllButton")->isEnabled());
  QVERIFY(Find<QPushButton>("StopButton")->isEnabled());
  // The worker's progress reaches the status bar through the event loop, so this polls where a
  // single look could come too early.
  QTRY_VERIFY2(Status().startsWith("Benchmarking 2 of 7: StrToInt32_GAV_Pas_24_b, SubBench1"),
               qPrintable(Status()));
  auto* progress = Find<QProgressBar>("ProgressBar");
  QVERIFY(progress->isVisible());
  QVERIFY2(progress->text().startsWith("2 of 7"), qPrintable(progress->text()));

  gate_.Open();
  // The unattended row ends with the program's exit code, the clicked one with the command. The
  // checks after it hold for both.
  if (unattended) {
    QTRY_VERIFY(exitCode_.has_value());
    QCOMPARE(*exitCode_, 0);
  } else {
    WaitForCommandEnd();
  }
  QCOMPARE(ReportLines().size(), kSortedNames.size());
  QCOMPARE(Status(), QString("Benchmark All Completed"));
  QVERIFY(!Find<QPushButton>("StopButton")->isEnabled());
}

// Clear, a radio button and the close box, clicked while Validate All runs: nothing of it is done,
// then or after.
void TestMainWindow::clicksDuringARunChangeNothingAfterIt() {
  // Two entries are finished and the third is held while the clicks are made.
  gateAtEntry_ = 3;
  CreateForm();
  Press("ValidateAllButton");
  QTRY_VERIFY(gate_.Arrived());
  QVERIFY(!Find<QPushButton>("ClearButton")->isEnabled());
  QVERIFY(!Find<QWidget>("FunctionSelectionRadioGroup")->isEnabled());
  // These clicks meet disabled controls. They must not be queued up and carried out after the run
  // either, which is what the checks after the gate's opening look for.
  Press("ClearButton");
  Select(kRejecter);
  QString question;
  // The close box asks whether to stop the run. "No" has to leave both the run and the window as
  // they are.
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    question = box->text();
    box->button(QMessageBox::No)->click();
  });
  form_->close();
  QVERIFY2(question.contains("Stop it"), qPrintable(question));
  gate_.Open();
  WaitForCommandEnd();
  // Time for a late click or a postponed close to take effect, if there were one.
  QTest::qWait(50);

  QCOMPARE(ReportLines().size(), kSortedNames.size());
  QVERIFY(form_->isVisible());
  // The selection is where Validate All leaves it, index 6, and not at the rejecter with index 5,
  // which was clicked during the run.
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), kSortedNames.size() - 1);
  QVERIFY(StrToInt32Function == Test_ReadThroughNull);
  QCOMPARE(LogBlocks(ValidationLog()).size(), 1);
  QVERIFY(!QFile::exists(SettingsFile()));
  QVERIFY(Find<QPushButton>("ClearButton")->isEnabled());
}

void TestMainWindow::closeDuringARunStopsThenCloses() {
  gateAtEntry_ = 3;
  CreateForm();
  Press("ValidateAllButton");
  QTRY_VERIFY(gate_.Arrived());
  OnNextModal(
      [](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
  // Returns when the question is answered, with the worker still at the gate. The stop request is
  // therefore set before the gate opens, and the held entry ends the run without a line.
  form_->close();
  gate_.Open();
  // The window closes once the worker has ended, which takes some turns of the event loop.
  QTRY_VERIFY(!form_->isVisible());
  // Gate 3 leaves the lines of the first two entries. A stopped run writes no log.
  QCOMPARE(ReportLines().size(), 2);
  QVERIFY(!QFile::exists(ValidationLog()));
  // It closed as a window closes: the settings are written.
  QVERIFY(QFile::exists(SettingsFile()));
}

void TestMainWindow::stopLeavesTheFinishedLines_data() {
  // Each row holds the worker at one entry, stops there and names the lines that must be left. A
  // gate number of 0 switches that gate off, so each row uses the one that belongs to its command.
  QTest::addColumn<QString>("command");
  QTest::addColumn<int>("gateAtEntry");
  QTest::addColumn<int>("gateAtSubBench1Call");
  QTest::addColumn<bool>("escape");
  // The names of the lines left, in report order.
  QTest::addColumn<QStringList>("names");
  // Stopped at its first and only entry, so no line is left. The Bench Test row stops at call 3 +
  // 2 = 5: calls 1 to 3 are the first pass and call 4 is the second pass of 24_a, whose total of
  // 301 sorts right behind its 300.
  QTest::newRow("Validate") << "ValidateButton" << 1 << 0 << false << QStringList();
  QTest::newRow("Validate All") << "ValidateAllButton" << 3 << 0 << true << kSortedNames.mid(0, 2);
  QTest::newRow("Benchmark All") << "BenchmarkAllButton" << 0 << 3 << false
                                 << QStringList(
                                        {"StrToInt32_GAV_Pas_24_a", "StrToInt32_GAV_Pas_24_b"});
  // Over the copies 24_a, 24_b and the reference: the first pass and one entry of the second.
  QTest::newRow("Bench Test") << "BenchTestButton" << 0 << 3 + 2 << true
                              << QStringList({"StrToInt32_GAV_Pas_24_a", "StrToInt32_GAV_Pas_24_a",
                                              "StrToInt32_GAV_Pas_24_b", kReference});
}

void TestMainWindow::stopLeavesTheFinishedLines() {
  QFETCH(QString, command);
  QFETCH(int, gateAtEntry);
  QFETCH(int, gateAtSubBench1Call);
  QFETCH(bool, escape);
  QFETCH(QStringList, names);
  gateAtEntry_ = gateAtEntry;
  gateAtSubBench1Call_ = gateAtSubBench1Call;
  // The Bench Test row counts on passes of three entries; the other rows use the full test
  // registry.
  if (command == "BenchTestButton") {
    CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  } else {
    CreateForm();
  }
  // Keyboard shortcuts work in the active window, and the Escape rows depend on that.
  QApplication::setActiveWindow(form_.get());
  // The caption while idle, read before the command changes it to "Running", so it can be compared
  // after the stop.
  const QString designed = Find<QPushButton>(qPrintable(command))->text();
  Press(qPrintable(command));
  QTRY_VERIFY(gate_.Arrived());
  if (escape) {
    QTest::keyClick(form_.get(), Qt::Key_Escape);
  } else {
    Press("StopButton");
  }
  // Opened after the stop request, so the worker finds the request when it leaves the gate.
  gate_.Open();
  WaitForCommandEnd();

  // Names alone are compared, because the figures and verdicts are covered by other tests.
  QStringList left;
  for (const QString& line : ReportLines()) left.append(line.section('\t', 0, 0));
  QCOMPARE(left, names);
  QCOMPARE(Status(), QString("Stopped"));
  QCOMPARE(Find<QPushButton>(qPrintable(command))->text(), designed);
  QCOMPARE(Find<QPushButton>("BenchmarkAllButton")->text(), QString("Benchmark All"));
  // An incomplete run must not look like a complete one in the logs.
  QVERIFY(!QFile::exists(ValidationLog()));
  QVERIFY(!QFile::exists(BenchmarkLog()));
}

// Faster Validation runs the four "a" entries; the progress counts those and ends at 100 %.
void TestMainWindow::fasterValidationProgressCountsTheEntriesThatRun() {
  CreateForm();
  Find<QCheckBox>("FasterValidationCheckBox")->setChecked(true);
  Click("ValidateAllButton");
  auto* progress = Find<QProgressBar>("ProgressBar");
  // The last state stays visible after the command. If the bar counted the seven registered
  // entries, it would stop at 4 of 7.
  QCOMPARE(progress->value(), progress->maximum());
  QVERIFY2(progress->text().startsWith("4 of 4"), qPrintable(progress->text()));
  QVERIFY2(progress->text().contains("100"), qPrintable(progress->text()));
  QCOMPARE(Status(), QString("Validate All Completed"));
}

void TestMainWindow::chartShowsOneGroupPerCandidate() {
  // Held at the third entry, so the lines of 24_a and 24_b have arrived: two copies of one
  // candidate make one group with two bars.
  gateAtSubBench1Call_ = 3;
  CreateForm();
  Press("BenchmarkAllButton");
  QTRY_VERIFY(gate_.Arrived());
  const auto* chart = Find<TBenchmarkChartView>("BenchmarkChart");
  // It follows the report as the lines arrive.
  QCOMPARE(chart->Groups().size(), std::size_t(1));
  QCOMPARE(chart->Groups()[0].Bars.size(), std::size_t(2));
  gate_.Open();
  WaitForCommandEnd();

  QStringList bases;
  for (const TChartGroup& group : chart->Groups()) bases.append(QString::fromStdString(group.Base));
  // Copies are grouped by their name without the suffix, and each faulty candidate still gets a
  // group of its own.
  QCOMPARE(bases, QStringList({"StrToInt32_GAV_Pas_24", "StrToInt32_RTL_Pas_1",
                               "StrToInt32_TST_Pas_2", "StrToInt32_TST_Pas_3"}));
  QCOMPARE(chart->Groups()[0].Bars.size(), std::size_t(4));
  // The rejecter's bar is marked as failed, so its 9999 is not taken for a measured time.
  QVERIFY(chart->Groups()[2].Bars[0].Failed);

  // Saved as PNG, with the first sub-benchmark's colour in its bars.
  const QString png = dir_->filePath("chart.png");
  form_->SaveChart(png);
  const QImage image(png);
  QVERIFY(!image.isNull());
  QVERIFY(image.width() >= 640);
  // The picture has the height of the whole chart and not just of the part that the window shows.
  QCOMPARE(image.height(), chart->ContentHeight());
  // Counts the pixels in exactly the colour of the first sub-benchmark. More than 100 of them show
  // that bars were drawn, without fixing their size.
  int barPixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      barPixels += image.pixelColor(x, y) == QColor(68, 114, 196);
  }
  QVERIFY(barPixels > 100);

  // Printed after the report, on a page of its own.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir_->filePath("report.pdf");
  printer.setOutputFileName(pdf);
  form_->PrintReport(printer);
  QFile file(pdf);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  // Counts the page objects of the PDF. The character after "Page" is part of the search, so the
  // "/Type /Pages" node of the page tree is not counted. The two are the report's page and the
  // chart's.
  QCOMPARE(content.count("/Type /Page\n") + content.count("/Type /Page\r") +
               content.count("/Type /Page "),
           2);
}

void TestMainWindow::savedSelectionScrolledIntoView() {
  QDir().mkpath(configDir_);
  // The saved index is 500; with the program's full list the test expects the last entry to be
  // selected.
  WriteTextFile(SettingsFile(), "[Settings]\nSelectedFunction=500\n");
  CreateForm({}, everyCandidate_);
  const QList<QAbstractButton*> items =
      Find<QWidget>("FunctionSelectionRadioGroup")->findChildren<QAbstractButton*>();
  QAbstractButton* last = nullptr;
  for (QAbstractButton* item : items) {
    if (item->text() == QString::fromStdString(RegisteredFunctions.back().Name)) last = item;
  }
  // Stops here if the button was not found or not checked, since its place in the scroller would
  // mean nothing then.
  QVERIFY(last != nullptr && last->isChecked());
  auto* scroller = Find<QWidget>("FunctionSelectionRadioGroup")->findChild<QScrollArea*>();
  // The button may be wider than the viewport, so its rectangle is first cut to the viewport's
  // width. The height of 1 << 20 is far more than the list needs and leaves a button below the
  // visible part uncut, which fails the check as it should.
  QTRY_VERIFY(scroller->viewport()->rect().contains(
      QRect(last->mapTo(scroller->viewport(), QPoint(0, 0)), last->size())
          .intersected(QRect(QPoint(0, 0), QSize(scroller->viewport()->width(), 1 << 20)))));
  // Bringing the entry into view must not scroll sideways and hide the beginnings of the names.
  QCOMPARE(scroller->horizontalScrollBar()->value(), 0);
}

void TestMainWindow::windowIsResizableAndFitsTheScreen() {
  CreateForm();
  const QRect available = form_->screen()->availableGeometry();
  // Polls because the window system may still adjust the frame after the window shows. The sizes
  // go into the failure message.
  QTRY_VERIFY2(available.contains(form_->frameGeometry()),
               qPrintable(QString("%1x%2 on %3x%4")
                              .arg(form_->frameGeometry().width())
                              .arg(form_->frameGeometry().height())
                              .arg(available.width())
                              .arg(available.height())));
  QVERIFY(form_->minimumSize().width() < available.width());
  auto* report = Find<QPlainTextEdit>("ReportRichEdit");
  const QSize before = report->size();
  form_->resize(form_->width() + 300, form_->height() + 200);
  // The extra height goes to the report in full, while of the 300 pixels of extra width it must
  // get more than 200; the rest may go to other columns.
  QTRY_VERIFY(report->width() > before.width() + 200 && report->height() == before.height() + 200);
}

// Enter presses the focused button, Tab follows the layout, Ctrl+C copies the report's selection.
void TestMainWindow::keyboardEnterTabAndCopy() {
  CreateForm();
  Select(kReference);
  auto* validate = Find<QPushButton>("ValidateButton");
  validate->setFocus();
  // The key goes to the focused button, and the one line in the report shows that it pressed this
  // button and no other.
  QTest::keyClick(validate, Qt::Key_Return);
  WaitForCommandEnd();
  QCOMPARE(ReportLines().size(), 1);

  QStringList order;
  QWidget* widget = validate;
  while (order.size() < 10) {
    widget = widget->nextInFocusChain();
    // The focus chain also holds widgets at which Tab does not stop, so those without Tab focus,
    // hidden ones and disabled ones are passed over. That is why RelativeFiguresCheckBox is
    // missing from the expected order: it is disabled while the precise mode is off.
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(form_.get()) &&
        widget->isEnabled())
      order.append(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                  : widget->objectName());
  }
  // The radio buttons have no object name and appear under their class name.
  QCOMPARE(
      order.mid(0, 9),
      QStringList({"BenchmarkButton", "ShowErrorDialogCheckBox", "AlignCheckEdit",
                   "AlignCheckButton", "FasterValidationCheckBox", "ExtendedValidationCheckBox",
                   "IsolatedValidationCheckBox", "PreciseBenchmarkCheckBox", "QRadioButton"}));

  auto* report = Find<QPlainTextEdit>("ReportRichEdit");
  Click("ValidateButton");
  report->setFocus();
  report->selectAll();
  QTest::keySequence(report, QKeySequence::Copy);
  // A text selection in Qt can separate its blocks with U+2029, the paragraph separator. It is
  // turned into a line feed before comparing, so either form on the clipboard passes.
  QCOMPARE(QGuiApplication::clipboard()->text().split(QChar(0x2029)).join('\n'),
           ReportLines().join('\n'));
}

// Standard output and standard error into files for the lifetime of the object.
class TCapturedOutput {
 public:
  // Works on the file descriptors 1 and 2 and not on one library's streams, so output is caught
  // whether it is written through stdio, Qt or directly.
  explicit TCapturedOutput(const QString& directory)
      : out_(directory + "/stdout.txt"), err_(directory + "/stderr.txt") {
    // Text still in the buffers belongs to the time before the capture and is written to the old
    // targets first.
    std::fflush(nullptr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    Redirect(out_, 1);
    Redirect(err_, 2);
  }
  ~TCapturedOutput() { Restore(); }
  void Restore() {
    // Restoring twice does nothing the second time. A test calls this before it reads the files,
    // and the destructor calls it again in any case, also when a failed check leaves the test
    // early.
    if (savedOut_ < 0) return;
    // Moves what is still buffered into the files before the descriptors are switched back;
    // otherwise it would end up on the console and be missing from Out() and Err().
    std::fflush(nullptr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
  }
  // Complete once Restore has run, since text may sit in the buffers until then.
  QString Out() const { return FileText(out_); }
  QString Err() const { return FileText(err_); }

 private:
  static void Redirect(const QString& fileName, int descriptor) {
    const int file =
        open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // After this the standard descriptor refers to the file itself, so the first descriptor can be
    // closed.
    dup2(file, descriptor);
    close(file);
  }
  QString out_;
  QString err_;
  // -1 stands for "nothing to restore", both before the capture starts and after it has been
  // undone.
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// -b with a directory where the benchmark log belongs: the program ends with the error on
// standard error, the block on standard output and its own exit code.
void TestMainWindow::unattendedRunWithAnUnwritableLogKeepsItsLines() {
  // A directory under the log's own name makes it impossible to create the file there, for any
  // user.
  QVERIFY(QDir().mkdir(QString::fromStdString(RunFileName(BenchmarkLogNameFormat))));
  // The capture starts before the window is created, because the unattended run may begin and end
  // inside CreateForm.
  TCapturedOutput output(dir_->path());
  CreateForm({"-b"});
  QTRY_VERIFY(exitCode_.has_value());
  // Comes before the first check, so that messages of failing checks go to the console again and
  // both files are complete.
  output.Restore();
  // 3 is the exit code for a run whose log could not be written; 0 would hide the loss from a
  // calling script.
  QCOMPARE(*exitCode_, 3);
  const QString errors = output.Err();
  QVERIFY2(errors.contains("Cannot create file \"" + BenchmarkLog() + "\"") &&
               errors.contains("standard output"),
           qPrintable(errors));
  // QtTest writes its own messages to standard output too: the block starts at its header.
  QStringList printed = output.Out().split("\r\n");
  while (!printed.isEmpty() && !printed[0].contains("] Running \"")) printed.removeFirst();
  // Header, system line, the lines, the empty line, the noise line and the end of the last line.
  QVERIFY2(printed.size() == 2 + kSortedNames.size() + 3, qPrintable(output.Out()));
  QCOMPARE(printed[2 + kSortedNames.size() + 1], QString("Machine noise not measured"));
  // Qt Test ends its lines with a bare line feed, so its messages stay glued to the front of the
  // header when the text is split at CR LF. What follows the last line feed is the header.
  printed[0] = printed[0].mid(printed[0].lastIndexOf('\n') + 1);
  QVERIFY2(HeaderPattern("benchmark").match(printed[0]).hasMatch(), qPrintable(printed[0]));
  QCOMPARE(printed.mid(2, kSortedNames.size()), ReportLines());
  QVERIFY(QFileInfo(BenchmarkLog()).isDir());
}

void TestMainWindow::noiseVerdictBesideTheReportAndAfterTheLogBlock_data() {
  QTest::addColumn<QList<double>>("calibration");
  QTest::addColumn<bool>("veryNoisy");
  // One calibration figure before each sub-benchmark of each entry.
  QList<double> steady, unsteady;
  for (int i = 0; i < 3 * 7; ++i) {
    steady.append(100);
    // i / 3 is the entry, so the figure changes from entry to entry and not within one: 100 three
    // times, 150 three times, 100 three times and so on.
    unsteady.append(i / 3 % 2 == 0 ? 100 : 150);
  }
  QTest::newRow("steady") << steady << false;
  QTest::newRow("unsteady") << unsteady << true;
}

// The run's verdict is shown beside the report and in the status bar, and logged after the block,
// which keeps exactly the report's lines; the analysis never sees it.
void TestMainWindow::noiseVerdictBesideTheReportAndAfterTheLogBlock() {
  QFETCH(QList<double>, calibration);
  QFETCH(bool, veryNoisy);
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  std::vector<double> figures(calibration.begin(), calibration.end());
  calibration_ = figures;
  // The verdict over the three entries' figures of the whole run.
  TNoiseSamples run;
  // Three entries use three figures each, so the run takes the first 9 of the 21; the verdict
  // expected is worked out from the same 9.
  run.Calibration.assign(figures.begin(), figures.begin() + 9);
  run.CalibrationMean = run.Calibration;
  const TNoiseVerdict expected =
      NoiseVerdictOf(SpecifiedModeNoise(run), 0, DecimalSeparator().toLatin1()[0]);
  // Checks the data themselves: each row has to reach the level it stands for, or the visibility
  // checks further down would prove nothing.
  QCOMPARE(expected.Level == TNoiseLevel::VeryNoisy, veryNoisy);
  Click("BenchmarkAllButton");

  const QString verdict = QString::fromStdString(expected.Text);
  QCOMPARE(Find<QLabel>("NoiseVerdictLabel")->text(), verdict);
  QVERIFY(Find<QLabel>("NoiseVerdictLabel")->isVisible());
  // The status bar's label may shorten its text for lack of room, so the full verdict is looked
  // for in its tool tip.
  QCOMPARE(Find<QLabel>("NoiseVerdictStatusLabel")->toolTip(), verdict);
  QVERIFY(Find<QLabel>("NoiseVerdictStatusLabel")->isVisible());
  QCOMPARE(Status(), QString("Benchmark All Completed"));
  // The warning that the spread colours mean little is shown for a very noisy run alone; its text
  // is there in either case.
  QCOMPARE(Find<QLabel>("SpreadColoursWarningLabel")->isVisible(), veryNoisy);
  QVERIFY(Find<QLabel>("SpreadColoursWarningLabel")->text().contains("not meaningful"));
  QCOMPARE(ReportLines().size(), 3);
  for (const QString& line : ReportLines()) QVERIFY(!line.contains("noise"));
  // The analysis still compares the two copies, although a verdict belongs to the run.
  QCOMPARE(Edit("AlignFunctionName1Edit"), QString("StrToInt32_GAV_Pas_24_a"));

  const QStringList log = FileLines(BenchmarkLog());
  // Header and system line, three report lines, then the empty line and the verdict.
  QCOMPARE(log.size(), 2 + 3 + 2);
  QCOMPARE(log.mid(2, 3), ReportLines());
  QCOMPARE(log[5], QString());
  QCOMPARE(log[6], verdict);

  // A new run replaces the verdict; a stopped one leaves none.
  gateAtSubBench1Call_ = subBench1Calls_ + 1;
  // The gate number set above is one more than the calls made so far, so this run is held at its
  // first entry.
  Press("BenchTestButton");
  QTRY_VERIFY(gate_.Arrived());
  // The old verdict disappears when a new run starts and not when it ends, so it never stands
  // beside lines it does not describe.
  QVERIFY(!Find<QLabel>("NoiseVerdictLabel")->isVisible());
  Press("StopButton");
  gate_.Open();
  WaitForCommandEnd();
  QVERIFY(!Find<QLabel>("NoiseVerdictLabel")->isVisible());
  QVERIFY(!Find<QLabel>("SpreadColoursWarningLabel")->isVisible());
}

// The option keys set the check boxes and the engines' settings; closing writes them back.
void TestMainWindow::optionsComeFromTheSettingsAndGoToTheEngines() {
  CreateForm();
  // Without a settings file Extended Validation is on and the other options are off. Relative
  // figures are disabled too, since they need the precise mode.
  QVERIFY(Find<QCheckBox>("ExtendedValidationCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("IsolatedValidationCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("PreciseBenchmarkCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("RelativeFiguresCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("RelativeFiguresCheckBox")->isEnabled());
  Click("ValidateAllButton");
  Click("BenchmarkButton");
  QCOMPARE(isolatedRuns_, 0);
  QVERIFY(validationSettings_.back().ExtendedValidation);
  // 0 jobs and a limit of 10 seconds are the defaults that reach the engine when the settings name
  // none.
  QCOMPARE(validationSettings_.back().Jobs, 0);
  QCOMPARE(validationSettings_.back().Calls.TimeoutSeconds, 10.0);
  QVERIFY(benchmarkSettings_.back().Mode == TBenchmarkMode::Specified);
  QVERIFY(!benchmarkSettings_.back().Relative);
  QVERIFY(benchmarkSettings_.back().CheckBeforeTiming);
  QCOMPARE(benchmarkSettings_.back().CheckCalls.TimeoutSeconds, 10.0);
  form_.reset();
  // Drops the settings of the first window's runs, so the loop further down sees those of the
  // second window alone.
  validationSettings_.clear();

  QDir().mkpath(configDir_);
  // Each value differs from its default, so a key that was not read would show.
  WriteTextFile(SettingsFile(),
                "[Settings]\nExtendedValidation=0\nIsolatedValidation=1\nPreciseBenchmark=1\n"
                "RelativeFigures=1\nValidationJobs=3\nCallTimeout=2\n");
  CreateForm();
  QVERIFY(!Find<QCheckBox>("ExtendedValidationCheckBox")->isChecked());
  QVERIFY(Find<QCheckBox>("IsolatedValidationCheckBox")->isChecked());
  QVERIFY(Find<QCheckBox>("PreciseBenchmarkCheckBox")->isChecked());
  QVERIFY(Find<QCheckBox>("RelativeFiguresCheckBox")->isChecked());
  QVERIFY(Find<QCheckBox>("RelativeFiguresCheckBox")->isEnabled());
  // Validate stays in this process; Validate All is isolated.
  Click("ValidateButton");
  // The isolated mode is set, and still the single Validate uses the plain operation; the counter
  // rises with Validate All.
  QCOMPARE(isolatedRuns_, 0);
  Click("ValidateAllButton");
  QCOMPARE(isolatedRuns_, 1);
  for (const TValidationSettings& settings : validationSettings_) {
    QVERIFY(!settings.ExtendedValidation);
    QCOMPARE(settings.Jobs, 3);
    QCOMPARE(settings.Calls.TimeoutSeconds, 2.0);
  }
  Click("BenchmarkButton");
  QVERIFY(benchmarkSettings_.back().Mode == TBenchmarkMode::Precise);
  QVERIFY(benchmarkSettings_.back().Relative);
  QCOMPARE(benchmarkSettings_.back().CheckCalls.TimeoutSeconds, 2.0);
  // The baseline is the reference unless another is chosen; Until asks for rounds until every
  // interval is that narrow, within the saved time limit.
  QCOMPARE(benchmarkSettings_.back().Baseline.Name, std::string(kReference));
  // 0 asks for no particular width, so the run is not prolonged to narrow its intervals.
  QCOMPARE(benchmarkSettings_.back().UntilPercent, 0.0);
  auto* baseline = Find<QComboBox>("BaselineComboBox");
  QVERIFY(baseline->isEnabled());
  QCOMPARE(baseline->currentText(), QString(kReference));
  baseline->setCurrentText("StrToInt32_GAV_Pas_24_b");
  Find<QDoubleSpinBox>("UntilSpinBox")->setValue(0.5);
  Click("BenchmarkButton");
  QCOMPARE(benchmarkSettings_.back().Baseline.Name, std::string("StrToInt32_GAV_Pas_24_b"));
  // The baseline is passed with its function as well as its name, and both must belong to the
  // newly chosen entry.
  QVERIFY(benchmarkSettings_.back().Baseline.Func == StrToInt32_GAV_Pas_24_b);
  QCOMPARE(benchmarkSettings_.back().UntilPercent, 0.5);
  QCOMPARE(benchmarkSettings_.back().MaxSeconds, 300.0);
  // Unchecking sends 0 to the engine although the spin box keeps its 0.5. The settings written at
  // the end still contain UntilPercent=0.5, so the user's choice is not lost.
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(false);
  QVERIFY(!baseline->isEnabled());
  QVERIFY(!Find<QDoubleSpinBox>("UntilSpinBox")->isEnabled());
  Click("BenchmarkButton");
  QVERIFY(!benchmarkSettings_.back().Relative);
  QCOMPARE(benchmarkSettings_.back().UntilPercent, 0.0);
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(true);

  // Relative figures without the precise mode are not offered, and not asked for.
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(false);
  QVERIFY(!Find<QCheckBox>("RelativeFiguresCheckBox")->isEnabled());
  Click("BenchmarkButton");
  QVERIFY(benchmarkSettings_.back().Mode == TBenchmarkMode::Specified);
  QVERIFY(!benchmarkSettings_.back().Relative);
  // Unpredictable input is the standard runs' kind; the precise mode wins over it.
  Find<QCheckBox>("UnpredictableInputCheckBox")->setChecked(true);
  Click("BenchmarkButton");
  QVERIFY(benchmarkSettings_.back().Mode == TBenchmarkMode::Unpredictable);
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  Click("BenchmarkButton");
  // Both boxes are checked here, and the precise mode is the one that reaches the engine.
  QVERIFY(benchmarkSettings_.back().Mode == TBenchmarkMode::Precise);
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(false);
  Find<QCheckBox>("ExtendedValidationCheckBox")->setChecked(true);
  Click("CloseBitBtn");
  const QString settings = FileText(SettingsFile());
  // What is saved are the states of the controls at closing, along with values that have no
  // control in this test and came from the file or the defaults, such as ValidationJobs=3 and
  // MaxTime=300.
  for (const char* line :
       {"ExtendedValidation=1", "IsolatedValidation=1", "PreciseBenchmark=0", "RelativeFigures=1",
        "UnpredictableInput=1", "ValidationJobs=3", "CallTimeout=2", "MaxTime=300",
        "Baseline=StrToInt32_GAV_Pas_24_b", "UntilPercent=0.5"}) {
    QVERIFY2(settings.contains(QRegularExpression(QString("^") + line + "\r?$",
                                                  QRegularExpression::MultilineOption)),
             qPrintable(settings));
  }

  // -V validates isolated when the setting says so.
  form_.reset();
  CreateForm({"-V"});
  QTRY_VERIFY(exitCode_.has_value());
  QCOMPARE(*exitCode_, 0);
  // Counted since the start of the test: one isolated run from the second window and one from this
  // one.
  QCOMPARE(isolatedRuns_, 2);
  QVERIFY(validationSettings_.back().ExtendedValidation);
  QVERIFY(!validationSettings_.back().FasterValidation);
}

void TestMainWindow::unusableOptionValuesAreToldAndGiveTheDefaults_data() {
  QTest::addColumn<bool>("unattended");
  QTest::newRow("in a box") << false;
  QTest::newRow("on standard error") << true;
}

void TestMainWindow::unusableOptionValuesAreToldAndGiveTheDefaults() {
  QFETCH(bool, unattended);
  QDir().mkpath(configDir_);
  // One number below the permitted range and one text that is no number.
  WriteTextFile(SettingsFile(), "[Settings]\nValidationJobs=-1\nCallTimeout=ten\n");
  QString message;
  std::unique_ptr<TCapturedOutput> output;
  if (unattended) {
    output = std::make_unique<TCapturedOutput>(dir_->path());
  } else {
    // The box shows once the window does: looked for until it is there.
    auto* poll = new QTimer(this);
    // OnNextModal would look once, perhaps before the box is up, as CreateForm itself runs the
    // event loop while the window appears. This timer looks again every 10 ms.
    connect(poll, &QTimer::timeout, this, [&message, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Asks for the timer's deletion first. The event loop carries it out, so the timer is still
      // valid for the rest of this call, and it does not go on polling after the box is answered.
      poll->deleteLater();
      message = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    poll->start(10);
  }
  // An unattended run has nobody to close a box, so the same message goes to standard error and
  // the run goes on to its end.
  CreateForm(unattended ? std::vector<std::string>{"-b"} : std::vector<std::string>{});
  if (unattended) {
    QTRY_VERIFY(exitCode_.has_value());
    output->Restore();
    message = output->Err();
  } else {
    QTRY_VERIFY(!message.isEmpty());
  }
  const QString file = SettingsFile();
  // The limit is the machine's: 1024, or the user's process limit when lower.
  const QString jobsLimit = QString::number(MaximumValidationJobs());
  // Each message names the key, the value found, the file, the permitted range and the value used
  // in its place.
  QVERIFY2(message.contains("ValidationJobs=-1 in " + file + " is not a whole number from 0 to " +
                            jobsLimit + "; 0 is used.") &&
               message.contains("CallTimeout=ten in " + file +
                                " is not a whole number from 0 to 86400; 10 is used."),
           qPrintable(message));
  // The defaults are what counts from here on, not the nearest permitted value: a limit of "ten"
  // gives 10 because 10 is the default.
  QCOMPARE(form_->Controller().Options().ValidationJobs, 0);
  QCOMPARE(form_->Controller().Options().CallTimeoutSeconds, 10);
}

// Precise lines carry one decimal after the user's separator; the report sorts and spreads them,
// and the relative lines sit apart from the analysed lines, under their caption.
void TestMainWindow::preciseLinesAreAnalysedAndRelativeFiguresShownApart() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  // The order matters for a user as well: the relative box becomes available once the precise mode
  // is on.
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(true);
  Click("BenchmarkAllButton");
  // The stand-in gives 24_a 100.25 + 100 + 100, 24_b 104.25 + 104 + 104, the reference 300.25 +
  // 300 + 300.
  const QStringList lines = ReportLines();
  QCOMPARE(lines.size(), 3);
  // 100.25 and 300.25 lie exactly between two decimals and are rounded to the even one, 100.2 and
  // 300.2. The uncertainty of the total has a column of its own before the total, so the total
  // stays the last field, the one used for sorting.
  QCOMPARE(lines[0], "StrToInt32_GAV_Pas_24_a\t" + DigitOf("StrToInt32_GAV_Pas_24_a") +
                         OneDecimal("\t100.2+-0.5\t100.0+-0.5\t100.0+-0.5\t+-1.5\t300.2"));
  QVERIFY(lines[1].startsWith("StrToInt32_GAV_Pas_24_b\t"));
  QVERIFY(lines[2].startsWith(QString(kReference) + "\t"));
  QCOMPARE(Edit("AlignSpreadBench1Edit"), OneDecimal("300.2"));
  QCOMPARE(Edit("AlignSpreadBench2Edit"), OneDecimal("312.2"));
  // 100 * 12 / 306.2, from the five characters of each total.
  QCOMPARE(Edit("AlignMaxSpreadBenchPercentageEdit"), OneDecimal("3.9"));
  QCOMPARE(form_->Controller().FunctionSelection().ItemIndex(), 2);
  // The precise mode measures the entries together, so Benchmark All is one engine run with three
  // entries and not three runs.
  QVERIFY(benchmarkSettings_.size() == 1);
  // The window's thread kept off the processor of the timed loops, and back on it afterwards.
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  // On a machine with a single permitted processor the window's thread has no other place to go,
  // and there is nothing to check.
  if (CPU_COUNT(&allowed) > 1) QCOMPARE(userInterfaceOnHeldProcessor_, std::vector<bool>{false});
  cpu_set_t now;
  pthread_getaffinity_np(pthread_self(), sizeof now, &now);
  // After the run the window's thread may use each permitted processor again. A mask left narrowed
  // would slow the program for the rest of its life.
  QVERIFY(CPU_EQUAL(&now, &allowed));

  QVERIFY(Find<QWidget>("RelativeFigures")->isVisible());
  QVERIFY(Find<QLabel>("RelativeFiguresCaption")->text().contains(kReference));
  const QStringList relative =
      Find<QPlainTextEdit>("RelativeFiguresRichEdit")->toPlainText().split('\n');
  // One relative line for each entry, in the same order as the report. The report itself still has
  // three lines, so these lines are not sorted or analysed with the absolute ones.
  QCOMPARE(relative.size(), 3);
  const QStringList relativeNames = {"StrToInt32_GAV_Pas_24_a", "StrToInt32_GAV_Pas_24_b",
                                     kReference};
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(relative[i], relativeNames[i] + "\t" + DigitOf(relativeNames[i]) +
                              OneDecimal("\t100.0+-1.0\t100.0+-1.0\t100.0+-1.0\t+-1.0\t100.0"));
  }
  // Each entry's verdict against the baseline, in the words of a comparison of runs.
  QCOMPARE(Find<QLabel>("BaselineVerdictsLabel")->text(),
           QString("StrToInt32_GAV_Pas_24_a: faster by 3.0 % (2.0 to 4.0 %)\n"
                   "StrToInt32_GAV_Pas_24_b: faster by 3.0 % (2.0 to 4.0 %)\n") +
               kReference + ": the baseline");
  // The log takes the absolute lines; the relative ones are not among them.
  QCOMPARE(FileLines(BenchmarkLog()).mid(2, 3), lines);
  // Saved as CSV with the uncertainties and the relative figures' columns.
  form_->SaveResultsCsv(dir_->filePath("precise.csv"));
  const QStringList csv = FileLines(dir_->filePath("precise.csv"));
  QCOMPARE(csv.size(), 1 + 3);
  // A precise run adds the columns for uncertainties and relative figures; the standard run in the
  // next test has neither.
  QVERIFY2(csv[0].contains(",total,subbench1_uncertainty,") &&
               csv[0].contains(",subbench1_relative,") && csv[0].contains(",mode,relative,"),
           qPrintable(csv[0]));
  // In order: the figures, their uncertainties, the relative figures and theirs, then for each
  // ratio its value, bounds and verdict, and last the address fields. Numbers use a dot here
  // whatever the user's separator, since a comma would split the field.
  QVERIFY2(csv[1].startsWith("StrToInt32_GAV_Pas_24_a," + DigitOf("StrToInt32_GAV_Pas_24_a") +
                             ",false,100.2,100,100,300.2,0.5,0.5,0.5,1.5,100,100,100,100,1,1,1,1,"
                             "0.97,0.96,0.98,faster,0.97,0.96,0.98,faster,1,0.99,1.01,"
                             "no_difference,1,0.99,1.01,no_difference," +
                             OffsetsOf("StrToInt32_GAV_Pas_24_a") + ",,,") &&
               csv[1].contains(",precise,true," + QString(kReference) + ","),
           qPrintable(csv[1]));

  // Bench Test measures each pass together and analyses the lines of all three.
  Click("ClearButton");
  Click("BenchTestButton");
  QCOMPARE(ReportLines().size(), 9);
  // One run from Benchmark All and one for each of the three passes.
  QCOMPARE(benchmarkSettings_.size(), std::size_t(4));
  QCOMPARE(Edit("FunctionNameEdit"), QString("StrToInt32_GAV_Pas_24_a"));
  // Its passes of 24_a are that copy's second to fourth.
  QCOMPARE(Edit("SpreadBench1Edit"), OneDecimal("301.2"));
  // The first figure rises with each pass of the test: the passes here start at 101.25 and end at
  // 103.25, so the totals run from 301.25 to 303.25, shown as 301.2 and 303.2.
  QCOMPARE(Edit("SpreadBench2Edit"), OneDecimal("303.2"));
  // Three entries in three passes, each with a relative line of its own.
  QCOMPARE(Find<QPlainTextEdit>("RelativeFiguresRichEdit")->toPlainText().split('\n').size(), 9);
}

// The last command's results as the command line writes them with --format csv: one header, one
// record per entry with the run's context.
void TestMainWindow::saveOffersTheLastRunAsCsv() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[1], kTestRegistry[3]});
  QStringList filters;
  // Before any command there are no results, so the dialog offers the text format alone. It is
  // then cancelled and saves nothing.
  OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    filters = dialog->nameFilters();
    dialog->reject();
  });
  Click("SaveAsSpeedButton");
  QCOMPARE(filters, QStringList({"Text files (*.txt *.TXT)"}));

  Click("ValidateAllButton");
  const QString validation = dir_->filePath("validation.csv");
  form_->SaveResultsCsv(validation);
  const QStringList validated = FileLines(validation);
  QCOMPARE(validated.size(), 1 + 3);
  QCOMPARE(validated[0], QString("name,placement,verdict,failing_test,address_mod_64,"
                                 "address_mod_4096,detail,library,program,version,processor,"
                                 "operating_system,target,mode,extended,date"));
  QVERIFY2(validated[1].startsWith("StrToInt32_GAV_Pas_24_a," + DigitOf("StrToInt32_GAV_Pas_24_a") +
                                   ",Passed,," + OffsetsOf("StrToInt32_GAV_Pas_24_a") +
                                   ",,,StrToInt32,1.0.7,"),
           qPrintable(validated[1]));
  // The third record belongs to the rejecter, which is the last of the three names when sorted.
  // Its failing test is number 0, the first, while the passed entry above has an empty field
  // there.
  QVERIFY2(validated[3].startsWith(QString(kRejecter) + "," + DigitOf(kRejecter) + ",Failed,0," +
                                   OffsetsOf(kRejecter) + ","),
           qPrintable(validated[3]));
  // The record ends with the mode, the extended flag and a date in ISO form with a "Z", which
  // marks it as UTC.
  QVERIFY2(QRegularExpression(",full,true,\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
               .match(validated[1])
               .hasMatch(),
           qPrintable(validated[1]));

  // Through the dialog, with the CSV filter: the name proposed ends in ".csv".
  Click("BenchmarkAllButton");
  QString proposed;
  OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    dialog->selectNameFilter("CSV of the last run's results (*.csv *.CSV)");
    // Qt sends this signal when a user picks a filter and not when code selects it, so the test
    // sends it itself. The window answers it by changing the ending of the proposed name to
    // ".csv".
    emit dialog->filterSelected("CSV of the last run's results (*.csv *.CSV)");
    proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    dialog->selectFile(dir_->filePath("benchmark.csv"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  Click("SaveAsSpeedButton");
  QVERIFY2(proposed.startsWith("StrToInt32_1.0.7_Results_") && proposed.endsWith(".csv"),
           qPrintable(proposed));
  const QStringList benchmarked = FileLines(dir_->filePath("benchmark.csv"));
  QCOMPARE(benchmarked.size(), 1 + 3);
  // A standard run has no columns for uncertainties, relative figures or ratios.
  QCOMPARE(benchmarked[0], QString("name,placement,failed,subbench1,subbench2,subbench3,total,"
                                   "address_mod_64,address_mod_4096,detail,library,program,version,"
                                   "processor,operating_system,target,mode,relative,noise_level,"
                                   "noise_percent,noise_text,date"));
  // In the order benchmarked, not the report's sorted order.
  QVERIFY2(benchmarked[1].startsWith(
               "StrToInt32_GAV_Pas_24_a," + DigitOf("StrToInt32_GAV_Pas_24_a") +
               ",false,100,100,100,300," + OffsetsOf("StrToInt32_GAV_Pas_24_a") + ",,,StrToInt32,"),
           qPrintable(benchmarked[1]));
  // The figures of a failed entry are left empty: 9999 is a mark for the report's sorting and
  // would pass for a measurement in a CSV file. The reason for the failure goes into the detail
  // column.
  QVERIFY2(benchmarked[3].startsWith(
               QString(kRejecter) + "," + DigitOf(kRejecter) + ",true,,,,," + OffsetsOf(kRejecter) +
               ",EConvertError: '7' is not a valid integer value,,StrToInt32,"),
           qPrintable(benchmarked[3]));
  // With no calibration samples the level is "unmeasured" and the percentage stays empty.
  QVERIFY2(benchmarked[1].contains(",standard,false,unmeasured,,Machine noise not measured,"),
           qPrintable(benchmarked[1]));
}

// Each field of the report's lines starts where the label of its column starts, whatever the
// sideways scroll.
void VerifyFieldsUnderLabels(QPlainTextEdit* report, QWidget* labelsWidget, QWidget* form) {
  const QStringList fields = report->document()->firstBlock().text().split('\t');
  QList<QLabel*> labels = labelsWidget->findChildren<QLabel*>();
  // Without this check the loop below could ask for a label that is not there. On a failure this
  // helper returns and the calling test goes on, already marked as failed.
  QCOMPARE(labels.size(), fields.size());
  // findChildren returns the labels in the order of their creation, so they are put in order from
  // left to right to match the fields.
  std::sort(labels.begin(), labels.end(), [](QLabel* x, QLabel* y) { return x->x() < y->x(); });
  QTextCursor cursor(report->document()->firstBlock());
  for (int column = 0; column < fields.size(); ++column) {
    // Both positions are taken in the window's coordinates at this moment, so a sideways scroll
    // that moves the text and not the labels shows up as a difference.
    const int fieldLeft = report->viewport()->mapTo(form, report->cursorRect(cursor).topLeft()).x();
    const int labelLeft = labels[column]->mapTo(form, QPoint(0, 0)).x();
    QVERIFY2(qAbs(fieldLeft - labelLeft) <= 2, qPrintable(QString("%1: field at %2, label at %3")
                                                              .arg(labels[column]->text())
                                                              .arg(fieldLeft)
                                                              .arg(labelLeft)));
    // One more than the field's length, to step over the TAB.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor,
                        int(fields[column].size()) + 1);
  }
}

// The right edge of the last field of the report's first line, in its viewport.
int LastFieldRight(QPlainTextEdit* report) {
  const QString line = report->document()->firstBlock().text();
  QTextCursor cursor(report->document()->firstBlock());
  // Puts the cursor right behind the last TAB, at the start of the total.
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor,
                      int(line.lastIndexOf('\t')) + 1);
  // The start of the field plus the width of its text in the report's font. The result can be
  // compared with the viewport's width directly, as both are in its coordinates.
  return report->cursorRect(cursor).x() +
         report->fontMetrics().horizontalAdvance(line.section('\t', -1));
}

void TestMainWindow::preciseColumnsAreLabelledVisibleAndScrollWithTheReport() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  form_->resize(1062, 694);
  // This box goes first, because it enables the other one.
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(true);
  Click("BenchmarkAllButton");
  QTest::qWait(20);
  auto* report = Find<QPlainTextEdit>("ReportRichEdit");
  auto* relative = Find<QPlainTextEdit>("RelativeFiguresRichEdit");
  QStringList labels;
  for (QLabel* label : Find<QWidget>("ReportColumnLabels")->findChildren<QLabel*>())
    labels.append(label->text());
  // Seven labels: a precise line has an extra field for the uncertainty of the total.
  QCOMPARE(labels, QStringList({"Function Name", "Align", "SubBench1", "SubBench2", "SubBench3",
                                "+-Bench", "Bench"}));
  // At the designed size every column, the total included, is in view under its label.
  for (auto [edit, labelsName] : {std::pair{report, "ReportColumnLabels"},
                                  std::pair{relative, "RelativeFiguresColumnLabels"}}) {
    VerifyFieldsUnderLabels(edit, Find<QWidget>(labelsName), form_.get());
    QVERIFY2(LastFieldRight(edit) <= edit->viewport()->width(),
             qPrintable(QString("%1: the total ends at %2 of %3")
                            .arg(labelsName)
                            .arg(LastFieldRight(edit))
                            .arg(edit->viewport()->width())));
  }

  // Scrolled sideways in a narrow window, the labels go with the columns.
  form_->resize(760, 694);
  // The scroll bar's range is brought up to date when the new layout is done, so this waits for
  // it.
  QTRY_VERIFY(report->horizontalScrollBar()->maximum() > 0);
  // Scrolled to the far end, where an error in following the scroll is largest.
  report->horizontalScrollBar()->setValue(report->horizontalScrollBar()->maximum());
  VerifyFieldsUnderLabels(report, Find<QWidget>("ReportColumnLabels"), form_.get());
  QTRY_VERIFY(relative->horizontalScrollBar()->maximum() > 0);
  relative->horizontalScrollBar()->setValue(relative->horizontalScrollBar()->maximum());
  VerifyFieldsUnderLabels(relative, Find<QWidget>("RelativeFiguresColumnLabels"), form_.get());

  // Standard lines go back to the designed columns.
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(false);
  // The precise lines have to go first, since the number of columns follows the lines that the
  // report shows.
  Click("ClearButton");
  Click("BenchmarkAllButton");
  // Six labels again, as at the start.
  QCOMPARE(Find<QWidget>("ReportColumnLabels")->findChildren<QLabel*>().size(), 6);
  VerifyFieldsUnderLabels(report, Find<QWidget>("ReportColumnLabels"), form_.get());
}

void TestMainWindow::preciseChartShowsIntervalsAndTheRelativeView() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  auto* block = Find<QComboBox>("ChartBlockComboBox");
  // Nothing has been measured yet, so there is no second view to offer.
  QVERIFY(!block->isEnabled());
  Click("BenchmarkAllButton");
  const auto* chart = Find<TBenchmarkChartView>("BenchmarkChart");
  // Two copies of 24 make one group and the reference makes the other.
  QCOMPARE(chart->Groups().size(), std::size_t(2));
  const TChartBar& fastest = chart->Groups()[0].Bars[0];
  QVERIFY(fastest.Precise);
  // Read from the line's "+-" parts: 0.5 for each sub-benchmark and 1.5 for the total.
  QCOMPARE(fastest.Uncertainties, (std::array<double, 3>{0.5, 0.5, 0.5}));
  QCOMPARE(fastest.TotalUncertainty, 1.5);
  // Without relative figures there is no relative view to choose.
  QVERIFY(!block->isEnabled());

  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(true);
  Click("BenchmarkAllButton");
  // Relative figures now exist, and with them the choice between the two views.
  QVERIFY(block->isEnabled());
  block->setCurrentIndex(1);
  QVERIFY(chart->Relative());
  QCOMPARE(chart->Groups().size(), std::size_t(2));
  // The relative view draws the figure 100 give or take 1 that the test's engine gives, not the
  // total of 300.
  QCOMPARE(chart->Groups()[0].Bars[0].Total, 100.0);
  QCOMPARE(chart->Groups()[0].Bars[0].TotalUncertainty, 1.0);
  QCOMPARE(Find<QComboBox>("ChartSeriesComboBox")->itemText(0), QString("Bench"));
  // The relative view's whiskers and bars are drawn.
  const QImage image = chart->Image(640);
  // Counts the pixels in exactly the colour that the relative view's total has, as the test of the
  // saved chart does for the first sub-benchmark.
  int totalPixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      totalPixels += image.pixelColor(x, y) == QColor(96, 96, 160);
  }
  QVERIFY(totalPixels > 100);
  block->setCurrentIndex(0);
  QVERIFY(!chart->Relative());
  QCOMPARE(chart->Groups()[0].Bars.size(), std::size_t(2));

  // A run without relative figures takes the relative view away.
  block->setCurrentIndex(1);
  // The relative view is being shown at this moment. The next run has no figures for it, so the
  // chart must return to the first view by itself.
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(false);
  Click("BenchmarkAllButton");
  QCOMPARE(block->currentIndex(), 0);
  QVERIFY(!block->isEnabled());
  QVERIFY(!chart->Relative());
}

// The printed report: title, date, machine, the column labels over the lines, the noise verdict
// and the relative figures, then the charts from a page of their own on, each part of a chart
// within the page's body and holding whole groups, in order.
void TestMainWindow::printedReportHasItsContextAndWholeChartGroups() {
  CreateForm({}, {kTestRegistry[0], kTestRegistry[3], kTestRegistry[4]});
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(true);
  Click("BenchmarkAllButton");
  // Many more candidates than a page holds, as the report of a full run has.
  std::vector<std::string>& lines = form_->Controller().Report().Lines;
  // 40 candidates with four copies each add 160 lines and, with the two groups already there, make
  // 42 groups in the chart.
  for (int candidate = 0; candidate < 40; ++candidate) {
    for (const char copy : {'a', 'b', 'c', 'd'}) {
      lines.push_back("StrToInt32_TST_Pas_" + std::to_string(100 + candidate) + "_" + copy +
                      "\t0\t10.0+-0.1\t20.0+-0.2\t30.0+-0.3\t+-0.6\t60.0");
    }
  }
  form_->Controller().Report().Show();

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir_->filePath("report.pdf"));
  // Printed twice: to a PDF to see that a file comes out, and below to a recorder that keeps texts
  // and positions, so the layout can be checked without reading the PDF.
  form_->PrintReport(printer);
  QVERIFY(QFile(dir_->filePath("report.pdf")).size() > 0);
  printer.setDocName("StrToInt32 Benchmark Results");
  TPrintedPages pages(printer, Find<QPlainTextEdit>("ReportRichEdit")->font(),
                      "StrToInt32 Benchmark Results");
  form_->PrintReport(pages);

  // The expected order of the first page: title, date, machine, column labels, then the lines.
  const QStringList first = pages.Pages()[0].Texts;
  QCOMPARE(first.value(0), QString("StrToInt32 Benchmark Results"));
  QVERIFY2(first.value(1).contains(QString::fromStdString(ShortDateText())),
           qPrintable(first.value(1)));
  QVERIFY2(first.value(2).startsWith("OS: \"") && first.value(2).contains("CPU :\""),
           qPrintable(first.value(2)));
  QCOMPARE(first.value(3), QString("Function Name\tAlign\tSubBench1\tSubBench2\tSubBench3\t"
                                   "+-Bench\tBench"));
  QCOMPARE(first.value(4), ReportLines()[0]);
  QStringList printed;
  for (const TPrintedPages::TPage& page : pages.Pages()) printed += page.Texts;
  // Each line must appear whole, on whatever page it falls.
  for (const QString& line : ReportLines()) QVERIFY2(printed.contains(line), qPrintable(line));
  QVERIFY(printed.contains(Find<QLabel>("NoiseVerdictLabel")->text()));
  QVERIFY(printed.contains(Find<QLabel>("RelativeFiguresCaption")->text()));
  for (const QString& line :
       Find<QPlainTextEdit>("RelativeFiguresRichEdit")->toPlainText().split('\n'))
    QVERIFY2(printed.contains(line), qPrintable(line));

  // The report's chart (42 groups) and the relative one (2), in whole groups.
  std::vector<TPrintedPages::TChartPart> parts;
  int pagesWithCharts = 0;
  for (std::size_t page = 0; page < pages.Pages().size(); ++page) {
    const auto& onPage = pages.Pages()[page].ChartParts;
    if (onPage.empty()) continue;
    // The charts start on a page of their own, so the first page may hold none.
    QVERIFY2(page > 0, "a chart on the report's first page");
    ++pagesWithCharts;
    for (const TPrintedPages::TChartPart& part : onPage) {
      QVERIFY2(pages.Body().contains(part.Area),
               qPrintable(QString("page %1: a chart part reaches %2 below a body of %3")
                              .arg(page + 1)
                              .arg(part.Area.bottom())
                              .arg(pages.Body().bottom())));
      parts.push_back(part);
    }
  }
  // 42 groups do not fit on one page, so the charts have to be divided.
  QVERIFY(pagesWithCharts >= 2);
  std::size_t next = 0;
  std::size_t charts = 0;
  for (const TPrintedPages::TChartPart& part : parts) {
    // A part that begins at group 0 starts a new chart, and the one before must then be complete.
    // Parts such as 0 to 20, 20 to 42 and 0 to 2 pass: each begins where the last one ended, so no
    // group is lost, printed twice or cut.
    if (part.FirstGroup == 0 && next != 0) {
      QCOMPARE(next, std::size_t(42));
      next = 0;
    }
    if (part.FirstGroup == 0) ++charts;
    QCOMPARE(part.FirstGroup, next);
    QVERIFY(part.EndGroup > part.FirstGroup);
    next = part.EndGroup;
  }
  QCOMPARE(charts, std::size_t(2));
  // The relative chart comes last and ends with its second group. The 160 added lines have no
  // relative figures.
  QCOMPARE(next, std::size_t(2));
}

// A large scale factor on a small screen: after a benchmark with every note shown, the window's
// content still fits it without outer scroll bars, and the status bar's message keeps its room.
void TestMainWindow::largeScaleLayoutFitsAfterABenchmark() {
  // The rejecter is in the list so that the note about failures appears as well; together with the
  // noise warning and the relative figures the window has as much to show as it can get here.
  CreateForm({}, {kTestRegistry[0], kTestRegistry[1], kTestRegistry[3], kTestRegistry[4]});
  // 1600 by 1000 at a scale factor of 2, less a title bar and a panel.
  form_->resize(800 - 8, 500 - 60);
  // Twelve figures for four entries, alternating between 100 and 150 from entry to entry, which
  // makes the run very noisy.
  for (int i = 0; i < 3 * 4; ++i) calibration_.push_back(i / 3 % 2 == 0 ? 100 : 150);
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  Find<QCheckBox>("RelativeFiguresCheckBox")->setChecked(true);
  Click("BenchmarkAllButton");
  // Checks that the notes really are there, since a layout without them would fit more easily and
  // prove little.
  QVERIFY(Find<QLabel>("SpreadColoursWarningLabel")->isVisible());
  QVERIFY(Find<QLabel>("BenchmarkFailuresLabel")->isVisible());
  QVERIFY(Find<QWidget>("RelativeFigures")->isVisible());
  QTest::qWait(50);

  auto* scroller = Find<QScrollArea>("ClientScroller");
  // With an outer scroll bar some of the content would be out of view. The message gives the
  // needed and the available size.
  QVERIFY2(
      !scroller->verticalScrollBar()->isVisible() && !scroller->horizontalScrollBar()->isVisible(),
      qPrintable(QString("the client needs %1x%2 (%5 high at that width) in %3x%4")
                     .arg(scroller->widget()->minimumSizeHint().width())
                     .arg(scroller->widget()->minimumSizeHint().height())
                     .arg(scroller->viewport()->width())
                     .arg(scroller->viewport()->height())
                     .arg(scroller->widget()->heightForWidth(scroller->viewport()->width()))));
  for (const char* name : {"ClearButton", "CleanButton", "ValidateAllButton", "BenchmarkAllButton",
                           "BenchTestButton", "CloseBitBtn"}) {
    auto* button = Find<QWidget>(name);
    // The buttons' positions are mapped to the viewport, so a button that is cut off at an edge
    // fails too.
    const QRect shown(button->mapTo(scroller->viewport(), QPoint(0, 0)), button->size());
    QVERIFY2(scroller->viewport()->rect().contains(shown), name);
  }
  auto* warning = Find<QLabel>("SpreadColoursWarningLabel");
  // The text wraps, so the height it needs depends on its width. A smaller height would cut off
  // its last line.
  QVERIFY2(warning->height() >= warning->heightForWidth(warning->width()),
           qPrintable(QString("the note is %1 high of %2")
                          .arg(warning->height())
                          .arg(warning->heightForWidth(warning->width()))));
  // The verdict in the status bar leaves the message its width.
  auto* status = Find<QStatusBar>("StatusBar1");
  auto* verdict = Find<QLabel>("NoiseVerdictStatusLabel");
  // The message's width in the status bar's font plus 8 pixels for the margin before it.
  const int messageRight = status->fontMetrics().horizontalAdvance(status->currentMessage()) + 8;
  QVERIFY2(verdict->mapTo(status, QPoint(0, 0)).x() >= messageRight,
           qPrintable(QString("the verdict starts at %1, the message ends at %2")
                          .arg(verdict->mapTo(status, QPoint(0, 0)).x())
                          .arg(messageRight)));
  // The verdict may be shortened, but some of its text has to be left.
  QVERIFY(verdict->text().size() > 3);
}

void TestMainWindow::progressBarNamesThePassAndRoundItCounts() {
  gateAtSubBench1Call_ = 2;
  CreateForm();
  Press("BenchTestButton");
  QTRY_VERIFY(gate_.Arrived());
  auto* progress = Find<QProgressBar>("ProgressBar");
  // Bench Test counts its passes in front of the entries; the worker waits at the second entry of
  // the first pass.
  QTRY_COMPARE(progress->text(), QString("pass 1 of 3, 2 of 7"));
  gate_.Open();
  WaitForCommandEnd();

  // The gate stayed open for the rest of the first command and must be closed again, or the second
  // command would run through.
  gate_.Reset();
  // The counter runs on over the whole test. Three passes of seven entries made 21 calls, so this
  // holds call 23, the second entry of the new run.
  gateAtSubBench1Call_ = subBench1Calls_ + 2;
  Find<QCheckBox>("PreciseBenchmarkCheckBox")->setChecked(true);
  Press("BenchmarkAllButton");
  QTRY_VERIFY(gate_.Arrived());
  // The precise mode counts rounds where Bench Test counts passes.
  QTRY_COMPARE(progress->text(), QString("round 1 of 100, 2 of 7"));
  QTRY_VERIFY2(Status().startsWith("Benchmarking, round 1 of 100, 2 of 7: StrToInt32_GAV_Pas_24_b"),
               qPrintable(Status()));
  gate_.Open();
  WaitForCommandEnd();
}

// During Validate All the report shows the newest line, until the user scrolls up; then it stays.
void TestMainWindow::reportFollowsNewLinesUnlessScrolledUp() {
  // Held before the 40th entry, so up to 39 lines are in the report, more than the small window
  // can show.
  gateAtEntry_ = 40;
  CreateForm({}, everyCandidate_);
  form_->resize(800, 450);
  Press("ValidateAllButton");
  QTRY_VERIFY(gate_.Arrived());
  auto* scroll = Find<QPlainTextEdit>("ReportRichEdit")->verticalScrollBar();
  // Lines reach the window through the event loop, so this waits until enough of them have arrived
  // to fill the view.
  QTRY_VERIFY(ReportLines().size() >= 35);
  QVERIFY(scroll->maximum() > 0);
  QCOMPARE(scroll->value(), scroll->maximum());
  // Scrolled up by the user: the lines still to come leave the view alone.
  scroll->triggerAction(QAbstractSlider::SliderToMinimum);
  scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const int shown = scroll->value();
  QVERIFY(shown > 0 && shown < scroll->maximum());
  gate_.Open();
  WaitForCommandEnd();
  QVERIFY(ReportLines().size() > 40);
  // More lines came in after the gate opened, and the view has not moved.
  QCOMPARE(scroll->value(), shown);
}

void TestMainWindow::tabReachesTheSelectedEntryInView() {
  CreateForm({}, everyCandidate_);
  const int last = int(everyCandidate_.size()) - 1;
  form_->Controller().FunctionSelection().SetItemIndex(last);
  auto* scroller = Find<QWidget>("FunctionSelectionRadioGroup")->findChild<QScrollArea*>();
  // Back to the top, so that the selected last entry is out of view and reaching it by Tab has to
  // scroll.
  scroller->verticalScrollBar()->setValue(0);
  auto* before = Find<QCheckBox>("PreciseBenchmarkCheckBox");
  before->setFocus(Qt::TabFocusReason);
  QTest::keyClick(before, Qt::Key_Tab);
  // Tab enters a group of radio buttons at the checked one, here the last, and not at the first.
  auto* focused = qobject_cast<QRadioButton*>(QApplication::focusWidget());
  QVERIFY(focused != nullptr);
  QVERIFY(focused->isChecked());
  QCOMPARE(focused->text(), QString::fromStdString(RegisteredFunctions.back().Name));
  // A width of 1 checks the left edge alone, since a long name may reach beyond the viewport.
  QTRY_VERIFY(scroller->viewport()->rect().contains(
      QRect(focused->mapTo(scroller->viewport(), QPoint(0, 0)), QSize(1, focused->height()))));
  // The arrow keys go on within the list; Tab leaves it.
  QTest::keyClick(focused, Qt::Key_Up);
  QCOMPARE(QApplication::focusWidget()->property("text").toString(),
           QString::fromStdString(RegisteredFunctions[std::size_t(last - 1)].Name));
  // One Tab leaves the whole list, so a keyboard user need not step through each entry.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QVERIFY(qobject_cast<QRadioButton*>(QApplication::focusWidget()) == nullptr);
}

// The legend and the scale sit over the bars' scroller and stay while the bars scroll; the last
// label of the scale is centred on its grid line.
void TestMainWindow::chartScaleAndLegendStayOverScrolledBars() {
  CreateForm({}, everyCandidate_);
  std::vector<std::string>& lines = form_->Controller().Report().Lines;
  // A line for each registered entry, put in directly, makes the chart far taller than its
  // viewport.
  for (const TFunctionEntry& entry : everyCandidate_)
    lines.push_back(entry.Name + "\t0\t100\t100\t100\t300");
  form_->Controller().Report().Show();
  // Brings the chart's page to the front, as widgets on a hidden tab are not visible and may not
  // be laid out.
  Find<QTabWidget>("ReportTabs")->setCurrentIndex(1);
  auto* scroller = Find<QScrollArea>("ChartScroller");
  auto* header = Find<QWidget>("BenchmarkChartHeader");
  QTRY_VERIFY(scroller->verticalScrollBar()->maximum() > 0);
  const QPoint headerAt = header->mapTo(form_.get(), QPoint(0, 0));
  QVERIFY(header->isVisible());
  QVERIFY(headerAt.y() < scroller->viewport()->mapTo(form_.get(), QPoint(0, 0)).y());
  scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
  // The header has not moved in the window although the bars are scrolled to the end, so it lies
  // outside the scrolled area.
  QCOMPARE(header->mapTo(form_.get(), QPoint(0, 0)), headerAt);
  QVERIFY(header->isVisible());

  // The scale runs to 400 (300 raised by 2 % and rounded); its last label's middle is on the
  // grid line, the rightmost grey column of the groups' image.
  const auto* chart = Find<TBenchmarkChartView>("BenchmarkChart");
  const QImage image = chart->Image(640);
  // A row 2 pixels below the header, where the vertical grid lines run.
  const int gridY = chart->HeaderHeight() + 2;
  int gridX = -1;
  for (int x = 0; x < image.width(); ++x) {
    // Overwritten at each match, so the last one found, the rightmost line, remains.
    if (image.pixelColor(x, gridY) == QColor(215, 215, 215)) gridX = x;
  }
  QVERIFY(gridX > 0);
  int labelLeft = image.width();
  int labelRight = -1;
  for (int y = 0; y < chart->HeaderHeight() - 4; ++y) {
    // Looks at 40 pixels to either side of the grid line, near enough to leave the neighbouring
    // label out, and stops at the image's edge.
    for (int x = gridX - 40; x < std::min(image.width(), gridX + 40); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Takes dark pixels in the lower part of the header alone, where the scale's labels stand,
      // and collects their outermost columns.
      if (pixel.lightness() < 128 && y > chart->HeaderHeight() / 2 - 4) {
        labelLeft = std::min(labelLeft, x);
        labelRight = std::max(labelRight, x);
      }
    }
  }
  // The middle of the label may miss the line by 2 pixels, for rounding and for the uneven edges
  // of the digits.
  QVERIFY2(
      qAbs((labelLeft + labelRight) / 2 - gridX) <= 2,
      qPrintable(
          QString("label %1 to %2, grid line at %3").arg(labelLeft).arg(labelRight).arg(gridX)));
}

// Each message goes to the handler before the filter, but the platform's size-hints warning.
QStringList filteredMessages;
// Has the signature of a Qt message handler and keeps the text alone.
void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  filteredMessages.append(message);
}

void TestMainWindow::platformSizeHintsNoiseIsFiltered() {
  // The recorder is installed before the filter, so the filter passes on to it what it lets
  // through.
  const QtMessageHandler before = qInstallMessageHandler(RecordMessage);
  FilterPlatformNoise();
  qWarning("This plugin does not support propagateSizeHints()");
  qWarning("the program's own warning");
  // The filter goes by the beginning of the text and not by the kind of message, so this one is
  // dropped too.
  qInfo("This plugin does not support propagateSizeHints() either");
  // Puts back the handler that was there at first, before the check below reports its result.
  qInstallMessageHandler(before);
  QCOMPARE(filteredMessages, QStringList({"the program's own warning"}));
}

// Creates the QApplication, runs the tests of the class and returns the number of failures. The
// moc file included after it holds the meta-object code, which is needed here because the class
// with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
