#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormView.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QVBoxLayout;
class TAboutForm;
class TMainFormController;

// Where the window's message boxes go: dialogs, or, when no one can see the window (an unattended
// run without a display), one line each on standard error, so that nothing waits for a click.
enum class TMessageDisplay { Dialogs, StandardError };

// The main window: shows what the controller's commands produce and hands the user's clicks to
// them. Every control carries its designed name as its object name.
class TMainForm : public QMainWindow, public TMainFormView {
  Q_OBJECT

 public:
  // `arguments`: the command line without the program's name. Runs the window's creation.
  explicit TMainForm(std::vector<std::string> arguments,
                     TMessageDisplay messageDisplay = TMessageDisplay::Dialogs,
                     QWidget* parent = nullptr);
  ~TMainForm() override;

  TMainFormController& Controller() { return *controller_; }

  // The Save and Print commands once the dialog has given a file name or a set-up printer.
  void SaveReport(const QString& fileName);
  void PrintReport(QPrinter& printer);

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
  void SetCaption(const std::string& caption) override;
  void SetFasterValidationChecked(bool checked) override;
  void SetShowErrorDialogChecked(bool checked) override;
  void Repaint() override;
  void ShowErrorBox(const std::string& message) override;
  void PostCommandLineMessage() override;
  void PrepareForUnattendedRun() override;
  void EndProgram(int exitCode) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void SaveButtonClick();
  void PrintSpeedButtonClick();
  void AboutSpeedButtonClick();

 private:
  void CreateTopPanel(QWidget* client);
  void CreateCommandButtons(QWidget* client);
  void CreateLeftColumn(QWidget* client);
  void CreateFunctionSelectionRadioGroup(QWidget* client);
  void CreateReport(QWidget* client);
  void CreateReportButtons(QWidget* client);
  void CreateRightColumn(QWidget* client);
  QPushButton* CreateButton(QWidget* parent, const char* name, const char* caption,
                            const QRect& geometry);
  QLineEdit* CreateEdit(QWidget* parent, TFormEdit edit, const char* name, const QPoint& position,
                        int width);

  void ConnectCommands();
  void FillFunctionSelectionRadioGroup();
  void ShowSelectedFunction(int index);

  std::array<QLineEdit*, 11> edits_{};
  std::array<QPushButton*, 5> commandButtons_{};
  QCheckBox* fasterValidationCheckBox_ = nullptr;
  QCheckBox* showErrorDialogCheckBox_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QScrollArea* functionSelectionScroller_ = nullptr;
  QVBoxLayout* functionSelectionItems_ = nullptr;
  QButtonGroup* functionSelectionButtons_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  TAboutForm* aboutForm_ = nullptr;

  const TMessageDisplay messageDisplay_;
  std::function<void(int)> programEnd_;
  std::unique_ptr<TMainFormController> controller_;
};
