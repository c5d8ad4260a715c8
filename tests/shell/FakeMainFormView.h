/*
 * Stands in for the program's window so that commands can be tested without a screen. Commands
 * write through the overridden calls, and a test reads the public fields afterwards. Some fields
 * also work the other way: a test sets the check boxes, an edit text, the status or
 * `StandardOutputWritable`, and the command reads them back. No method clears anything, so lists
 * and counters grow over the life of the object and a test that starts a second run must empty
 * what it wants to compare.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/MainFormView.h"

// A window that records what the commands show. `Events` keeps the order of the calls that
// matter for the commands' sequencing: captions, status texts, repaints, error boxes, the start
// and end of long commands and the automation calls. It has no event loop: a test runs the tasks
// of a command's worker itself (see RunToEnd in the command tests).
class TFakeMainFormView : public TMainFormView {
 public:
  // Both check boxes are plain state: a test may set them before a command, and a command may
  // change them, as a command line run does with this one.
  bool FasterValidation = false;
  bool ShowErrorDialog = false;
  std::string ResultEditText;
  std::vector<std::string> MessageBoxes;
  std::vector<std::string> ShownReport;
  int ScrollsToTop = 0;
  std::map<TFormEdit, std::string> Edits;
  std::map<TFormEdit, TEditColour> Colours;
  std::map<TFormButton, std::string> Captions;
  std::string Status;
  std::string Caption;
  int Repaints = 0;
  std::vector<std::string> ErrorBoxes;
  int PostedCommandLineMessages = 0;
  // One entry per request to end. Nothing exits here, so the test carries on and can see both a
  // missing and a repeated request.
  std::vector<int> EndedWith;
  std::vector<std::string> Events;
  std::vector<TProgressDisplay> Progress;
  std::vector<TBenchmarkNotes> Notes;
  std::string StandardOutput;
  bool StandardOutputWritable = true;

  bool FasterValidationChecked() const override { return FasterValidation; }
  bool ShowErrorDialogChecked() const override { return ShowErrorDialog; }
  void SetResultEditText(const std::string& text) override { ResultEditText = text; }
  // The title is dropped; only the message is kept.
  void ShowMessageBox(const std::string&, const std::string& message) override {
    MessageBoxes.push_back(message);
  }

  void ShowReport(const std::vector<std::string>& lines) override { ShownReport = lines; }
  void ScrollReportToTop() override { ++ScrollsToTop; }
  void SetEditText(TFormEdit edit, const std::string& text) override { Edits[edit] = text; }
  // A field that was not written yet reads as empty text, and the lookup adds no entry, so
  // `Edits.size()` counts just the fields that were set.
  std::string EditText(TFormEdit edit) const override {
    const auto found = Edits.find(edit);
    return found == Edits.end() ? std::string() : found->second;
  }
  void SetEditColour(TFormEdit edit, TEditColour colour) override { Colours[edit] = colour; }
  void SetButtonCaption(TFormButton button, const std::string& caption) override {
    Captions[button] = caption;
    Events.push_back("caption " + caption);
  }
  void SetStatusText(const std::string& text) override {
    Status = text;
    Events.push_back("status " + text);
  }
  std::string StatusText() const override { return Status; }
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetFasterValidationChecked(bool checked) override { FasterValidation = checked; }
  void SetShowErrorDialogChecked(bool checked) override { ShowErrorDialog = checked; }
  void ShowBenchmarkNotes(const TBenchmarkNotes& notes) override { Notes.push_back(notes); }
  void Repaint() override {
    ++Repaints;
    Events.push_back("repaint");
  }
  void SetCommandRunning(bool running) override { Events.push_back(running ? "running" : "idle"); }
  void ShowProgress(const TProgressDisplay& progress) override { Progress.push_back(progress); }
  // Nothing to wake: the test thread polls the worker's tasks itself.
  void WakeUserInterface() override {}
  void ShowErrorBox(const std::string& message) override {
    ErrorBoxes.push_back(message);
    Events.push_back("error " + message);
  }
  void PostCommandLineMessage() override { ++PostedCommandLineMessages; }
  void PrepareForUnattendedRun() override { Events.push_back("prepare"); }
  bool WriteStandardOutput(const std::string& text) override {
    // A refused write keeps nothing and returns false, so a test can follow the path where
    // standard output is unusable.
    if (StandardOutputWritable) StandardOutput += text;
    return StandardOutputWritable;
  }
  void EndProgram(int exitCode) override {
    EndedWith.push_back(exitCode);
    Events.push_back("end " + std::to_string(exitCode));
  }

  std::string Edit(TFormEdit edit) const { return EditText(edit); }
  // Throws std::out_of_range when the field was not given a colour, which fails the test instead
  // of inventing a default.
  TEditColour Colour(TFormEdit edit) const { return Colours.at(edit); }
};
