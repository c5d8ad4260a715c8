/*
 * Drives the main form's controller with a fake view and a settings file in a temporary directory,
 * and checks what reading takes from the file, what closing writes back and which message a
 * failure gives. A test usually goes through `Start`, changes the selection, the boxes or the
 * options, closes, and then compares the file byte for byte or key by key. The selected index
 * decides the global `StrToInt32Function`, so a selection can be checked by the function's
 * address. Later tests kill a child process in the middle of closing and check where the user's
 * settings file is looked for.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFormController.h"
#include "app/Settings.h"
#include "candidates/SysUtils.h"
#include "tests/shell/FakeMainFormView.h"
#include "tests/shell/ShellTestSupport.h"
#include "validation/WorkerLimit.h"

namespace {

// The tests tell these functions apart by address. The different results keep the bodies distinct,
// so that a linker which folds identical functions cannot give two of them one address.
int32_t First(const char*, std::size_t) {
  return 1;
}
int32_t Second(const char*, std::size_t) {
  return 2;
}
int32_t Third(const char*, std::size_t) {
  return 3;
}
int32_t Fourth(const char*, std::size_t) {
  return 4;
}
int32_t Fifth(const char*, std::size_t) {
  return 5;
}

// The option keys that closing writes after the three designed ones, at their defaults.
std::string OptionKeys(const std::string& lineBreak) {
  // This text is compared as part of whole files, so the order of the keys and each line break
  // count. A new option key or a changed default has to be entered here as well.
  return "ExtendedValidation=1" + lineBreak + "IsolatedValidation=0" + lineBreak +
         "PreciseBenchmark=0" + lineBreak + "RelativeFigures=0" + lineBreak +
         "UnpredictableInput=0" + lineBreak + "ValidationJobs=0" + lineBreak + "CallTimeout=10" +
         lineBreak + "MaxTime=300" + lineBreak + "Baseline=StrToInt32_RTL_Pas_1_a" + lineBreak +
         "UntilPercent=0" + lineBreak;
}

// Registers five entries and points the form at a file that does not exist until a test writes it.
// Nothing is read before `Start` or `ReadSettings`, so a test may still change the file name
// first.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    const TStrToInt32Function functions[] = {First, Second, Third, Fourth, Fifth};
    // Names count from 1 but list indexes from 0: index 2 is StrToInt32_TST_Pas_3_a, and 4 is the
    // last valid index.
    for (int i = 0; i < 5; ++i)
      RegisterFunction("StrToInt32_TST_Pas_" + std::to_string(i + 1) + "_a", functions[i]);
    form.SetSettingsFileName(fileName);
  }

  // Start-up with `content` as the settings file, or without a file.
  void Start(const std::optional<std::string>& content) {
    if (content) WriteFile(fileName, *content);
    // Both boxes start checked, the opposite of their defaults, so that an unchecked box
    // afterwards shows that start-up has set it.
    view.FasterValidation = true;
    view.ShowErrorDialog = true;
    form.FormCreate();
    // A failed assertion here returns from `Start` only; the test that called it goes on.
    ASSERT_TRUE(view.ErrorBoxes.empty());
  }

  std::string Saved(const char* key) {
    // The fallback differs from the values the tests expect, so a key that was never written fails
    // the comparison.
    return ReadProfileString(fileName, "Settings", key, "missing");
  }

  // Closing reports a file it cannot write by raising, and this turns the error into text to
  // compare. An exception of another type passes through and fails the test.
  std::string CloseError() {
    try {
      form.FormClose();
    } catch (const Exception& error) {
      return error.Message();
    }
    return "no error";
  }

  // The order of these members matters: `fileName` is built from `directory`, and `form` is given
  // `view`. Destruction runs backwards, so the form goes before its view and the directory goes
  // last.
  TTemporaryDirectory directory;
  TRegistryScope registry;
  const std::string fileName = directory.File("Norvik.Ini");
  TFakeMainFormView view;
  TMainFormController form{view, {}};
};

TEST_F(SettingsTest, NoFileSelectsEntryZeroAndUnchecksBoth) {
  Start(std::nullopt);
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 0);
  EXPECT_EQ(StrToInt32Function, First);
  EXPECT_FALSE(view.FasterValidation);
  EXPECT_FALSE(view.ShowErrorDialog);
}

TEST_F(SettingsTest, IndexBeyondTheLastSelectsTheLastAndClosingWritesItsIndex) {
  // With five entries, 500 is cut to index 4. Closing then saves the index in effect, so the 500
  // is gone from the file.
  Start("[Settings]\r\nSelectedFunction=500\r\n");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 4);
  EXPECT_EQ(StrToInt32Function, Fifth);
  form.FormClose();
  EXPECT_EQ(Saved("SelectedFunction"), "4");
}

TEST_F(SettingsTest, NegativeIndexSelectsNothingAndKeepsEntryZeroCurrent) {
  // Negative numbers are not cut to 0 as large ones are cut to the last index: -3 becomes -1, no
  // selection, and closing saves that -1. The current function still has to be a valid one, hence
  // entry zero.
  Start("[Settings]\r\nSelectedFunction=-3\r\n");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), -1);
  EXPECT_EQ(StrToInt32Function, First);
  form.FormClose();
  EXPECT_EQ(Saved("SelectedFunction"), "-1");
}

TEST_F(SettingsTest, BooleansReadThroughTheReferenceConversion) {
  struct Case {
    const char* value;
    bool checked;
    const char* writtenBack;
  };
  // Text that is no number, such as "yes", leaves a box unchecked, while a number other than 0
  // checks it. Only 0 or 1 is written back, so "2" comes back as "1".
  const Case cases[] = {{"yes", false, "0"},
                        {"2", true, "1"},
                        {" 1 ", true, "1"},
                        {"", false, "0"},
                        {"$0", false, "0"}};
  for (const Case& c : cases) {
    WriteFile(fileName, std::string("[Settings]\nFasterValidation=") + c.value +
                            "\nShowErrorDialog=" + c.value + "\n");
    // The view keeps its boxes from the case before. The empty value follows " 1 ", so it also
    // shows that reading clears a checked box instead of leaving it alone.
    ReadSettings(form);
    EXPECT_EQ(view.FasterValidation, c.checked) << c.value;
    EXPECT_EQ(view.ShowErrorDialog, c.checked) << c.value;
    WriteSettings(form);
    EXPECT_EQ(Saved("FasterValidation"), c.writtenBack) << c.value;
    EXPECT_EQ(Saved("ShowErrorDialog"), c.writtenBack) << c.value;
  }
}

TEST_F(SettingsTest, HandEditedFileIsReadLikeAProfileAndKeptOnWrite) {
  // The section and key names differ from the written ones in case and blanks and must still be
  // found. The 3 under [Other] must not be taken for the 2 under [ settings ].
  Start(
      "; kept comment\r\n"
      "[Other]\r\n"
      "SelectedFunction=3\r\n"
      "\r\n"
      "[ settings ]\n"
      "  selectedfunction =  2 \n"
      "fastervalidation=1\n"
      "Unknown=kept\n"
      "\n"
      "[Later]\r\n"
      "x = y");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 2);
  EXPECT_TRUE(view.FasterValidation);
  EXPECT_FALSE(view.ShowErrorDialog);
  // Known keys are rewritten where they stand, in the writer's own spelling and without the
  // blanks. Missing keys go below the section's last entry, before the blank line that parts it
  // from [Later].
  form.FormClose();
  // Every line keeps its own break, the last one none; the added line takes the file's first.
  EXPECT_EQ(FileContent(fileName),
            "; kept comment\r\n"
            "[Other]\r\n"
            "SelectedFunction=3\r\n"
            "\r\n"
            "[ settings ]\n"
            "SelectedFunction=2\n"
            "FasterValidation=1\n"
            "Unknown=kept\n"
            "ShowErrorDialog=0\r\n" +
                OptionKeys("\r\n") +
                "\n"
                "[Later]\r\n"
                "x = y");
}

TEST_F(SettingsTest, QuotedValuesByteOrderMarkAndTheFilesOwnLineBreaks) {
  struct Case {
    const char* Name;
    std::string Content;
    int Selected;
    bool Faster;
    std::string Written;
  };
  // A matching pair of quotes is dropped on reading and not written back, so "3" in quotes is
  // saved as a bare 3. A last line without a break, as in the CR case, first gets the file's own
  // break before keys are added below it.
  const Case cases[] = {
      {"quoted values",
       "[Settings]\nSelectedFunction=\"3\"\nFasterValidation='1'\nShowErrorDialog=\"0\n", 3, true,
       "[Settings]\nSelectedFunction=3\nFasterValidation=1\nShowErrorDialog=0\n" +
           OptionKeys("\n")},
      {"byte-order mark", "\xEF\xBB\xBF[Settings]\r\nSelectedFunction=2\r\n", 2, false,
       "\xEF\xBB\xBF[Settings]\r\nSelectedFunction=2\r\nFasterValidation=0\r\n"
       "ShowErrorDialog=0\r\n" +
           OptionKeys("\r\n")},
      {"LF only", "[Other]\nx=1\n", 0, false,
       "[Other]\nx=1\n\n[Settings]\nSelectedFunction=0\nFasterValidation=0\nShowErrorDialog=0\n" +
           OptionKeys("\n")},
      {"CR only", "[Settings]\rSelectedFunction=1", 1, false,
       "[Settings]\rSelectedFunction=1\rFasterValidation=0\rShowErrorDialog=0\r" +
           OptionKeys("\r")},
  };
  Start(std::nullopt);
  for (const Case& c : cases) {
    WriteFile(fileName, c.Content);
    EXPECT_EQ(ReadSettings(form), "") << c.Name;
    EXPECT_EQ(form.FunctionSelection().ItemIndex(), c.Selected) << c.Name;
    EXPECT_EQ(view.FasterValidation, c.Faster) << c.Name;
    // An unmatched quote is part of the value, which then does not convert.
    EXPECT_FALSE(view.ShowErrorDialog) << c.Name;
    WriteSettings(form);
    EXPECT_EQ(FileContent(fileName), c.Written) << c.Name;
  }
}

// A settings file that is a device, a FIFO, a directory or absurdly large is not read: the
// defaults apply, the reader says why, and writing leaves the file alone.
TEST_F(SettingsTest, AFileThatCannotBeUsedGivesTheDefaultsAndSaysWhy) {
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened it
  // without looking at its type first would hang here.
  ASSERT_EQ(mkfifo(directory.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(directory.File("directory").c_str(), 0700), 0);
  const std::string large = directory.File("large");
  WriteFile(large, "[Settings]\r\nSelectedFunction=3\r\n");
  // Extends the file to 300 MiB, far above the limit of 1 MiB. The valid index 3 at its start must
  // be ignored too: the loop below expects index 0.
  ASSERT_EQ(truncate(large.c_str(), 300 << 20), 0);
  Start(std::nullopt);
  struct Case {
    std::string FileName;
    const char* Reason;
  };
  const Case cases[] = {
      {"/dev/zero", "Not a regular file"},
      {directory.File("fifo"), "Not a regular file"},
      {directory.File("directory"), "Is a directory"},
      {large, "File too large (the limit is 1 MiB)"},
  };
  for (const Case& c : cases) {
    const std::string link = directory.File("Linked.Ini");
    // Removes the link of the case before, since `symlink` does not replace an existing name. In
    // the first case there is nothing to remove, and the result is ignored.
    unlink(link.c_str());
    ASSERT_EQ(symlink(c.FileName.c_str(), link.c_str()), 0);
    form.SetSettingsFileName(link);
    // The box and index 4 differ from the defaults, so the checks below fail if a refused file
    // leaves the old choices standing.
    view.FasterValidation = true;
    form.FunctionSelection().SetItemIndex(4);
    EXPECT_EQ(ReadSettings(form),
              "Unable to read " + link + ": " + c.Reason + ". The default settings are used.");
    EXPECT_EQ(form.FunctionSelection().ItemIndex(), 0) << c.FileName;
    EXPECT_FALSE(view.FasterValidation) << c.FileName;
    EXPECT_EQ(ReadProfileString(link, "Settings", "SelectedFunction", "none"), "none");
    // Closing is tried only on the three files made by this test, not on the system's device.
    if (c.FileName == "/dev/zero") continue;
    form.SetSettingsFileName(c.FileName);
    EXPECT_EQ(CloseError(), "Unable to write to " + c.FileName + ": " + c.Reason);
  }
  struct stat status {};
  ASSERT_EQ(stat(large.c_str(), &status), 0);
  // An unchanged size and file type show that the refused close neither truncated nor replaced
  // these files.
  EXPECT_EQ(status.st_size, 300 << 20);
  ASSERT_EQ(stat(directory.File("fifo").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(SettingsTest, ClosingCreatesTheFileAndItsDirectoryForTheUserOnly) {
  // Neither "config" nor "sub" exists yet, so closing has to create both levels before the file.
  const std::string nested = directory.File("config/sub/Norvik.Ini");
  form.SetSettingsFileName(nested);
  Start(std::nullopt);
  view.FasterValidation = true;
  form.FormClose();
  EXPECT_EQ(FileContent(nested),
            "[Settings]\r\nSelectedFunction=0\r\nFasterValidation=1\r\nShowErrorDialog=0\r\n" +
                OptionKeys("\r\n"));
  struct stat status {};
  ASSERT_EQ(stat(nested.c_str(), &status), 0);
  // The mask leaves the permission bits without the file type. A file created with 0666 under the
  // common umask 022 would end up as 0644 and fail here.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, AMissingSectionIsAddedAfterTheOthers) {
  // The last line has no break. It must get one, and then a blank line, or the new section header
  // would run into "x=1".
  Start("[Other]\r\nx=1");
  form.FormClose();
  EXPECT_EQ(FileContent(fileName),
            "[Other]\r\nx=1\r\n\r\n[Settings]\r\nSelectedFunction=0\r\nFasterValidation="
            "0\r\nShowErrorDialog=0\r\n" +
                OptionKeys("\r\n"));
}

TEST_F(SettingsTest, ReadOnlyFileCannotBeWritten) {
  Start("[Settings]\r\nSelectedFunction=1\r\n");
  // The folder stays writable, so renaming a new file over this one would succeed. The refusal
  // therefore has to come from the permission of the file itself.
  chmod(fileName.c_str(), 0444);
  EXPECT_EQ(CloseError(), "Unable to write to " + fileName + ": Permission denied");
  EXPECT_EQ(FileContent(fileName), "[Settings]\r\nSelectedFunction=1\r\n");
  // A refused close must not leave a temporary file behind.
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"Norvik.Ini"});
}

TEST_F(SettingsTest, AFolderThatIsAFileCannotHoldTheSettings) {
  Start(std::nullopt);
  WriteFile(directory.File("plain"), "");
  // The path leads through a regular file, so creating the missing folders cannot help and the
  // system's own reason is reported.
  form.SetSettingsFileName(directory.File("plain/Norvik.Ini"));
  EXPECT_EQ(CloseError(),
            "Unable to write to " + directory.File("plain/Norvik.Ini") + ": Not a directory");
}

// A folder the user may not write to keeps a writable settings file writable, rewritten in place,
// so that the window can be closed; a missing file cannot be created there.
TEST_F(SettingsTest, AnUnwritableFolderKeepsAWritableFileWritable) {
  Start("[Settings]\nSelectedFunction=1\n");
  form.FunctionSelection().SetItemIndex(3);
  // This local object ends before the fixture destroys `directory`. Where the folder does not
  // really refuse new files the test would prove nothing, so it is skipped.
  const TUnwritableDirectoryScope unwritable(directory.Path());
  if (!unwritable.Refusing()) GTEST_SKIP() << "the file system cannot make the folder immutable";
  EXPECT_EQ(CloseError(), "no error");
  EXPECT_EQ(
      FileContent(fileName),
      "[Settings]\nSelectedFunction=3\nFasterValidation=0\nShowErrorDialog=0\n" + OptionKeys("\n"));
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"Norvik.Ini"});

  // The same folder without a file to rewrite: a new one would have to be created, so the folder's
  // own refusal is the reason reported.
  const std::string missing = directory.File("Missing.Ini");
  form.SetSettingsFileName(missing);
  EXPECT_EQ(CloseError(), "Unable to write to " + missing + ": " + unwritable.Reason());
}

// ValidationJobs beyond what the machine can run gives its default, and the message names the
// limit.
TEST_F(SettingsTest, ValidationJobsAreAtMostWhatTheMachineCanRun) {
  Start(std::nullopt);
  const std::string most = std::to_string(MaximumValidationJobs());
  // The limit itself is still accepted. It is read first so that the 0 expected after the bad
  // value differs from what the options held before.
  WriteFile(fileName, "[Settings]\nValidationJobs=" + most + "\n");
  EXPECT_EQ(ReadSettings(form), "");
  EXPECT_EQ(form.Options().ValidationJobs, MaximumValidationJobs());
  WriteFile(fileName, "[Settings]\nValidationJobs=100000\n");
  EXPECT_EQ(ReadSettings(form), "ValidationJobs=100000 in " + fileName +
                                    " is not a whole number from 0 to " + most + "; 0 is used.");
  EXPECT_EQ(form.Options().ValidationJobs, 0);
}

// The baseline is kept by name, the interval width as a decimal number; one that cannot be used
// gives no interval width, and the message says so.
TEST_F(SettingsTest, TheBaselineAndTheIntervalWidthAreKeptAsTheyAreWritten) {
  Start(std::nullopt);
  WriteFile(fileName,
            "[Settings]\nBaseline=StrToInt32_TST_Pas_3_a\nUntilPercent=0.25\nMaxTime=20\n");
  EXPECT_EQ(ReadSettings(form), "");
  EXPECT_EQ(form.Options().Baseline, "StrToInt32_TST_Pas_3_a");
  // 0.25 is exact in binary, so the doubles can be compared for equality.
  EXPECT_EQ(form.Options().UntilPercent, 0.25);
  EXPECT_EQ(form.Options().MaxTimeSeconds, 20);
  WriteSettings(form);
  EXPECT_EQ(Saved("UntilPercent"), "0.25");
  EXPECT_EQ(Saved("Baseline"), "StrToInt32_TST_Pas_3_a");
  // One value below the range, one that is no number, one above the range, and one with a
  // character left over after a valid number.
  for (const char* bad : {"-1", "half", "101", "0.5%"}) {
    WriteFile(fileName, std::string("[Settings]\nUntilPercent=") + bad + "\n");
    EXPECT_EQ(ReadSettings(form), std::string("UntilPercent=") + bad + " in " + fileName +
                                      " is not a number from 0 to 100; 0 is used.");
    EXPECT_EQ(form.Options().UntilPercent, 0);
    // These files have no Baseline line, so the default has to replace the name read earlier; a
    // key that is missing does not keep its former value.
    EXPECT_EQ(form.Options().Baseline, ReferenceEntryName);
  }
}

// A link to a settings file is followed; one that leads nowhere is neither read nor replaced.
TEST_F(SettingsTest, ALinkIsFollowedAndALinkToNothingIsRefused) {
  Start(std::nullopt);
  const std::string link = directory.File("Linked.Ini");
  // The target is relative, so it is resolved from the link's folder and not from the working
  // directory. It need not exist yet when the link is made.
  ASSERT_EQ(symlink("Target.Ini", link.c_str()), 0);
  WriteFile(directory.File("Target.Ini"), "[Settings]\r\nSelectedFunction=2\r\n");
  form.SetSettingsFileName(link);
  EXPECT_EQ(ReadSettings(form), "");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 2);
  form.FunctionSelection().SetItemIndex(3);
  EXPECT_EQ(CloseError(), "no error");
  EXPECT_EQ(ReadProfileString(directory.File("Target.Ini"), "Settings", "SelectedFunction", ""),
            "3");
  struct stat status {};
  // `lstat` looks at the link itself. Renaming a new file over the link's name would have turned
  // it into a regular file and left the target with the old index 2.
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // A missing target, a link to itself and a path through a regular file fail with different
  // system errors, yet the form gives the same reason for the three.
  const char* const nowhere[] = {"Missing.Ini", "Loop.Ini", "Target.Ini/Norvik.Ini"};
  ASSERT_EQ(symlink("Loop.Ini", directory.File("Loop.Ini").c_str()), 0);
  for (const char* target : nowhere) {
    unlink(link.c_str());
    ASSERT_EQ(symlink(target, link.c_str()), 0);
    EXPECT_EQ(ReadSettings(form),
              "Unable to read " + link + ": Not a regular file. The default settings are used.")
        << target;
    EXPECT_EQ(CloseError(), "Unable to write to " + link + ": Not a regular file") << target;
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << target;
  }
  // Missing.Ini is not in the list: closing did not create the target of the dangling link.
  EXPECT_EQ(directory.Entries(),
            (std::vector<std::string>{"Linked.Ini", "Loop.Ini", "Target.Ini"}));
}

// Two sets of choices that differ in every saved value, and the values each writes.
struct TSavedChoices {
  int Selected;
  bool Faster;
  bool ShowErrors;
  TWindowOptions Options;
};

const TSavedChoices kFirstChoices = {
    1, false, true, {true, false, true, false, false, 2, 10, "StrToInt32_GAV_Pas_24_a", 0.5, 20}};
const TSavedChoices kSecondChoices = {
    3, true, false, {false, true, false, true, true, 5, 30, "StrToInt32_RTL_Pas_1_a", 0, 300}};

// A mix is noticed only in the keys listed here, so a new saved option belongs in this list and in
// both sets of choices.
const char* const kSavedKeys[] = {
    "SelectedFunction",   "FasterValidation", "ShowErrorDialog", "ExtendedValidation",
    "IsolatedValidation", "PreciseBenchmark", "RelativeFigures", "UnpredictableInput",
    "ValidationJobs",     "CallTimeout",      "MaxTime",         "Baseline",
    "UntilPercent"};

void ApplyChoices(TMainFormController& form, TFakeMainFormView& view,
                  const TSavedChoices& choices) {
  form.FunctionSelection().SetItemIndex(choices.Selected);
  view.FasterValidation = choices.Faster;
  view.ShowErrorDialog = choices.ShowErrors;
  form.Options() = choices.Options;
}

// A missing key gives an empty string, which neither set contains, so a truncated or absent file
// counts as a mix too.
std::vector<std::string> SavedValues(const std::string& fileName) {
  std::vector<std::string> values;
  for (const char* key : kSavedKeys)
    values.push_back(ReadProfileString(fileName, "Settings", key, ""));
  return values;
}

// Closing replaces the file whole: a kill at any moment of a close leaves the old choices or the
// new ones, never some of each. A child closes the window over and over, alternating two sets of
// choices, until it is killed at a random moment within a few closes.
TEST_F(SettingsTest, AKilledCloseLeavesTheOldOrTheNewChoicesNeverAMix) {
  Start(std::nullopt);
  std::vector<std::vector<std::string>> whole;
  for (const TSavedChoices* choices : {&kFirstChoices, &kSecondChoices}) {
    ApplyChoices(form, view, *choices);
    form.FormClose();
    whole.push_back(SavedValues(fileName));
  }
  // If both sets were saved alike, no mix could be told from a whole file.
  ASSERT_NE(whole[0], whole[1]);
  const auto started = std::chrono::steady_clock::now();
  form.FormClose();
  const auto oneClose = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(20240104);
  // The kill comes up to three closes after the child's signal, taking a close as at least 100
  // microseconds. If one close took 400, the delay would lie between 0 and 1200 microseconds.
  std::uniform_int_distribution<long> delay(0, 3 * std::max<long>(oneClose.count(), 100));
  constexpr int kKills = 200;
  int mixed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block except by `_exit` or the kill. If it returned, it would
    // run the fixture's destructors on the directory that the parent still uses.
    if (child == 0) {
      close(ready[0]);
      for (bool announced = false;; announced = true) {
        ApplyChoices(form, view, kFirstChoices);
        form.FormClose();
        // Announced once, after the first complete close, so that the parent's delay starts when
        // the child is already closing in a loop.
        if (!announced && write(ready[1], "r", 1) != 1) _exit(1);
        ApplyChoices(form, view, kSecondChoices);
        form.FormClose();
      }
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of waiting forever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that the file can no longer change while it is
    // read, and no zombie is left.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::vector<std::string> values = SavedValues(fileName);
    if (values != whole[0] && values != whole[1]) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "of " << kKills << " kills";
}

// Sets an environment variable for its lifetime.
class TEnvironmentScope {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
  // literals.
  TEnvironmentScope(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Copied before the variable is changed, because the text `getenv` returns may not survive
    // `setenv`. An empty `old_` means the variable was not set, which is not the same as set to an
    // empty text.
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~TEnvironmentScope() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsLocation, ConfigHomeOrDotConfig) {
  TEnvironmentScope home("HOME", "/home/someone");
  {
    TEnvironmentScope config("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(UserSettingsFileName(), "/srv/config/Norvik.Ini");
  }
  {
    // A relative path is passed over as if the variable were not set, and the file is looked for
    // under HOME.
    TEnvironmentScope config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserSettingsFileName(), "/home/someone/.config/Norvik.Ini");
  }
  TEnvironmentScope config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(UserSettingsFileName(), "/home/someone/.config/Norvik.Ini");
}

}  // namespace
