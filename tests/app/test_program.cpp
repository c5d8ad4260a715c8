// Runs the built program as a user's script would, without a display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <string>
#include <thread>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "sysinfo/QuilvarCPUID.h"

namespace {

// The program's environment on a server: no display, no platform chosen, settings in `home`.
QProcessEnvironment ServerEnvironment(const QString& home) {
  // Copying the system environment keeps what the program needs to start at all, such as its
  // library paths; the lines below change just the variables that decide the outcome.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The variables are removed, not emptied, so a platform chosen for the test run itself is not
  // inherited. A case that wants one must insert it after this call.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  environment.insert("HOME", home);
  // The directory is not created here. Its absence after a run therefore shows that no settings
  // were written, and since it lies below `home`, it never mixes with the log files there.
  environment.insert("XDG_CONFIG_HOME", home + "/config");
  return environment;
}

// The outcome of one run. ExitCode is -1 for a crash or a timeout, which none of the expected
// codes equals. Output stays undecoded because its line breaks are part of what is tested.
struct TRun {
  int ExitCode;
  QString Errors;
  QByteArray Output;
};

// Starts the program and blocks until it ends or the time is up. QProcess collects both output
// channels during the wait, so a long report cannot fill a pipe and stall the program.
TRun RunProgram(const QStringList& arguments, const QString& directory,
                const QProcessEnvironment& environment, int timeoutMilliseconds) {
  QProcess program;
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(directory);
  program.start(S32_PROGRAM, arguments);
  // The wait also returns false when the program could not be started, so that case ends in this
  // branch too. After the kill, the second wait lets the process disappear before `program` is
  // destroyed.
  if (!program.waitForFinished(timeoutMilliseconds)) {
    program.kill();
    program.waitForFinished();
    return {-1, "did not finish in time", {}};
  }
  // QProcess gives a meaningful exit code only after a normal exit, so the status is asked first.
  const int exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  return {exitCode, QString::fromLocal8Bit(program.readAllStandardError()),
          program.readAllStandardOutput()};
}

}  // namespace

// Each test that starts the program gives it a fresh temporary home, so no log or settings file
// passes from one run to the next.
class TestProgram : public QObject {
  Q_OBJECT

 private slots:
  // The tests read RegisteredFunctions and TargetText() in this process to know what the separate
  // program should report, so the modules are initialised here as well, once, before the first
  // test.
  void initTestCase() { InitialiseModules(); }
  void withoutDisplayNeedsAnUnattendedSwitch_data();
  void withoutDisplayNeedsAnUnattendedSwitch();
  void unreachableDisplayFallsBackToNone();
  void allCandidatesRegistered();
  void benchmarkAllWithoutDisplay();
  void unwritableRunLogWithoutDisplay();
  void validateAllStoppedBySigterm_data();
  void validateAllStoppedBySigterm();
};

// Whoever chose a platform on which no one sees the window, the program itself or the user.
void TestProgram::withoutDisplayNeedsAnUnattendedSwitch_data() {
  // One row is one command line; an empty platform leaves QT_QPA_PLATFORM unset.
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("platform");
  QTest::newRow("no argument") << QStringList() << QString();
  QTest::newRow("clear only") << QStringList({"-C"}) << QString();
  QTest::newRow("file name") << QStringList({"results.txt"}) << QString();
  QTest::newRow("user's offscreen") << QStringList() << "offscreen";
  QTest::newRow("user's minimal, clear only") << QStringList({"-c"}) << "minimal";
}

void TestProgram::withoutDisplayNeedsAnUnattendedSwitch() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, platform);
  QTemporaryDir home;
  QProcessEnvironment environment = ServerEnvironment(home.path());
  // Inserted last, since ServerEnvironment has just removed the variable.
  if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
  const TRun run = RunProgram(arguments, home.path(), environment, 30000);
  QCOMPARE(run.ExitCode, 2);
  // The message has to name both switches that work without a display, so that the user learns the
  // way out.
  QVERIFY2(run.Errors.contains("needs a display for interactive use") &&
               run.Errors.contains("-B") && run.Errors.contains("-V"),
           qPrintable(run.Errors));
}

// A display that cannot be opened gives the same answer instead of the platform's abort.
void TestProgram::unreachableDisplayFallsBackToNone() {
  QTemporaryDir home;
  QProcessEnvironment environment = ServerEnvironment(home.path());
  // DISPLAY is now set, so its absence cannot explain the answer; the program has to find out that
  // the display does not open. The other two variables stay removed.
  environment.insert("DISPLAY", ":9473");
  const TRun run = RunProgram({}, home.path(), environment, 30000);
  QCOMPARE(run.ExitCode, 2);
  QVERIFY2(run.Errors.contains("needs a display for interactive use"), qPrintable(run.Errors));
}

// The number is checked only in a build that defines S32_ALL_CANDIDATES; other builds report a
// skip, not a pass.
void TestProgram::allCandidatesRegistered() {
#ifdef S32_ALL_CANDIDATES
  QCOMPARE(RegisteredFunctions.size(), std::size_t(89));
#else
  QSKIP("the processor-specific candidates are not all built");
#endif
}

// "-c -b": both logs deleted, Benchmark All over every registered candidate, one block, exit 0.
void TestProgram::benchmarkAllWithoutDisplay() {
  QTemporaryDir home;
  const QString logName =
      QString("StrToInt32_1.0.7_Benchmark_%1.txt").arg(QString::fromStdString(TargetText()));
  const QString validationLog =
      QString("StrToInt32_1.0.7_Validation_%1.txt").arg(QString::fromStdString(TargetText()));
  // Both logs exist beforehand with one finished block. A validation log left in place would show
  // up in the file list, and an old benchmark block would leave an empty line in the middle of the
  // new content.
  for (const QString& name : {logName, validationLog}) {
    QFile old(home.filePath(name));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier block\r\n\r\n");
  }

  const TRun run =
      RunProgram({"-c", "-b"}, home.path(), ServerEnvironment(home.path()), 60 * 60 * 1000);
  QCOMPARE(run.ExitCode, 0);
  // Only files are listed, so this finds the benchmark log and nothing else.
  QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList({logName}));
  QVERIFY2(!QDir(home.filePath("config")).exists(), "an unattended run wrote the settings");
  // The program's own lines on standard error, not the offscreen platform's noise.
  QVERIFY2(!run.Errors.contains("propagateSizeHints"), qPrintable(run.Errors));

  QFile log(home.filePath(logName));
  QVERIFY(log.open(QIODevice::ReadOnly));
  const QByteArray content = log.readAll();
  QVERIFY(content.endsWith("\r\n\r\n"));
  // A block "a\r\nb\r\n\r\n" splits into "a", "b", "" and "". The first removal drops the piece
  // after the last break, the second the empty line that closes the block. An empty line still
  // there would mean a second block.
  QStringList lines = QString::fromLatin1(content).split("\r\n");
  lines.removeLast();
  QCOMPARE(lines.last(), QString());
  lines.removeLast();
  QVERIFY(!lines.contains(QString()));
  QVERIFY2(QRegularExpression(
               "^\\[.+ .+\\] Running \"StrToInt32\" benchmark version 1\\.0\\.7 with compiler "
               "settings: \".*\"\\.$")
               .match(lines[0])
               .hasMatch(),
           qPrintable(lines[0]));
  QVERIFY2(QRegularExpression("^OS: \".*\"\\. CPU :\".* / .*\"\\.$").match(lines[1]).hasMatch(),
           qPrintable(lines[1]));

  // The first two lines are the heading; the rest must be one line for each registered function.
  const QStringList report = lines.mid(2);
  QCOMPARE(std::size_t(report.size()), RegisteredFunctions.size());
  QSet<QString> names;
  // A measured entry has its name, one hexadecimal digit and four numbers; a failed one has
  // "Failed" and 9999 four times.
  const QRegularExpression benchmarkLine("^StrToInt32_\\w+\\t[0-9A-F](\\t\\d+){4}$");
  const QRegularExpression failureLine("^StrToInt32_\\w+\\tFailed(\\t9999){4}$");
  for (const QString& line : report) {
    QVERIFY2(benchmarkLine.match(line).hasMatch() || failureLine.match(line).hasMatch(),
             qPrintable(line));
    names.insert(line.section('\t', 0, 0));
  }
  // The line count alone would accept one name twice and another missing; comparing the sets rules
  // that out.
  QSet<QString> registered;
  for (const TFunctionEntry& entry : RegisteredFunctions)
    registered.insert(QString::fromStdString(entry.Name));
  QCOMPARE(names, registered);
  // The report is sorted by its last column, ascending. The values are compared as numbers because
  // as text "1000" would come before "950".
  for (int i = 1; i < report.size(); ++i)
    QVERIFY(report[i - 1].section('\t', -1).toDouble() <= report[i].section('\t', -1).toDouble());
}

// A directory where the benchmark log belongs: the run still ends, says why on standard error,
// prints the block it could not log and exits with 3.
void TestProgram::unwritableRunLogWithoutDisplay() {
  QTemporaryDir home;
  const QString logName =
      QString("StrToInt32_1.0.7_Benchmark_%1.txt").arg(QString::fromStdString(TargetText()));
  // Opening a directory for writing fails even for root, which removed write permission would not
  // ensure.
  QVERIFY(QDir(home.path()).mkdir(logName));
  const TRun run = RunProgram({"-b"}, home.path(), ServerEnvironment(home.path()), 60 * 60 * 1000);
  QCOMPARE(run.ExitCode, 3);
  QVERIFY2(run.Errors.contains("Cannot create file \"" + logName + "\""), qPrintable(run.Errors));
  QStringList lines = QString::fromLatin1(run.Output).split("\r\n");
  // Two heading lines, one line per function, and the two empty pieces that the closing "\r\n\r\n"
  // leaves after the split: 89 functions would give 93.
  QVERIFY2(lines.size() == 2 + int(RegisteredFunctions.size()) + 2, qPrintable(run.Output));
  QVERIFY(lines[0].contains("] Running \"StrToInt32\" benchmark version 1.0.7"));
  QVERIFY(QFileInfo(home.filePath(logName)).isDir());
}

void TestProgram::validateAllStoppedBySigterm_data() {
  QTest::addColumn<QString>("settings");
  // The same text is written before the run and compared after it, so each row must hold the
  // complete file.
  QTest::newRow("in-process") << "[Settings]\nValidationJobs=1\n";
  QTest::newRow("isolated") << "[Settings]\nValidationJobs=1\nIsolatedValidation=1\n";
}

// SIGTERM during "-v" is the window's Stop: exit 4, the report's lines on standard output (none
// yet: the first verdict of a full validation takes longer), no run log, no settings written.
void TestProgram::validateAllStoppedBySigterm() {
  QFETCH(QString, settings);
  QTemporaryDir home;
  QVERIFY(QDir(home.path()).mkdir("config"));
  QFile settingsFile(home.filePath("config/Norvik.Ini"));
  QVERIFY(settingsFile.open(QIODevice::WriteOnly));
  settingsFile.write(settings.toLatin1());
  settingsFile.close();

  // RunProgram would block until the end, but here the signal must be sent while the program runs,
  // so the process is handled directly.
  QProcess program;
  program.setProcessEnvironment(ServerEnvironment(home.path()));
  program.setWorkingDirectory(home.path());
  program.start(S32_PROGRAM, {"-v"});
  QVERIFY(program.waitForStarted());
  // Time for the window to start its run; a signal before it would end the program unhandled.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // On Unix this sends SIGTERM. A normal exit afterwards shows that the program handled the
  // signal, since an unhandled one would be reported as a crash.
  program.terminate();
  QVERIFY(program.waitForFinished(60000));
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 4);
  QVERIFY2(errors.contains("The run was stopped. The report's lines follow on standard output."),
           qPrintable(errors));
  QVERIFY2(!errors.contains("Failed"), qPrintable(errors));
  const QStringList lines =
      QString::fromLatin1(program.readAllStandardOutput()).split("\r\n", Qt::SkipEmptyParts);
  // An empty list passes. Should a verdict have come in before the stop, it can only be a pass.
  for (const QString& line : lines) {
    QVERIFY2(line.endsWith("\tPassed"), qPrintable(line));
  }
  QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList());
  QVERIFY(settingsFile.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromLatin1(settingsFile.readAll()), settings);
}

// The test itself uses no widgets, so it runs without a display too.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
