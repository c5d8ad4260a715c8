#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormView.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class TAboutForm;
class TBenchmarkChartView;
class TPrintedPages;
class TReportColumnLabels;
struct TChartGroup;
class TMainFormController;

// Drops the offscreen platform's "This plugin does not support propagateSizeHints()", which it says
// of every window it shows and which would bury an unattended run's own messages on standard
// error; every other message goes to the handler that was installed before.
void FilterPlatformNoise();

// Where the window's message boxes go: dialogs, or, when no one can see the window (an unattended
// run, or a platform without a display), one line each on standard error, so that nothing waits
// for a click.
enum class TMessageDisplay { Dialogs, StandardError };

// The main window: shows what the controller's commands produce and hands the user's clicks to
// them. Every control carries its designed name as its object name. The long commands run on
// worker threads; meanwhile the window repaints, shows their progress, offers Stop (and Escape),
// and keeps the controls that could change the selection, the report or the settings disabled.
class TMainForm : public QMainWindow, public TMainFormView {
  Q_OBJECT

 public:
  // `arguments`: the command line without the program's name. Runs the window's creation.
  explicit TMainForm(std::vector<std::string> arguments,
                     TMessageDisplay messageDisplay = TMessageDisplay::Dialogs,
                     QWidget* parent = nullptr);
  ~TMainForm() override;

  TMainFormController& Controller() { return *controller_; }

  // The Save and Print commands once the dialog has given a file name or a set-up printer. The
  // printed report gives the date and the machine, its columns' labels and the notes under it, and
  // is followed by the charts from a page of their own on, when the report holds benchmark lines;
  // no chart is split in its groups or drawn into the margins.
  void SaveReport(const QString& fileName);
  // The last run's results as CSV.
  void SaveResultsCsv(const QString& fileName);
  void PrintReport(QPrinter& printer);
  void PrintReport(TPrintedPages& pages);
  // The chart as a PNG image, as wide as it is shown and as tall as all its groups need.
  void SaveChart(const QString& fileName);

  // How EndProgram ends the process; the default leaves the event loop with the exit code.
  void SetProgramEnd(std::function<void(int)> end) { programEnd_ = std::move(end); }

  // TEngineForm
  bool FasterValidationChecked() const override;
  bool ShowErrorDialogChecked() const override;
  void SetResultEditText(const std::string& text) override;
  void ShowMessageBox(const std::string& caption, const std::string& message) override;

  // TMainFormView
  void ShowReport(const std::vector<std::string>& lines) override;
  void ScrollReportToTop() override;
  void SetEditText(TFormEdit edit, const std::string& text) override;
  std::string EditText(TFormEdit edit) const override;
  void SetEditColour(TFormEdit edit, TEditColour colour) override;
  void SetButtonCaption(TFormButton button, const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override;
  void SetCaption(const std::string& caption) override;
  void SetFasterValidationChecked(bool checked) override;
  void SetShowErrorDialogChecked(bool checked) override;
  void ShowBenchmarkNotes(const TBenchmarkNotes& notes) override;
  void Repaint() override;
  void SetCommandRunning(bool running) override;
  void ShowProgress(const TProgressDisplay& progress) override;
  void WakeUserInterface() override;
  void ShowErrorBox(const std::string& message) override;
  void PostCommandLineMessage() override;
  void PrepareForUnattendedRun() override;
  bool WriteStandardOutput(const std::string& text) override;
  void EndProgram(int exitCode) override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void SaveButtonClick();
  void PrintSpeedButtonClick();
  void AboutSpeedButtonClick();
  void SaveChartButtonClick();

 private:
  QWidget* CreateTopPanel();
  QWidget* CreateLeftColumn();
  QWidget* CreateFunctionSelectionRadioGroup();
  QWidget* CreateReportTabs();
  QWidget* CreateReportPage();
  QWidget* CreateChartPage();
  bool ChartShowsRelativeFigures() const;
  void ShowChart();
  std::vector<TChartGroup> ChartGroupsOf(const std::vector<std::string>& lines) const;
  TReportColumnLabels* CreateColumnLabels(QPlainTextEdit* edit, const char* name);
  void ShowColumns(QPlainTextEdit* edit, TReportColumnLabels* labels,
                   const std::vector<std::string>& lines);
  char DecimalSeparator() const;
  QWidget* CreateReportButtons();
  QWidget* CreateRightColumn();
  void AddRelativeOptions(QVBoxLayout* layout);
  QPushButton* CreateButton(const char* name, const char* caption);
  QPushButton* CreateCommandButton(TFormButton button, const char* name);
  QLineEdit* CreateEdit(TFormEdit edit, const char* name);

  void ConnectCommands();
  void SetTabOrder();
  void FillFunctionSelectionRadioGroup();
  void ShowSelectedFunction(int index);
  // The radio buttons made again after the list changed, with the selected one checked.
  void ShowRefilledSelection();
  // "Load Candidates...": libraries chosen in a file dialog, several at once.
  void LoadCandidatesButtonClick();
  void ScrollSelectionIntoView();
  void ScrollIntoSelectionView(QWidget* item);
  void KeepSelectionTabStop();
  // The window within the screen's available area, title bar and frame included.
  void FitToScreen();
  void FitStatusVerdict();
  // True when the user chose to stop the running command; the window then closes once it has.
  bool AskToStopForClose();
  // The check boxes of the window's options show the controller's options and change them.
  void BindOptionCheckBoxes();
  // Relative figures mean something in the precise mode only, their baseline and interval width
  // with relative figures only.
  void EnableRelativeFigures();
  // The baseline choice lists every entry, the chosen one (or the reference) current.
  void FillBaselineChoice();
  // Why some settings were not used, once the window shows; on standard error when no one is to
  // click a box.
  void TellSettingsMessage();
  bool SettingsMessageInABox() const;

  std::array<QLineEdit*, 11> edits_{};
  std::array<QPushButton*, 5> commandButtons_{};
  // The controls that a running command disables.
  std::vector<QWidget*> idleOnlyControls_;
  QCheckBox* fasterValidationCheckBox_ = nullptr;
  QCheckBox* showErrorDialogCheckBox_ = nullptr;
  QCheckBox* extendedValidationCheckBox_ = nullptr;
  QCheckBox* isolatedValidationCheckBox_ = nullptr;
  QCheckBox* preciseBenchmarkCheckBox_ = nullptr;
  QCheckBox* relativeFiguresCheckBox_ = nullptr;
  QComboBox* baselineComboBox_ = nullptr;
  QDoubleSpinBox* untilSpinBox_ = nullptr;
  QLabel* baselineVerdictsLabel_ = nullptr;
  QCheckBox* unpredictableInputCheckBox_ = nullptr;
  QLabel* noiseVerdictLabel_ = nullptr;
  QLabel* benchmarkFailuresLabel_ = nullptr;
  QLabel* noiseVerdictStatusLabel_ = nullptr;
  QLabel* spreadColoursWarningLabel_ = nullptr;
  QScrollArea* rightColumnScroller_ = nullptr;
  QWidget* relativeFigures_ = nullptr;
  QPlainTextEdit* relativeFiguresReport_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  TReportColumnLabels* reportColumnLabels_ = nullptr;
  TReportColumnLabels* relativeFiguresColumnLabels_ = nullptr;
  std::vector<std::string> shownReport_;
  std::vector<std::string> relativeLines_;
  // The report shows the newest line during a run until the user scrolls up.
  bool followReport_ = true;
  QTabWidget* reportTabs_ = nullptr;
  TBenchmarkChartView* chart_ = nullptr;
  QComboBox* chartSeries_ = nullptr;
  QComboBox* chartBlock_ = nullptr;
  QGroupBox* functionSelectionGroup_ = nullptr;
  QScrollArea* functionSelectionScroller_ = nullptr;
  QVBoxLayout* functionSelectionItems_ = nullptr;
  QButtonGroup* functionSelectionButtons_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QPointer<QWidget> focusBeforeCommand_;
  TAboutForm* aboutForm_ = nullptr;

  TMessageDisplay messageDisplay_;
  bool unattended_ = false;
  bool closeWhenStopped_ = false;
  bool shown_ = false;
  std::function<void(int)> programEnd_;
  std::unique_ptr<TMainFormController> controller_;
};
