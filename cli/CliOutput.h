#pragma once

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/CliOptions.h"
#include "progress/CommandProgress.h"
#include "results/CsvWriter.h"
#include "results/RunResults.h"

// What the validate and benchmark commands share: the engine's preparation, the progress line,
// the failure messages and the results in the format chosen.

// What the window's creation prepares before any validation or benchmark.
void PrepareEngine();

// Whether the progress line is drawn: --progress, --no-progress, or when standard error is a
// terminal. TUsageError for both options at once.
bool ProgressWanted(const TCliArguments& args);

// The progress line on standard error, the window's status text: redrawn in place a few times a
// second while the command runs, so that its time estimate moves, and cleared at the end.
// Standard output is never touched.
class TProgress {
 public:
  TProgress(bool shown, TCommandProgress start);
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // Applies `change` to the progress and shows the line again after a Clear.
  template <typename TChange>
  void Update(TChange&& change) {
    state_.Update(std::forward<TChange>(change));
    Resume();
  }
  // Keeps the drawing off `processor`, where a benchmark's timed loops run (-1: none), as far as
  // the system lets it: the line is not worth a refused benchmark.
  void LeaveProcessor(int processor);
  // Removes the line until the next Update, so that a message or a result can take its place; the
  // engine's next news brings it back.
  void Clear();

 private:
  void Resume();
  void Redraw();
  void DrawUntilEnd();

  const bool shown_;
  const TCommandProgress::TClock::time_point started_;
  TProgressState state_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool drawn_ = false;
  bool paused_ = true;
  bool ended_ = false;
  std::thread drawer_;
};

// "strtoint32-cli: <name> failed <what> (<detail>)" on standard error, NULs made visible.
void ReportFailure(const std::string& name, const std::string& what, const std::string& detail);

// A run that `signal` stopped (0: none): "strtoint32-cli: stopped by SIGINT; what was complete is
// written" on standard error, and 128 plus the signal as the exit code, the shell's convention
// (130 for SIGINT, 143 for SIGTERM).
void ReportStop(int signal);
int StoppedExitCode(int signal);

enum class TFormat { Text, Json, Csv };

// The value of --format; TUsageError for anything but text, json and csv.
TFormat FormatOption(const TCliArguments& args);

// The machine, program and time of a run that starts now.
TRunContext CurrentRunContext();

// Results in the format chosen: text lines as each result is known, CSV records as each is known
// or, when their context is complete only at the end of the run, all at the end; the JSON
// document at the end.
template <typename TContext, typename TResult>
class TResultsOutput {
 public:
  enum class TCsvRows { AsTheyCome, AtTheEnd };

  // Writes the CSV header, whose fields `context` decides already.
  TResultsOutput(TFormat format, const TContext& context, TCsvRows rows = TCsvRows::AsTheyCome)
      : format_(format), context_(context), rows_(rows) {
    if (format_ == TFormat::Csv) std::cout << CsvHeader(context_);
  }

  void Add(const std::string& textLine, const TResult& result) {
    if (format_ == TFormat::Text) {
      std::cout << textLine << '\n';
    } else if (format_ == TFormat::Csv && rows_ == TCsvRows::AsTheyCome) {
      std::cout << CsvRow(context_, result);
    } else {
      results_.push_back(result);
    }
  }

  // Writes what waited for the end, with the context as it is at the end.
  void Finish(const TContext& context) {
    if (format_ == TFormat::Json) WriteJson(std::cout, context, std::span<const TResult>(results_));
    if (format_ == TFormat::Csv) {
      for (const TResult& result : results_) std::cout << CsvRow(context, result);
    }
  }

 private:
  const TFormat format_;
  const TContext context_;
  const TCsvRows rows_;
  std::vector<TResult> results_;
};
