/*
 * Tests the text files and the Slurm calls behind a cluster run: escaped fields, sbatch options,
 * job scripts, the saved plan, task results and the status report. Most tests create a temporary
 * results folder, write through the cluster functions and read back, so that writer and reader are
 * checked against each other. Where Slurm is needed, shell scripts named after its programs are
 * put first in PATH and answer with fixed lines. Environment variables belong to the whole
 * process, so each test that changes them puts them back or removes them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "cluster/ClusterFiles.h"
#include "cluster/ClusterJobs.h"
#include "cluster/Slurm.h"
#include "tests/cluster/ClusterTestFolder.h"

namespace {

TEST(ClusterFiles, AFieldComesBackAsItWasWhateverItHolds) {
  // The text with a NUL is given its length, 3 + 1 + 6 = 10, because the literal would otherwise
  // end after "nul". The one with "\\t" holds a backslash and a letter, which must not come back
  // as a tab.
  const std::string texts[] = {"",
                               "plain",
                               "tab\there",
                               "line\nbreak\r\n",
                               std::string("nul\0inside", 10),
                               "back\\slash \\t not an escape",
                               "\x01\x1f\x7f",
                               "UTF-8 \xc3\xa9 and a byte \xff"};
  for (const std::string& text : texts) {
    const std::string escaped = EscapeField(text);
    // The set of forbidden characters has an explicit length of 4 so that it includes the NUL;
    // without the length only tab, line feed and carriage return would be looked for.
    EXPECT_EQ(escaped.find_first_of(std::string("\t\n\r\0", 4)), std::string::npos) << escaped;
    EXPECT_EQ(UnescapeField(escaped), text) << escaped;
  }
  // Unknown, unfinished and too short escapes must throw instead of being passed through, so that
  // a damaged file is noticed and not read as different text.
  EXPECT_THROW(UnescapeField("a\\q"), Exception);
  EXPECT_THROW(UnescapeField("ends in \\"), Exception);
  EXPECT_THROW(UnescapeField("\\x4"), Exception);
}

TEST(ClusterFiles, SbatchOptionsAreSplitIntoWordsAsAShellWouldWithoutItsCommands) {
  const struct {
    const char* Options;
    std::vector<std::string> Words;
  } cases[] = {
      {"", {}},
      {"  --time=10   --partition=fast ", {"--time=10", "--partition=fast"}},
      {"--comment='two words' -p x", {"--comment=two words", "-p", "x"}},
      {"--comment=\"it's\"", {"--comment=it's"}},
      {"--comment=a\\ b", {"--comment=a b"}},
      {"--mail-user='a;b|c&d'", {"--mail-user=a;b|c&d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSbatchOptions(c.Options), c.Words) << c.Options;
  // Whatever a shell would act on is refused rather than taken literally: separators, pipes,
  // redirections, substitutions and line breaks, as well as an unmatched quote and a trailing
  // backslash. Quoting matters: ";", "|" and "&" are accepted inside single quotes above, but
  // "$HOME" is refused even in double quotes, because a shell would still expand it there.
  const char* refused[] = {
      "--time=10; rm -rf /", "--comment=$(id)", "--comment=`id`", "-p a|b", "-p a & b", "--x=<in",
      "--x='unmatched",      "--x=\"$HOME\"",   "--x=a\nb",       "ends\\"};
  for (const char* options : refused) {
    EXPECT_THROW(SplitSbatchOptions(options), Exception) << options;
  }
}

TEST(ClusterFiles, AJobScriptRunsItsWordsAsTheyAreWhatTheyHold) {
  const TClusterTestFolder folder;
  const std::string script = folder.Path() + "/job.sbatch";
  // Each word would change if the script left it unquoted: split at the space, expanded, run as a
  // command or matched against file names. printf repeats its format for every remaining argument,
  // so each word comes out in its own pair of brackets and a split word would show up as two.
  const std::vector<std::string> words = {"/usr/bin/printf", "[%s]\\n",  "a b", "it's",
                                          "$HOME",           "`id`; ls", "*",   "new\nline"};
  WriteJobScript(script, words, true);
  // The value returns as the final "[7]" of the output, the one argument that is not in the list
  // of words; it must be read when the script runs, not when it is written.
  setenv("SLURM_ARRAY_TASK_ID", "7", 1);
  setenv("STRTOINT32_CANDIDATES", "/nowhere", 1);
  const TProgramRun run = RunProgram({"sh", script});
  unsetenv("SLURM_ARRAY_TASK_ID");
  unsetenv("STRTOINT32_CANDIDATES");
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Output, "[a b]\n[it's]\n[$HOME]\n[`id`; ls]\n[*]\n[new\nline]\n[7]\n");
  // A single quote cannot stand inside single quotes, so the quoted part is closed, an escaped
  // quote is added and a new part is opened: it's becomes 'it'\''s'.
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
  // printf would print the same with the variable still set, so the script's own text is searched
  // for the line that removes it.
  EXPECT_NE(FileContent(script).find("unset STRTOINT32_CANDIDATES"), std::string::npos);
}

TEST(ClusterFiles, SlurmsFileNamePatternsAreKeptOutOfTheFolderName) {
  // Slurm expands patterns that begin with "%" in the names of output files, and "%%" stands for
  // one plain percent sign.
  EXPECT_EQ(SlurmFileName("/data/100%/logs"), "/data/100%%/logs");
}

TEST(ClusterFiles, OptionsThatTheRunsOwnJobsSetAreRefusedBeforeAnythingIsSubmitted) {
  const TClusterTestFolder folder;
  // The forms differ on purpose: long with "=", short alone, and short with its value attached, as
  // in "-ox".
  for (const char* word :
       {"--array=0-3", "-a", "--dependency=afterok:1", "--output=x", "-ox", "--wrap=id"}) {
    TClusterPlan plan;
    plan.Program = "/bin/false";
    plan.Entries = {"StrToInt32_GAV_Pas_24_a"};
    // The acceptable "--time=5" comes first, so the check has to go through all the words and not
    // just look at the first.
    plan.SbatchWords = {"--time=5", word};
    EXPECT_THROW(SubmitRun(folder.Path(), plan), Exception) << word;
    // The plan file must not exist either; otherwise a refused run would leave a folder that looks
    // as if it had been started.
    EXPECT_FALSE(std::filesystem::exists(PlanFile(folder.Path()))) << word;
  }
}

TEST(ClusterFiles, APlanComesBackAsItWasWritten) {
  const TClusterTestFolder folder;
  TClusterPlan plan;
  plan.Kind = TClusterKind::Benchmark;
  plan.Program = "/opt/s32/bin/strtoint32-cli";
  plan.Libraries = {"/home/me/lib\tmine.so", "/home/me/other.so"};
  plan.Entries = {"StrToInt32_GAV_Pas_24_a", "StrToInt32_ME_Pas_1_a"};
  plan.PerTask = 3;
  plan.RetriesLeft = 2;
  plan.SbatchWords = {"--comment=two words", "--time=5"};
  // The braces fill the fields by position, so inserting or swapping fields in the structure
  // changes what this line sets.
  plan.Validation = {true, false, true, 4, 2.5, "isolate"};
  plan.Benchmark = {"standard", false, 2.5};
  plan.NodeKinds = {{"constraint", "zen5"}, {"partition", "intel"}};
  // 4000000000 is above 2147483647, so it is lost if the reader goes through a signed 32-bit
  // number; the 4294967295 among the task starts is the largest unsigned value.
  plan.RandomStart = 4000000000u;
  plan.Submissions = {{"12", {0, 1}}, {"15", {1}}};
  plan.MergeJobs = {"13", "16"};
  plan.TaskStarts = {{1, 77u}, {2, 4294967295u}};
  WritePlan(folder.Path(), plan);
  const TClusterPlan read = ReadPlan(folder.Path());
  EXPECT_EQ(read.Kind, plan.Kind);
  EXPECT_EQ(read.Program, plan.Program);
  EXPECT_EQ(read.Libraries, plan.Libraries);
  EXPECT_EQ(read.Entries, plan.Entries);
  EXPECT_EQ(read.PerTask, 3);
  EXPECT_EQ(read.RetriesLeft, 2);
  EXPECT_EQ(read.SbatchWords, plan.SbatchWords);
  EXPECT_TRUE(read.Validation.Faster);
  EXPECT_FALSE(read.Validation.Extended);
  EXPECT_TRUE(read.Validation.ShowErrors);
  EXPECT_EQ(read.Validation.Jobs, 4);
  EXPECT_EQ(read.Validation.CallTimeout, 2.5);
  EXPECT_EQ(read.Validation.Process, "isolate");
  EXPECT_EQ(read.Benchmark.Mode, "standard");
  EXPECT_EQ(read.NodeKinds, plan.NodeKinds);
  EXPECT_EQ(read.RandomStart, 4000000000u);
  ASSERT_EQ(read.Submissions.size(), 2u);
  EXPECT_EQ(read.Submissions[1].JobId, "15");
  EXPECT_EQ(read.Submissions[0].Tasks, (std::vector<int>{0, 1}));
  EXPECT_EQ(read.MergeJobs, plan.MergeJobs);
  EXPECT_EQ(read.TaskStarts, plan.TaskStarts);
  // Shared out by entries, two entries at three per task would make one task. The result 2 comes
  // from the two node kinds instead.
  EXPECT_EQ(read.TaskCount(), 2);  // a benchmark task per kind of node
}

TEST(ClusterFiles, TasksTakeTheirShareOfTheEntriesInOrder) {
  TClusterPlan plan;
  plan.Entries = {"a", "b", "c", "d", "e"};
  // Five entries at two per task round up to three tasks: 0 and 1, 2 and 3, and the last task with
  // entry 4 alone.
  plan.PerTask = 2;
  EXPECT_EQ(plan.TaskCount(), 3);
  EXPECT_EQ(plan.TaskEntries(0), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(plan.TaskEntries(2), (std::vector<std::size_t>{4}));
}

TEST(ClusterFiles, AFolderWithoutAPlanOrWithAForeignFileIsRefused) {
  const TClusterTestFolder folder;
  EXPECT_THROW(ReadPlan(folder.Path()), Exception);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before ReadPlan opens it.
  std::ofstream(PlanFile(folder.Path())) << "not\ta plan\n";
  EXPECT_THROW(ReadPlan(folder.Path()), Exception);
}

TEST(ClusterFiles, ATaskResultComesBackAsItWasWritten) {
  const TClusterTestFolder folder;
  // A result that is not there yet is an empty optional and not an exception, so a caller can tell
  // an unfinished task from a file that it must not use.
  EXPECT_FALSE(ReadTaskResult(folder.Path(), 4));
  TTaskResult result;
  result.Task = 4;
  result.RandomStart = 17;
  result.RandomEnd = 4294967295u;
  result.Run = {"strtoint32-cli", "1.0.7",        "AMD EPYC",
                "Debian",         "Blended_SSE2", "2027-01-04T10:00:00Z"};
  result.SystemLine = "OS: \"Debian\". CPU :\"AMD / SSE2\".";
  // One entry has an address and no library, the other a library and no address, and a missing
  // address must come back as missing, not as 0. The detail of 20 characters holds a NUL, a tab
  // and a line end, so it survives only if it is escaped.
  result.Validation = {
      {"StrToInt32_GAV_Pas_24_a", '4', true, 0, "", 0x401234, ""},
      {"StrToInt32_ME_Pas_1_a", 'C', false, 53, std::string("wrote\0into\tits text\n", 20),
       std::nullopt, "/home/me/libmine.so"}};
  result.ReportLines = {"StrToInt32_GAV_Pas_24_a\t4\t26\t22\t16\t64"};
  result.LineAfterBlock = "Machine noise 1.2 %";
  WriteTaskResult(folder.Path(), result);
  const std::optional<TTaskResult> read = ReadTaskResult(folder.Path(), 4);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->RandomStart, 17u);
  EXPECT_EQ(read->RandomEnd, 4294967295u);
  EXPECT_EQ(read->Run.Target, "Blended_SSE2");
  EXPECT_EQ(read->Run.Date, result.Run.Date);
  EXPECT_EQ(read->SystemLine, result.SystemLine);
  ASSERT_EQ(read->Validation.size(), 2u);
  EXPECT_EQ(read->Validation[0].Address, std::optional<std::uintptr_t>(0x401234));
  EXPECT_EQ(read->Validation[1].Placement, 'C');
  EXPECT_FALSE(read->Validation[1].Passed);
  EXPECT_EQ(read->Validation[1].FailingTest, 53);
  EXPECT_EQ(read->Validation[1].Detail, result.Validation[1].Detail);
  EXPECT_FALSE(read->Validation[1].Address);
  EXPECT_EQ(read->Validation[1].Library, "/home/me/libmine.so");
  EXPECT_EQ(read->ReportLines, result.ReportLines);
  EXPECT_EQ(read->LineAfterBlock, result.LineAfterBlock);
  // Another task's file under this task's name is not taken for it.
  std::filesystem::copy_file(TaskResultFile(folder.Path(), 4), TaskResultFile(folder.Path(), 5));
  EXPECT_THROW(ReadTaskResult(folder.Path(), 5), Exception);
}

// Slurm's programs played by scripts in a folder put first in PATH.
class TFakeSlurm {
 public:
  // The old value is copied into a string because the pointer from getenv may no longer hold once
  // setenv has changed the variable. It also stays behind the new folder in PATH, so that ordinary
  // tools are still found.
  TFakeSlurm() : path_(getenv("PATH")) {
    setenv("PATH", (folder_.Path() + ":" + path_).c_str(), 1);
  }
  // The body of a destructor runs before the members are destroyed, so PATH stops naming the
  // folder before the folder is removed.
  ~TFakeSlurm() { setenv("PATH", path_.c_str(), 1); }
  // A second call with the same name overwrites the script, which lets a test change an answer
  // halfway through.
  void Program(const std::string& name, const std::string& body) {
    const std::string file = folder_.Path() + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    // The script can be run only with the execute permission, which a newly written file does not
    // have.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

 private:
  TClusterTestFolder folder_;
  std::string path_;
};

TEST(ClusterFiles, HowATaskEndedComesFromTheAccountingOrElseFromTheController) {
  TFakeSlurm slurm;
  // The script answers only if its fifth argument is exactly 12_3, so the order of the arguments
  // passed to sacct is tested too. For anything else it prints nothing and fails.
  slurm.Program("sacct", "[ \"$5\" = 12_3 ] && echo 'OUT_OF_MEMORY|0:125'");
  slurm.Program("scontrol", "exit 1");
  EXPECT_EQ(EndedTaskReason("12", 3), "the Slurm task ended OUT_OF_MEMORY (exit code 0:125)");
  // With the accounting failing, the reason has to come from the controller's record, and the
  // message says so. That record also gives a reason, here TimeLimit, which the accounting answer
  // above did not contain.
  slurm.Program("sacct", "echo 'sacct: error: Slurm accounting storage is disabled' >&2; exit 1");
  slurm.Program("scontrol",
                "echo 'JobId=13 ArrayJobId=12 ArrayTaskId=3 JobState=TIMEOUT Reason=TimeLimit "
                "Dependency=(null) ExitCode=0:15 RunTime=00:10:00'");
  EXPECT_EQ(EndedTaskReason("12", 3),
            "the Slurm task ended TIMEOUT (TimeLimit, exit code 0:15; from scontrol, no "
            "accounting)");
  // If neither source knows the task, the answer is an empty text and not an exception.
  slurm.Program("scontrol", "echo 'slurm_load_jobs error: Invalid job id specified' >&2; exit 1");
  EXPECT_EQ(EndedTaskReason("12", 3), "");
}

TEST(ClusterFiles, StatusCountsTheTasksFromTheQueueAndTheFolderAndNamesUnavailableNodes) {
  const TClusterTestFolder folder;
  TClusterPlan plan;
  plan.Program = "/bin/false";
  plan.Entries = {"E_a", "E_b", "E_c", "E_d", "E_e"};
  // Task 4 belongs to both submissions, so its state has to be looked up under the later job, 15;
  // that is why "Dependency" is expected for it and not the "Priority" of job 12.
  plan.Submissions = {{"12", {0, 1, 2, 3, 4}}, {"15", {4}}};
  TTaskResult done;
  // Task 1 is missing from the queue below and counts as done only because its result file is in
  // the folder.
  done.Task = 1;
  done.Validation = {{"E_b", '0', true, 0, "", std::nullopt, ""}};
  WriteTaskResult(folder.Path(), done);
  TFakeSlurm slurm;
  // Task 4 of the first array is an old copy: the second array runs it now.
  slurm.Program("squeue",
                "echo '12|0|RUNNING|None|n3'; echo '12|2|PENDING|ReqNodeNotAvail, "
                "UnavailableNodes:n7|'; echo '12|4|PENDING|Priority|'; "
                "echo '15|4|PENDING|Dependency|'");
  // Task 3 is neither in the queue nor in the folder, so it counts as failed and its reason is
  // taken from this answer.
  slurm.Program("sacct", "echo 'NODE_FAIL|0:0'");
  slurm.Program("sinfo", "echo 'n7|drained|bad DIMM'; echo 'n9|down|Not responding'");
  // The counts add up to the five tasks: 1 done, 1 running, 2 pending, 1 failed. The finished task
  // gets no line of its own, the others follow in task order, and the nodes come last.
  const std::vector<std::string> expected = {
      "tasks: 5, done 1, running 1, pending 2, failed 1",
      "task 0 (E_a): running on n3",
      "task 2 (E_c): pending (ReqNodeNotAvail, UnavailableNodes:n7)",
      "task 3 (E_d): failed: the Slurm task ended NODE_FAIL (exit code 0:0)",
      "task 4 (E_e): pending (Dependency)",
      "node n7: drained (bad DIMM)",
      "node n9: down (Not responding)"};
  EXPECT_EQ(StatusLines(folder.Path(), plan), expected);
}

}  // namespace
