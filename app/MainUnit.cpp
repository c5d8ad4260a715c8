/*
 * Builds the Qt main window and carries out, as the view, what the controller asks of it. The
 * constructor makes the controls first, then the controller, then the connections, and after that
 * lets the controller load its state; the option boxes are bound last, from the loaded options.
 * Clicks go to the controller, whose answers come back as calls that set texts, colours, the
 * report, the notes and the progress. The report's lines and the relative lines are kept here as
 * last shown, and feed the columns, the chart and the printed pages. The calls belong on the
 * user-interface thread, apart from WakeUserInterface, which queues work for it.
 */
#include "app/MainUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "app/AboutUnit.h"
#include "app/BenchmarkChart.h"
#include "app/BenchmarkChartUnit.h"
#include "app/CommandLine.h"
#include "app/MainFormController.h"
#include "app/PrintedPages.h"
#include "app/ReportColumns.h"
#include "app/WindowColours.h"
#include "candidates/SysUtils.h"
#include "registry/FunctionRegistry.h"
#include "results/RunLog.h"
#include "validation/FailureReport.h"

namespace {

// The designed client area, status bar included, and the font size of the window. The window
// opens at this size when the screen has room for it and may be resized; the report grows with
// it. The report is 40 pixels wider than designed, so that its last column (its tab stop at 300
// points) is not hidden under its scroll bar.
constexpr QSize kDesignedClientSize(1062, 694);
constexpr int kFontPointSize = 8;

// Widths that the columns take when there is room, and the least they shrink to on a small
// screen (a large scale factor).
constexpr int kSelectionWidth = 211;
constexpr int kSelectionMinimumWidth = 185;
constexpr int kRightColumnWidth = 162;
constexpr int kRightColumnMinimumWidth = 125;
constexpr int kReportMinimumWidth = 200;
constexpr int kSpacing = 6;
// A few times a second: often enough to watch, rare enough to cost the measured loops nothing.
constexpr int kProgressIntervalMilliseconds = 250;
// The bar's range, so that it moves in tenths of a percent: a fraction of 0.256 becomes step 256,
// while the bar's own %p text still shows whole percent.
constexpr int kProgressSteps = 1000;

// The right column's edits, top to bottom, each under its label; the gap after an edit
// separates the spread of repeated runs from the spread of the placement copies.
struct TAnalysisEdit {
  TFormEdit Edit;
  // The object name, by which SetTabOrder finds the edit; a name changed here has to change there
  // too.
  const char* Name;
  const char* Label;
  // Stops typing only: the controller's texts still arrive through SetEditText.
  bool ReadOnly;
  // Extra pixels below the edit, on top of the 1 pixel that the column's layout leaves between its
  // items.
  int GapAfter;
};
// Nine of the eleven edits; the left column makes AlignCheck and Result. An enumerator of
// TFormEdit needs its edit made somewhere, because SetEditText, EditText and SetEditColour use its
// slot in edits_ without testing it.
constexpr TAnalysisEdit kAnalysisEdits[] = {
    {TFormEdit::SpreadBench1, "SpreadBench1Edit", "Benchmark 1", false, 0},
    {TFormEdit::SpreadBench2, "SpreadBench2Edit", "Benchmark 2", false, 0},
    {TFormEdit::FunctionName, "FunctionNameEdit", "Function Name", false, 0},
    {TFormEdit::MaxSpreadBenchPercentage, "MaxSpreadBenchPercentageEdit", "Max Spread [%]", true,
     8},
    {TFormEdit::AlignSpreadBench1, "AlignSpreadBench1Edit", "Benchmark 1", true, 0},
    {TFormEdit::AlignSpreadBench2, "AlignSpreadBench2Edit", "Benchmark 2", true, 0},
    {TFormEdit::AlignMaxSpreadBenchPercentage, "AlignMaxSpreadBenchPercentageEdit",
     "Alignment Max Spread", false, 0},
    {TFormEdit::AlignFunctionName1, "AlignFunctionName1Edit", "Function Name 1", false, 0},
    {TFormEdit::AlignFunctionName2, "AlignFunctionName2Edit", "Function Name 2", false, 0},
};

// The chart's choice of figures: the three stacked or one alone.
struct TChartSeriesChoice {
  const char* Text;
  // Stored as the combo box item's data, since the position in the list is not the series: item 1
  // stands for series 0.
  int Series;
};
// ShowChart renames the first item while relative figures are shown, so the stacked choice has to
// stay at index 0.
constexpr TChartSeriesChoice kChartSeriesChoices[] = {
    {"Stacked", TBenchmarkChartView::StackedSeries},
    {"SubBench1", 0},
    {"SubBench2", 1},
    {"SubBench3", 2},
};

// The chart block's choices: the report's figures or the relative figures.
constexpr int kRelativeChartBlock = 1;

// The argument replaces %1, so the text can hold no other place marker of that form; the percent
// is therefore spelt out as a word.
QString RelativeCaption(const std::string& baseline) {
  return QString(
             "Relative figures: percent of %1 measured beside it, the median of the rounds' "
             "ratios (not sorted, not in the spreads)")
      .arg(QString::fromStdString(baseline));
}

// The custom event that stands for the command-line message the window posts to itself.
const QEvent::Type kCommandLineEvent = static_cast<QEvent::Type>(QEvent::User + 1);

constexpr const char* kPrintDocumentName = "StrToInt32 Benchmark Results";
constexpr const char* kResultsFilter = "Text files (*.txt *.TXT)";
// SaveButtonClick compares the dialog's selected filter with this whole text to decide between CSV
// and plain text, so the filter offered and the one compared must be the same constant.
constexpr const char* kResultsCsvFilter = "CSV of the last run's results (*.csv *.CSV)";
constexpr const char* kChartFilter = "PNG images (*.png)";
constexpr const char* kStopQuestion =
    "A command is running. Stop it and close the window when it has stopped?";

// Report lines and names are ASCII; any other byte of the engine's 8-bit texts keeps its code.
QString FromEngineText(const std::string& text) {
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
// The way back for what FromEngineText made: byte 0xE9 becomes U+00E9 there and 0xE9 again here. A
// character beyond U+00FF has no such byte and does not survive.
std::string ToEngineText(const QString& text) {
  return text.toLatin1().toStdString();
}

// The tooltip colours that the report and the analysis edits use.
void UseTooltipColours(QWidget* widget) {
  // A copy of the widget's palette with two roles replaced: Base is the background of a text field
  // and Text its writing. SetEditColour later replaces the same two roles.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
  widget->setPalette(palette);
}

// The info background comes from the theme, so its text does too; the graded backgrounds take
// black text whatever the theme, which may well have light text on dark.
QColor Foreground(TEditColour colour, const QPalette& palette) {
  return colour == TEditColour::InfoBackground ? palette.color(QPalette::ToolTipText)
                                               : QColor(Qt::black);
}

// The pointer form of dynamic_cast gives null for another type instead of throwing, so a standard
// exception falls through to what().
std::string ErrorMessage(const std::exception& error) {
  const auto* exception = dynamic_cast<const Exception*>(&error);
  return exception != nullptr ? exception->Message() : std::string(error.what());
}

// The default for programEnd_. It tells the event loop to return `exitCode` and comes back to its
// caller; the window gets no close event from it, so closeEvent and its saving of settings do not
// run.
void LeaveEventLoop(int exitCode) {
  QCoreApplication::exit(exitCode);
}

// Both texts are turned into the user's encoding. The temporary byte arrays live until fprintf has
// returned, which is why they are made inside the call.
void WriteToStandardError(const QString& caption, const QString& text) {
  std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// A widget that asks for `width` when there is room and gives way down to its minimum width.
template <typename TWidget>
class TPreferredWidth : public TWidget {
 public:
  // The arguments after the width go to the widget's own constructor, as the group box's title
  // does in CreateFunctionSelectionRadioGroup.
  template <typename... TArguments>
  explicit TPreferredWidth(int width, TArguments&&... arguments)
      : TWidget(std::forward<TArguments>(arguments)...), width_(width) {}
  // Changes the wish, not the limits: with a width of 211 and contents that need 185 the hint is
  // 211, with contents that need 230 it is 230. The minimum and maximum widths set by the callers
  // still bound what the layout gives.
  QSize sizeHint() const override {
    return {std::max(width_, TWidget::minimumSizeHint().width()), TWidget::sizeHint().height()};
  }

 private:
  int width_;
};

// The folder the save dialogs open in: the program's own, as it always was, when the user may
// write there; otherwise (an installed program's /usr/bin) the current directory, where the run
// logs go, or else the home folder.
QString ProposedSaveFolder() {
  // File names go in as bytes in the file system's encoding, and the answer is decoded the same
  // way, so that a folder with non-ASCII characters comes through unchanged. The order of the list
  // is the order of preference.
  const auto engineName = [](const QString& name) { return QFile::encodeName(name).toStdString(); };
  return QFile::decodeName(WritableFolder({engineName(QCoreApplication::applicationDirPath()),
                                           CurrentDirectory(), engineName(QDir::homePath())})
                               .c_str());
}

// A scroll area that asks for the whole height of its content at its width, so that it scrolls
// only when the window cannot give that.
class TWholeContentScrollArea : public QScrollArea {
 public:
  // QScrollArea's own hint is capped at a size that depends on the font, which would make the
  // column scroll although there is room. The widget must have been set before the first call,
  // since it is used here untested.
  QSize sizeHint() const override {
    QSize hint = widget()->sizeHint();
    // Before the first layout the viewport may have no width yet; the content's own preferred
    // width then stands in, so that wrapped texts are not measured against zero.
    const int width = viewport()->width() > 0 ? viewport()->width() : hint.width();
    if (widget()->hasHeightForWidth()) hint.setHeight(widget()->heightForWidth(width));
    // The frame takes its width on both sides, hence twice in each direction.
    return hint + QSize(2 * frameWidth(), 2 * frameWidth());
  }
};

// A widget whose height does not depend on its width for the layouts around it; its own layout
// still gives wrapped texts the height that they need within it.
template <typename TWidget>
class TWithoutHeightForWidth : public TWidget {
 public:
  bool hasHeightForWidth() const override { return false; }
};

// The layout belongs to the column from its construction on, so callers neither set nor delete it.
// The spacing is a default, which CreateRightColumn narrows for its fields.
QVBoxLayout* ColumnLayout(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSpacing);
  return layout;
}

}  // namespace

namespace {

// Matched as a substring of the message, so it must agree with the platform plugin's wording
// letter for letter.
constexpr const char* kPlatformSizeHintsNoise = "This plugin does not support propagateSizeHints()";
// Set by FilterPlatformNoise before the filter passes its first message on.
QtMessageHandler messageHandlerBeforeFilter = nullptr;

// Drops the one known message whatever its type and hands the rest to the handler that was
// installed before, with type and context untouched.
void PassAllButPlatformNoise(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (message.contains(QLatin1String(kPlatformSizeHintsNoise))) return;
  messageHandlerBeforeFilter(type, context, message);
}

}  // namespace

// Call it once: qInstallMessageHandler returns the handler it replaces, so a second call would
// store the filter as its own predecessor, and a passed message would then recurse without end.
void FilterPlatformNoise() {
  messageHandlerBeforeFilter = qInstallMessageHandler(PassAllButPlatformNoise);
}

// The program's icon lives in this static library, whose resources must be registered by a call.
static void RegisterWindowResources() {
  // The macro declares a function and so cannot stand inside a namespace, which is why this helper
  // is a static function outside the unnamed one. Its argument is the base name of the resource
  // file.
  Q_INIT_RESOURCE(StrToInt32);
}

// The steps after the controls depend on each other's order: controller, connections, tab order,
// FormCreate, selection, option boxes, settings message. The page builders run before there is a
// controller, so what they call must cope with a null controller_, as DecimalSeparator does.
TMainForm::TMainForm(std::vector<std::string> arguments, TMessageDisplay messageDisplay,
                     QWidget* parent)
    : QMainWindow(parent), messageDisplay_(messageDisplay), programEnd_(LeaveEventLoop) {
  // Must come before the icon is loaded below, because the ":/" path finds nothing until the
  // resources are registered.
  RegisterWindowResources();
  setObjectName("MainForm");
  setWindowTitle(FromEngineText(std::string(DesignedCaption)));
  setWindowIcon(QIcon(":/StrToInt32.png"));
  QFont designedFont = font();
  designedFont.setPointSize(kFontPointSize);
  // Set before the controls are made: CreateColumnLabels copies the window's font at that moment
  // and would otherwise keep the default size.
  setFont(designedFont);

  // The controls keep their designed sizes; on a screen too small for them the client area
  // scrolls instead of pushing the window off the screen.
  auto* client = new TWithoutHeightForWidth<QWidget>;
  client->setObjectName("ClientArea");
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->setSpacing(kSpacing);
  // The Create functions return widgets without a parent; adding them to a layout gives them one,
  // which then owns them.
  clientLayout->addWidget(CreateTopPanel());
  auto* columns = new QHBoxLayout;
  columns->setContentsMargins(8, 0, 8, 4);
  columns->setSpacing(8);
  columns->addWidget(CreateLeftColumn());
  columns->addWidget(CreateFunctionSelectionRadioGroup());
  auto* centre = new QVBoxLayout;
  centre->setSpacing(kSpacing);
  centre->addWidget(CreateReportTabs(), 1);
  centre->addWidget(CreateReportButtons());
  // The one column with a stretch factor, so the width gained by enlarging the window goes to the
  // report and the chart.
  columns->addLayout(centre, 1);
  columns->addWidget(CreateRightColumn());
  clientLayout->addLayout(columns, 1);

  auto* scroller = new QScrollArea(this);
  scroller->setObjectName("ClientScroller");
  scroller->setFrameShape(QFrame::NoFrame);
  // Lets the client fill the viewport when there is room; without it the client would stay at its
  // preferred size and the report would not grow with the window.
  scroller->setWidgetResizable(true);
  // The scroller would make the client as tall as its wrapped texts prefer at its width, and so
  // scroll a window that still has room for its controls' least heights.
  auto* clientHolder = new QWidget;
  auto* holderLayout = new QVBoxLayout(clientHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  holderLayout->addWidget(client);
  scroller->setWidget(clientHolder);
  setCentralWidget(scroller);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  progressBar_ = new QProgressBar(statusBar_);
  progressBar_->setObjectName("ProgressBar");
  progressBar_->setRange(0, kProgressSteps);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(true);
  progressBar_->setFormat("");
  progressBar_->setFixedWidth(240);
  // Shown from the first long command on.
  progressBar_->setVisible(false);
  // The run logs go to the current directory, which a program started from the desktop's menu
  // does not show: the home folder, usually.
  auto* runLogFolderLabel = new QLabel("Run logs: " + QDir::currentPath(), statusBar_);
  runLogFolderLabel->setObjectName("RunLogFolderLabel");
  // Permanent widgets sit at the right end in the order they are added and are not covered by the
  // command's text, which showMessage puts at the left.
  statusBar_->addPermanentWidget(runLogFolderLabel);
  noiseVerdictStatusLabel_ = new QLabel(statusBar_);
  noiseVerdictStatusLabel_->setObjectName("NoiseVerdictStatusLabel");
  noiseVerdictStatusLabel_->setVisible(false);
  statusBar_->addPermanentWidget(noiseVerdictStatusLabel_);
  statusBar_->addPermanentWidget(progressBar_);
  setStatusBar(statusBar_);

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMilliseconds);
  // The controller does not exist yet here. The timer is made stopped and SetCommandRunning starts
  // it, so the lambda reads controller_ when a command is already running.
  connect(progressTimer_, &QTimer::timeout, this, [this] { controller_->ShowProgress(); });

  resize(kDesignedClientSize);
  // The window is not framed yet, so this first fit works with a guessed frame; showEvent fits it
  // again with the real one.
  FitToScreen();

  aboutForm_ = new TAboutForm(this);

  // Comes after the controls because the controller is handed this window as its view and may call
  // it from here on.
  controller_ = std::make_unique<TMainFormController>(*this, std::move(arguments));
  // Before FormCreate, so that a selection made while the controller starts up already reaches the
  // radio buttons through OnItemIndexChanged.
  ConnectCommands();
  SetTabOrder();
  controller_->FormCreate();
  // Fills the list if no change of selection has done so yet, and checks the button of the current
  // entry, or none for a negative index.
  ShowSelectedFunction(controller_->FunctionSelection().ItemIndex());
  // After FormCreate, when the options hold what start-up made of them; bound earlier, the boxes
  // would show the defaults.
  BindOptionCheckBoxes();
  // With nobody to click, or no box to show, the message is told at once on standard error; a box
  // waits for showEvent, so that it has a visible window behind it.
  if (!SettingsMessageInABox()) TellSettingsMessage();
}

// The command line is asked as well as messageDisplay_, because at construction an unattended run
// has not yet gone through PrepareForUnattendedRun, which is what switches the display to standard
// error.
bool TMainForm::SettingsMessageInABox() const {
  return messageDisplay_ == TMessageDisplay::Dialogs && !RunsUnattended(controller_->Arguments());
}

void TMainForm::BindOptionCheckBoxes() {
  struct TOptionCheckBox {
    QCheckBox* CheckBox;
    // A pointer to a member, so one loop serves all five boxes: `Options().*Option` is the field
    // that belongs to the box.
    bool TWindowOptions::*Option;
  };
  const TOptionCheckBox boxes[] = {
      {extendedValidationCheckBox_, &TWindowOptions::ExtendedValidation},
      {isolatedValidationCheckBox_, &TWindowOptions::IsolatedValidation},
      {preciseBenchmarkCheckBox_, &TWindowOptions::PreciseBenchmark},
      {relativeFiguresCheckBox_, &TWindowOptions::RelativeFigures},
      {unpredictableInputCheckBox_, &TWindowOptions::UnpredictableInput},
  };
  for (const TOptionCheckBox& box : boxes) {
    // Set before the signal is connected, so that showing an option does not count as a change of
    // it.
    box.CheckBox->setChecked(controller_->Options().*box.Option);
    // The member pointer is captured by value, because the table of boxes is local and gone when
    // the first click comes.
    connect(box.CheckBox, &QCheckBox::toggled, this, [this, option = box.Option](bool checked) {
      controller_->Options().*option = checked;
      // Checking or unchecking Precise Benchmark or Relative Figures changes which of the
      // dependent controls can be used; for the other boxes the call changes nothing.
      EnableRelativeFigures();
    });
  }
  FillBaselineChoice();
  connect(baselineComboBox_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    // The text is empty when the list has no current item; the baseline chosen last is then kept.
    if (!name.isEmpty()) controller_->Options().Baseline = name.toStdString();
  });
  // Set before connecting, because the spin box limits and rounds what it shows: an option of 250
  // appears as 100 and 0.126 as 0.13, yet the option keeps its value until the user changes the
  // box.
  untilSpinBox_->setValue(controller_->Options().UntilPercent);
  connect(untilSpinBox_, &QDoubleSpinBox::valueChanged, this,
          [this](double percent) { controller_->Options().UntilPercent = percent; });
  EnableRelativeFigures();
}

void TMainForm::FillBaselineChoice() {
  // Without this, clearing and refilling the list would emit currentTextChanged, and the first
  // entry added would overwrite the chosen baseline.
  const QSignalBlocker blocker(baselineComboBox_);
  baselineComboBox_->clear();
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    baselineComboBox_->addItem(QString::fromStdString(entry.Name));
  }
  const int chosen =
      baselineComboBox_->findText(QString::fromStdString(controller_->Options().Baseline));
  // When the baseline's name is not registered, the reference is shown, but Options().Baseline
  // keeps the name, since signals are blocked. Once a library that has the entry is loaded, the
  // next refill finds it again.
  baselineComboBox_->setCurrentIndex(chosen >= 0 ? chosen
                                                 : baselineComboBox_->findText(ReferenceEntryName));
}

// Two steps that build on each other: the Relative Figures box needs the precise mode, and the
// baseline and the interval need both. With Precise checked and Relative unchecked, the box is
// enabled and the other two are not. While a command runs, none of the three is.
void TMainForm::EnableRelativeFigures() {
  const bool precise = !controller_->CommandRunning() && preciseBenchmarkCheckBox_->isChecked();
  relativeFiguresCheckBox_->setEnabled(precise);
  const bool relative = precise && relativeFiguresCheckBox_->isChecked();
  baselineComboBox_->setEnabled(relative);
  untilSpinBox_->setEnabled(relative);
}

void TMainForm::TellSettingsMessage() {
  const std::string& message = controller_->SettingsMessage();
  if (message.empty()) return;
  // The message can carry file names and system texts, so it is read in the user's encoding, not
  // as Latin-1 like the engine's texts.
  const QString text = QString::fromLocal8Bit(message.data(), qsizetype(message.size()));
  if (!SettingsMessageInABox()) {
    WriteToStandardError(QGuiApplication::applicationDisplayName(), text);
    return;
  }
  QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), text);
}

// The controller goes first: it stops a running command while the controls still exist.
TMainForm::~TMainForm() {
  controller_.reset();
}

// The name is more than a label: ConnectCommands and SetTabOrder look the button up by it. The
// button has no parent until a layout takes it.
QPushButton* TMainForm::CreateButton(const char* name, const char* caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  // Enter on a focused button presses it, as Space does.
  button->setAutoDefault(true);
  return button;
}

QPushButton* TMainForm::CreateCommandButton(TFormButton command, const char* name) {
  // The captions are views of string literals, so data() ends in a null character as the const
  // char* parameter requires. A command without a case in DesignedButtonCaption would give a null
  // pointer here.
  QPushButton* button = CreateButton(name, DesignedButtonCaption(command).data());
  // SetButtonCaption finds the button by the same index, the enumerator's value.
  commandButtons_[static_cast<std::size_t>(command)] = button;
  idleOnlyControls_.push_back(button);
  return button;
}

// Registers the edit under its enumerator, which is how the controller's calls reach it; the name
// serves the tab order and the lookups by name.
QLineEdit* TMainForm::CreateEdit(TFormEdit edit, const char* name) {
  auto* lineEdit = new QLineEdit;
  lineEdit->setObjectName(name);
  edits_[static_cast<std::size_t>(edit)] = lineEdit;
  return lineEdit;
}

QWidget* TMainForm::CreateTopPanel() {
  auto* panel = new QFrame;
  panel->setObjectName("TopPanel");
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(8, 3, 8, 3);
  layout->setSpacing(3);

  struct TGlyphButton {
    const char* Name;
    const char* Hint;
    const char* ThemeIcon;
    QStyle::StandardPixmap FallbackIcon;
    // A pointer to the member function that the click calls; it is given to connect as it stands.
    void (TMainForm::*Click)();
  };
  const TGlyphButton glyphButtons[] = {
      {"SaveAsSpeedButton", "Save Results", "document-save", QStyle::SP_DialogSaveButton,
       &TMainForm::SaveButtonClick},
      {"PrintSpeedButton", "Print Results", "document-print", QStyle::SP_FileDialogContentsView,
       &TMainForm::PrintSpeedButtonClick},
      {"AboutSpeedButton", "", "help-about", QStyle::SP_MessageBoxInformation,
       &TMainForm::AboutSpeedButtonClick},
  };
  for (const TGlyphButton& glyph : glyphButtons) {
    auto* button = new QToolButton(panel);
    button->setObjectName(glyph.Name);
    button->setToolTip(glyph.Hint);
    // The desktop theme's icon when it has one by that name, otherwise the style's own picture, so
    // the button is not left blank.
    button->setIcon(QIcon::fromTheme(glyph.ThemeIcon, style()->standardIcon(glyph.FallbackIcon)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    // Reached by Tab, but a click does not take the focus, so the field or the report that had it
    // keeps it. These buttons are not among the idle-only controls: saving and printing stay
    // possible during a run.
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QToolButton::clicked, this, glyph.Click);
    layout->addWidget(button);
  }
  layout->addSpacing(24);
  stopButton_ = CreateButton("StopButton", "Stop");
  stopButton_->setToolTip("Stop the running command at its next safe point (Esc)");
  stopButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  // The reverse of the idle-only controls: SetCommandRunning enables it for the length of a
  // command.
  stopButton_->setEnabled(false);
  layout->addWidget(stopButton_);
  layout->addStretch();
  return panel;
}

QWidget* TMainForm::CreateLeftColumn() {
  auto* column = new QWidget;
  column->setObjectName("LeftColumn");
  QVBoxLayout* layout = ColumnLayout(column);
  layout->addSpacing(24);
  layout->addWidget(CreateCommandButton(TFormButton::Validate, "ValidateButton"));
  layout->addSpacing(12);
  layout->addWidget(CreateCommandButton(TFormButton::Benchmark, "BenchmarkButton"));
  layout->addSpacing(12);

  showErrorDialogCheckBox_ = new QCheckBox("ShowErrorDialogCheckBox");
  showErrorDialogCheckBox_->setObjectName("ShowErrorDialogCheckBox");
  layout->addWidget(showErrorDialogCheckBox_);
  layout->addSpacing(12);
  layout->addWidget(CreateEdit(TFormEdit::AlignCheck, "AlignCheckEdit"));
  QPushButton* alignCheck = CreateButton("AlignCheckButton", "Align Check");
  layout->addWidget(alignCheck);
  layout->addSpacing(12);

  fasterValidationCheckBox_ = new QCheckBox("Faster Validation");
  fasterValidationCheckBox_->setObjectName("FasterValidationCheckBox");
  fasterValidationCheckBox_->setToolTip("Faster validation, but not fast ;-)");
  layout->addWidget(fasterValidationCheckBox_);
  extendedValidationCheckBox_ = new QCheckBox("Extended Validation");
  extendedValidationCheckBox_->setObjectName("ExtendedValidationCheckBox");
  extendedValidationCheckBox_->setToolTip(
      "After the 43 tests, the extended tests derived from the conversion's grammar (44 on)");
  layout->addWidget(extendedValidationCheckBox_);
  isolatedValidationCheckBox_ = new QCheckBox("Isolated Validation");
  isolatedValidationCheckBox_->setObjectName("IsolatedValidationCheckBox");
  isolatedValidationCheckBox_->setToolTip(
      "Validate All validates each entry in a process of its own: one that exits, corrupts its "
      "memory or hangs fails alone");
  layout->addWidget(isolatedValidationCheckBox_);
  layout->addSpacing(12);
  preciseBenchmarkCheckBox_ = new QCheckBox("Precise Benchmark");
  preciseBenchmarkCheckBox_->setObjectName("PreciseBenchmarkCheckBox");
  preciseBenchmarkCheckBox_->setToolTip(
      "Many short warm slices of all entries interleaved: figures with one decimal and their "
      "uncertainty");
  layout->addWidget(preciseBenchmarkCheckBox_);
  relativeFiguresCheckBox_ = new QCheckBox("Relative Figures");
  relativeFiguresCheckBox_->setObjectName("RelativeFiguresCheckBox");
  relativeFiguresCheckBox_->setToolTip(
      "Precise mode: each entry's figures as percent of the baseline's (chosen on the right), "
      "measured beside it, with a verdict each");
  layout->addWidget(relativeFiguresCheckBox_);
  unpredictableInputCheckBox_ = new QCheckBox("Unpredictable Input");
  unpredictableInputCheckBox_->setObjectName("UnpredictableInputCheckBox");
  unpredictableInputCheckBox_->setToolTip(
      "Standard runs with every pass over a set in a fresh pseudo-random order, so that the "
      "processor cannot learn the sequence (not with Precise Benchmark)");
  layout->addWidget(unpredictableInputCheckBox_);

  QLineEdit* result = CreateEdit(TFormEdit::Result, "ResultEdit");
  // The edit is in no layout, so it needs its parent set by hand to be owned and deleted with the
  // column. It stays hidden and merely holds the text that SetResultEditText writes and EditText
  // reads.
  result->setParent(column);
  result->setVisible(false);
  layout->addStretch();

  // The Validate and Benchmark buttons are in the list already, put there by CreateCommandButton.
  // AlignCheckEdit is left out and stays enabled during a run.
  idleOnlyControls_.insert(
      idleOnlyControls_.end(),
      {showErrorDialogCheckBox_, alignCheck, fasterValidationCheckBox_, extendedValidationCheckBox_,
       isolatedValidationCheckBox_, preciseBenchmarkCheckBox_, relativeFiguresCheckBox_,
       unpredictableInputCheckBox_});
  return column;
}

QWidget* TMainForm::CreateFunctionSelectionRadioGroup() {
  functionSelectionGroup_ = new TPreferredWidth<QGroupBox>(kSelectionWidth, "Function Selection");
  functionSelectionGroup_->setObjectName("FunctionSelectionRadioGroup");
  functionSelectionGroup_->setMinimumWidth(kSelectionMinimumWidth);
  // Lets the group grow a little past its preferred width, to 251 pixels, before the rest goes to
  // the report.
  functionSelectionGroup_->setMaximumWidth(kSelectionWidth + 40);
  auto* groupLayout = new QVBoxLayout(functionSelectionGroup_);
  groupLayout->setContentsMargins(4, 4, 4, 4);

  functionSelectionScroller_ = new QScrollArea(functionSelectionGroup_);
  functionSelectionScroller_->setFrameShape(QFrame::NoFrame);
  functionSelectionScroller_->setWidgetResizable(true);
  functionSelectionScroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* items = new QWidget;
  functionSelectionItems_ = new QVBoxLayout(items);
  functionSelectionItems_->setContentsMargins(2, 2, 2, 2);
  functionSelectionItems_->setSpacing(2);
  // Keeps the buttons together at the top. FillFunctionSelectionRadioGroup inserts by index and so
  // puts them above this stretch.
  functionSelectionItems_->addStretch();
  // The content's layout must exist before the scroll area takes the widget, or the content would
  // not show.
  functionSelectionScroller_->setWidget(items);
  groupLayout->addWidget(functionSelectionScroller_);
  auto* libraryButtons = new QHBoxLayout;
  libraryButtons->setSpacing(4);
  libraryButtons->addWidget(CreateButton("LoadCandidatesButton", "Load Candidates..."));
  libraryButtons->addWidget(CreateButton("UnloadCandidatesButton", "Unload"));
  groupLayout->addLayout(libraryButtons);

  functionSelectionButtons_ = new QButtonGroup(functionSelectionGroup_);
  functionSelectionButtons_->setExclusive(true);
  // A change of selection toggles two buttons and so runs this twice; the second call simply
  // settles the result.
  connect(functionSelectionButtons_, &QButtonGroup::idToggled, this,
          [this] { KeepSelectionTabStop(); });
  // Disabling the group disables what is inside it, so the radio buttons and the two library
  // buttons need no entries of their own.
  idleOnlyControls_.push_back(functionSelectionGroup_);
  return functionSelectionGroup_;
}

QWidget* TMainForm::CreateReportTabs() {
  reportTabs_ = new QTabWidget;
  reportTabs_->setObjectName("ReportTabs");
  reportTabs_->addTab(CreateReportPage(), "&Report");
  reportTabs_->addTab(CreateChartPage(), "C&hart");
  return reportTabs_;
}

QWidget* TMainForm::CreateReportPage() {
  auto* page = new QWidget;
  page->setObjectName("ReportPage");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  report_ = new QPlainTextEdit;
  report_->setObjectName("ReportRichEdit");
  report_->setReadOnly(true);
  // The columns hang on tab stops, so a wrapped line would start again at the left edge, under the
  // wrong labels.
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Not reached by Tab; a click gives it the focus, so that its lines can be selected by keyboard
  // and copied with Ctrl+C.
  report_->setFocusPolicy(Qt::ClickFocus);
  report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  report_->setMinimumWidth(kReportMinimumWidth);
  UseTooltipColours(report_);
  // The user's own scrolling (not the program's) decides whether the report follows a run.
  connect(report_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
    // The signal comes after the slider position has been adjusted but before the value follows,
    // so value() would still give the old place. With a maximum of 120, scrolling to 120 turns
    // following on and stopping at 100 turns it off.
    const QScrollBar* vertical = report_->verticalScrollBar();
    followReport_ = vertical->sliderPosition() >= vertical->maximum();
  });

  // The column labels sit over the tab stops, which are in pixels of this screen, and follow the
  // report's sideways scroll.
  reportColumnLabels_ = CreateColumnLabels(report_, "ReportColumnLabels");
  // Sets up the columns of an empty report. There is no controller yet, so DecimalSeparator
  // answers with a point.
  ShowColumns(report_, reportColumnLabels_, {});

  noiseVerdictLabel_ = new QLabel;
  noiseVerdictLabel_->setObjectName("NoiseVerdictLabel");
  noiseVerdictLabel_->setWordWrap(true);
  noiseVerdictLabel_->setContentsMargins(4, 2, 4, 2);
  noiseVerdictLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noiseVerdictLabel_->setVisible(false);
  benchmarkFailuresLabel_ = new QLabel;
  benchmarkFailuresLabel_->setObjectName("BenchmarkFailuresLabel");
  benchmarkFailuresLabel_->setWordWrap(true);
  benchmarkFailuresLabel_->setContentsMargins(4, 0, 4, 2);
  benchmarkFailuresLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The reasons come from failures and may contain characters such as "<", which must not be taken
  // for markup.
  benchmarkFailuresLabel_->setTextFormat(Qt::PlainText);
  benchmarkFailuresLabel_->setVisible(false);

  // The relative figures sit under the report's columns, outside the lines that are analysed.
  relativeFigures_ = new QWidget;
  relativeFigures_->setObjectName("RelativeFigures");
  auto* relativeLayout = new QVBoxLayout(relativeFigures_);
  relativeLayout->setContentsMargins(0, 2, 0, 0);
  relativeLayout->setSpacing(1);
  // The reference's name is a first value; ShowBenchmarkNotes puts in the baseline that a run was
  // really measured against.
  auto* relativeCaption = new QLabel(RelativeCaption(ReferenceEntryName));
  relativeCaption->setObjectName("RelativeFiguresCaption");
  relativeCaption->setWordWrap(true);
  relativeFiguresReport_ = new QPlainTextEdit;
  relativeFiguresReport_->setObjectName("RelativeFiguresRichEdit");
  relativeFiguresReport_->setReadOnly(true);
  relativeFiguresReport_->setLineWrapMode(QPlainTextEdit::NoWrap);
  relativeFiguresReport_->setFocusPolicy(Qt::ClickFocus);
  // Limits the relative figures so that they do not squeeze the report above them; longer lists
  // scroll.
  relativeFiguresReport_->setMaximumHeight(120);
  UseTooltipColours(relativeFiguresReport_);
  relativeFiguresColumnLabels_ =
      CreateColumnLabels(relativeFiguresReport_, "RelativeFiguresColumnLabels");
  baselineVerdictsLabel_ = new QLabel;
  baselineVerdictsLabel_->setObjectName("BaselineVerdictsLabel");
  baselineVerdictsLabel_->setWordWrap(true);
  baselineVerdictsLabel_->setContentsMargins(4, 0, 4, 2);
  baselineVerdictsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  baselineVerdictsLabel_->setTextFormat(Qt::PlainText);
  relativeLayout->addWidget(relativeCaption);
  relativeLayout->addWidget(relativeFiguresColumnLabels_);
  relativeLayout->addWidget(relativeFiguresReport_);
  relativeLayout->addWidget(baselineVerdictsLabel_);
  // Hides the caption, the labels, the lines and the verdicts together until notes with relative
  // lines arrive.
  relativeFigures_->setVisible(false);

  layout->addWidget(reportColumnLabels_);
  layout->addWidget(report_, 1);
  layout->addWidget(noiseVerdictLabel_);
  layout->addWidget(benchmarkFailuresLabel_);
  layout->addWidget(relativeFigures_);
  return page;
}

QWidget* TMainForm::CreateChartPage() {
  auto* page = new QWidget;
  page->setObjectName("ChartPage");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  // Two rows of choices, so that they do not widen a narrow window.
  auto* controls = new QGridLayout;
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setVerticalSpacing(2);
  auto* blockLabel = new QLabel("&Show:");
  chartBlock_ = new QComboBox;
  chartBlock_->setObjectName("ChartBlockComboBox");
  // The order of these two items is fixed by kRelativeChartBlock: index 1 has to be the relative
  // figures.
  chartBlock_->addItem("Report figures");
  chartBlock_->addItem("Relative figures");
  blockLabel->setBuddy(chartBlock_);
  auto* seriesLabel = new QLabel("&Figures:");
  chartSeries_ = new QComboBox;
  chartSeries_->setObjectName("ChartSeriesComboBox");
  for (const TChartSeriesChoice& choice : kChartSeriesChoices)
    chartSeries_->addItem(choice.Text, choice.Series);
  seriesLabel->setBuddy(chartSeries_);
  QPushButton* save = CreateButton("SaveChartButton", "Save Chart...");
  controls->addWidget(blockLabel, 0, 0);
  controls->addWidget(chartBlock_, 0, 1);
  controls->addWidget(seriesLabel, 1, 0);
  controls->addWidget(chartSeries_, 1, 1);
  // The empty column 2 takes the spare width, which keeps the combo boxes at the left and the Save
  // button at the right edge.
  controls->setColumnStretch(2, 1);
  controls->addWidget(save, 0, 3);
  layout->addLayout(controls);

  chart_ = new TBenchmarkChartView;
  chart_->setObjectName("BenchmarkChart");
  layout->addWidget(new TBenchmarkChartScroller(chart_), 1);

  // Connected after the items were added and the chart was made, because adding the first item
  // already changes the current index and the lambda would use chart_.
  connect(chartSeries_, &QComboBox::currentIndexChanged, this,
          [this](int index) { chart_->SetSeries(chartSeries_->itemData(index).toInt()); });
  connect(chartBlock_, &QComboBox::currentIndexChanged, this, [this] { ShowChart(); });
  connect(save, &QPushButton::clicked, this, &TMainForm::SaveChartButtonClick);
  // With no figures yet this disables the choice of block and gives the chart its first, empty
  // state.
  ShowChart();
  return page;
}

bool TMainForm::ChartShowsRelativeFigures() const {
  return chartBlock_->currentIndex() == kRelativeChartBlock;
}

// The chart of the report's lines, or of the relative figures when they are chosen and there.
void TMainForm::ShowChart() {
  const bool relativeShown = !relativeLines_.empty();
  // There is nothing to choose between while the last notes had no relative lines.
  chartBlock_->setEnabled(relativeShown);
  if (!relativeShown && ChartShowsRelativeFigures()) {
    // Changing the index emits currentIndexChanged, which calls ShowChart again and draws the
    // report's figures there; hence the return straight after it.
    chartBlock_->setCurrentIndex(0);
    return;
  }
  const bool relative = ChartShowsRelativeFigures();
  // Renames the item but leaves its data and the current index alone, so the chosen series does
  // not change when the block does.
  chartSeries_->setItemText(0, relative ? "Bench" : "Stacked");
  chart_->SetRelative(relative);
  chart_->SetGroups(ChartGroupsOf(relative ? relativeLines_ : shownReport_));
}

// The figures are read back out of the lines' text, so the separator must be the one the lines
// were written with.
std::vector<TChartGroup> TMainForm::ChartGroupsOf(const std::vector<std::string>& lines) const {
  return BenchmarkChartGroups(lines, DecimalSeparator());
}

TReportColumnLabels* TMainForm::CreateColumnLabels(QPlainTextEdit* edit, const char* name) {
  // The labels start where the editor's text starts: its frame plus the margin that the document
  // keeps around the text. Without this offset they would stand to the left of their columns.
  auto* labels =
      new TReportColumnLabels(edit->frameWidth() + int(edit->document()->documentMargin()));
  labels->setObjectName(name);
  labels->setFont(font());
  // The scroll bar's value is the number of pixels the text has moved left, so the labels move by
  // the same amount.
  connect(edit->horizontalScrollBar(), &QScrollBar::valueChanged, labels,
          &TReportColumnLabels::SetOffset);
  return labels;
}

// The tab stops and labels of the columns that `lines` need.
void TMainForm::ShowColumns(QPlainTextEdit* edit, TReportColumnLabels* labels,
                            const std::vector<std::string>& lines) {
  // The widths depend on the lines, on both fonts and on the screen's resolution, so the columns
  // are worked out again whenever other lines are shown.
  const std::vector<TReportColumn> columns =
      ReportColumns(lines, edit->fontMetrics(), QFontMetrics(ColumnLabelFont(labels->font())),
                    edit->logicalDpiX(), DecimalSeparator());
  QList<QTextOption::Tab> tabs;
  for (const TReportColumn& column : columns) {
    // A column at position 0 starts the line and is reached without a tab, so a stop for it would
    // shift the columns after it by one.
    if (column.Left > 0) tabs.append(QTextOption::Tab(column.Left, QTextOption::LeftTab));
  }
  QTextOption option = edit->document()->defaultTextOption();
  // Setting the option lays the whole document out again, so it is left alone when the stops are
  // the same, as they often are while lines are appended.
  if (option.tabs() != tabs) {
    option.setTabs(tabs);
    edit->document()->setDefaultTextOption(option);
  }
  labels->SetColumns(columns);
}

char TMainForm::DecimalSeparator() const {
  // The null test serves the page builders, which run in the constructor before the controller
  // exists.
  return controller_ ? controller_->Report().DecimalSeparator : '.';
}

QWidget* TMainForm::CreateReportButtons() {
  auto* row = new QWidget;
  row->setObjectName("ReportButtons");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  auto* clearAndClean = new QVBoxLayout;
  clearAndClean->setSpacing(4);
  QPushButton* clear = CreateButton("ClearButton", "Clear");
  QPushButton* clean = CreateButton("CleanButton", "Clean");
  clearAndClean->addWidget(clear);
  clearAndClean->addWidget(clean);
  layout->addLayout(clearAndClean);
  idleOnlyControls_.insert(idleOnlyControls_.end(), {clear, clean});

  // As high as Clear and Clean together with the gap of 4 between them: with buttons 24 pixels
  // high that is 52.
  const int bigHeight = clear->sizeHint().height() * 2 + 4;
  QPushButton* validateAll = CreateCommandButton(TFormButton::ValidateAll, "ValidateAllButton");
  QFont serif = validateAll->font();
  serif.setFamily("Serif");
  // Names the kind of font to fall back on when no family called "Serif" is installed.
  serif.setStyleHint(QFont::Serif);
  validateAll->setFont(serif);
  QPushButton* benchmarkAll = CreateCommandButton(TFormButton::BenchmarkAll, "BenchmarkAllButton");
  for (QPushButton* button : {validateAll, benchmarkAll}) {
    button->setMinimumHeight(bigHeight);
    // A fixed height keeps the two big buttons at the minimum set above instead of letting them
    // stretch.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(button);
  }
  layout->addStretch();
  return row;
}

// The analysis fields, the note on a noisy run and Bench Test scroll within the column when a
// large scale factor leaves the window too little height for them; Close stays at the bottom.
// The baseline and the interval width of the relative figures, in the right column, which
// scrolls: the left one has no room to spare on a small screen.
void TMainForm::AddRelativeOptions(QVBoxLayout* layout) {
  auto* baselineLabel = new QLabel("Relative figures' baseline:");
  baselineComboBox_ = new QComboBox;
  baselineComboBox_->setObjectName("BaselineComboBox");
  baselineComboBox_->setToolTip(
      "The entry every other is measured beside and compared with: ratios with a 95 % interval "
      "and a verdict each");
  baselineComboBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // As wide as the column the check boxes make, never wider: the names are long.
  baselineComboBox_->setMinimumContentsLength(4);
  // Ignored makes the layout disregard the combo box's preferred width, so a long entry name
  // cannot widen the column.
  baselineComboBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  baselineLabel->setBuddy(baselineComboBox_);
  auto* untilLabel = new QLabel("Relative figures until:");
  untilSpinBox_ = new QDoubleSpinBox;
  untilSpinBox_->setObjectName("UntilSpinBox");
  // The lower limit doubles as the "off" value: the special text below is shown in place of the
  // minimum, and an UntilPercent of 0 means the schedule's rounds.
  untilSpinBox_->setRange(0, 100);
  untilSpinBox_->setDecimals(2);
  untilSpinBox_->setSingleStep(0.1);
  untilSpinBox_->setPrefix(QString::fromUtf8("\u00B1"));
  untilSpinBox_->setSuffix(" %");
  untilSpinBox_->setSpecialValueText("off");
  untilSpinBox_->setToolTip(
      "Rounds are added until every entry's interval is within this many percent (within the "
      "MaxTime setting, 300 s by default); off: the schedule's rounds");
  untilLabel->setBuddy(untilSpinBox_);
  layout->addSpacing(6);
  layout->addWidget(baselineLabel);
  layout->addWidget(baselineComboBox_);
  layout->addWidget(untilLabel);
  layout->addWidget(untilSpinBox_);
  // Both go into the idle-only list, since a change during a run would alter options that the run
  // was started with.
  idleOnlyControls_.insert(idleOnlyControls_.end(), {baselineComboBox_, untilSpinBox_});
}

QWidget* TMainForm::CreateRightColumn() {
  auto* column = new TPreferredWidth<QWidget>(kRightColumnWidth);
  column->setObjectName("RightColumn");
  column->setMinimumWidth(kRightColumnMinimumWidth);
  // The preferred width is also the upper limit, so the column shrinks to 125 pixels on a small
  // screen but does not grow past 162.
  column->setMaximumWidth(kRightColumnWidth);
  QVBoxLayout* columnLayout = ColumnLayout(column);
  auto* fields = new QWidget;
  fields->setObjectName("RightColumnFields");
  QVBoxLayout* layout = ColumnLayout(fields);
  layout->setSpacing(1);
  for (const TAnalysisEdit& design : kAnalysisEdits) {
    auto* label = new QLabel(design.Label);
    QLineEdit* edit = CreateEdit(design.Edit, design.Name);
    edit->setReadOnly(design.ReadOnly);
    UseTooltipColours(edit);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    // A gap of 0 adds nothing; the 8 after the maximum spread sets the two groups of fields apart.
    layout->addSpacing(design.GapAfter);
  }
  spreadColoursWarningLabel_ = new QLabel(
      "The machine was too noisy during this run: the spread colours are not meaningful.");
  spreadColoursWarningLabel_->setObjectName("SpreadColoursWarningLabel");
  spreadColoursWarningLabel_->setWordWrap(true);
  QPalette warning = spreadColoursWarningLabel_->palette();
  warning.setColor(QPalette::WindowText, QColor(Qt::darkRed));
  spreadColoursWarningLabel_->setPalette(warning);
  spreadColoursWarningLabel_->setVisible(false);
  layout->addWidget(spreadColoursWarningLabel_);
  AddRelativeOptions(layout);

  rightColumnScroller_ = new TWholeContentScrollArea;
  rightColumnScroller_->setObjectName("RightColumnScroller");
  rightColumnScroller_->setFrameShape(QFrame::NoFrame);
  rightColumnScroller_->setWidgetResizable(true);
  // The column is narrow enough as it is; content that does not fit is to scroll downwards, not
  // sideways.
  rightColumnScroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rightColumnScroller_->setWidget(fields);
  // Lets the column's own background show through instead of a block in the viewport's colour.
  rightColumnScroller_->viewport()->setAutoFillBackground(false);
  columnLayout->addWidget(rightColumnScroller_);
  columnLayout->addSpacing(6);
  columnLayout->addWidget(CreateCommandButton(TFormButton::BenchTest, "BenchTestButton"));
  columnLayout->addStretch();
  QPushButton* close = CreateButton("CloseBitBtn", "Close");
  close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  // Goes through closeEvent like the window's own close button, so during a run it also asks
  // whether to stop the command.
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  columnLayout->addWidget(close);
  return column;
}

void TMainForm::ConnectCommands() {
  // Finds the button by the name it was created with. A name without a button gives null, and the
  // connection then fails at run time instead of at compile time. The window is the context
  // object, so the connections end with it.
  const auto connectClick = [this](const char* name, auto command) {
    connect(findChild<QPushButton*>(name), &QPushButton::clicked, this, command);
  };
  connectClick("ValidateButton", [this] { controller_->ValidateButtonClick(); });
  connectClick("ValidateAllButton", [this] { controller_->ValidateAllButtonClick(); });
  connectClick("BenchmarkButton", [this] { controller_->BenchmarkButtonClick(); });
  // The click counts as a sender, and a Benchmark All run with a sender is logged.
  connectClick("BenchmarkAllButton", [this] { controller_->BenchmarkAllButtonClick(true); });
  connectClick("BenchTestButton", [this] { controller_->BenchTestButtonClick(); });
  connectClick("AlignCheckButton", [this] { controller_->AlignCheckButtonClick(); });
  connectClick("CleanButton", [this] { controller_->CleanButtonClick(); });
  connectClick("ClearButton", [this] { controller_->ClearButtonClick(); });
  connectClick("StopButton", [this] { controller_->StopButtonClick(); });
  connectClick("LoadCandidatesButton", [this] { LoadCandidatesButtonClick(); });
  connectClick("UnloadCandidatesButton", [this] {
    controller_->UnloadCandidateLibraries();
    // The list and the baseline choice still show the entries that have just been taken away, so
    // both are filled again.
    ShowRefilledSelection();
  });
  // A shortcut of the window works wherever the focus is within it, so Escape needs no handling in
  // the single controls.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { controller_->StopButtonClick(); });

  // idClicked comes from the user's clicks and arrow keys, not from setChecked, so the buttons
  // that ShowSelectedFunction checks do not send their index back to the controller.
  connect(functionSelectionButtons_, &QButtonGroup::idClicked, this,
          [this](int index) { controller_->FunctionSelection().SetItemIndex(index); });
  // The other direction: a selection that the controller changes itself is shown here.
  controller_->FunctionSelection().OnItemIndexChanged = [this](int index) {
    ShowSelectedFunction(index);
  };
}

// Tab follows the layout: top panel, left column, selection, report area, its buttons, right
// column. The selection's radio buttons join it after the left column when they are made.
void TMainForm::SetTabOrder() {
  const char* const order[] = {
      "SaveAsSpeedButton",
      "PrintSpeedButton",
      "AboutSpeedButton",
      "StopButton",
      "ValidateButton",
      "BenchmarkButton",
      "ShowErrorDialogCheckBox",
      "AlignCheckEdit",
      "AlignCheckButton",
      "FasterValidationCheckBox",
      "ExtendedValidationCheckBox",
      "IsolatedValidationCheckBox",
      "PreciseBenchmarkCheckBox",
      "RelativeFiguresCheckBox",
      "UnpredictableInputCheckBox",
      "ReportTabs",
      "ChartSeriesComboBox",
      "SaveChartButton",
      "ClearButton",
      "CleanButton",
      "ValidateAllButton",
      "BenchmarkAllButton",
      "SpreadBench1Edit",
      "SpreadBench2Edit",
      "FunctionNameEdit",
      "MaxSpreadBenchPercentageEdit",
      "AlignSpreadBench1Edit",
      "AlignSpreadBench2Edit",
      "AlignMaxSpreadBenchPercentageEdit",
      "AlignFunctionName1Edit",
      "AlignFunctionName2Edit",
      "BenchTestButton",
      "CloseBitBtn",
  };
  QWidget* previous = nullptr;
  for (const char* name : order) {
    QWidget* widget = findChild<QWidget*>(name);
    // Places one widget directly after another, so the chain comes out right only when the pairs
    // are set from first to last.
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

// One radio button per item of the selection list, made when the list has been filled. An entry
// loaded from a library is shown in italics, its library in its tool tip.
void TMainForm::FillFunctionSelectionRadioGroup() {
  // Deleting a button also takes it out of the group and the layout. The loop runs over the list
  // that buttons() returned, not over the group that shrinks meanwhile.
  for (QAbstractButton* button : functionSelectionButtons_->buttons()) delete button;
  const TFunctionSelection& selection = controller_->FunctionSelection();
  // The place in the tab chain after which the new buttons are hooked in, each behind the one
  // before.
  QWidget* previous = relativeFiguresCheckBox_;
  for (int index = 0; index < selection.Count(); ++index) {
    auto* button = new QRadioButton(FromEngineText(selection.Item(index)));
    // Brings the button's focus events to eventFilter, which scrolls it into view.
    button->installEventFilter(this);
    const std::string library = LibraryOf(selection.Item(index));
    if (!library.empty()) {
      QFont italic = button->font();
      italic.setItalic(true);
      button->setFont(italic);
      button->setToolTip("Loaded from " + QFile::decodeName(library.c_str()));
    }
    // The id equals the entry's index in the selection. Clicks pass it to SetItemIndex and
    // ShowSelectedFunction uses it to find the button, so ids and indexes must not drift apart.
    functionSelectionButtons_->addButton(button, index);
    functionSelectionItems_->insertWidget(index, button);
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
  // The new buttons have the default focus policy; this leaves a single one of them reachable by
  // Tab.
  KeepSelectionTabStop();
}

// Rebuilds the buttons without condition. ShowSelectedFunction compares only the number of
// entries, and a reload can change the names while the number stays the same.
void TMainForm::ShowRefilledSelection() {
  FillFunctionSelectionRadioGroup();
  FillBaselineChoice();
  ShowSelectedFunction(controller_->FunctionSelection().ItemIndex());
}

void TMainForm::LoadCandidatesButtonClick() {
  QFileDialog dialog(this, "Load Candidates");
  dialog.setObjectName("LoadCandidatesDialog");
  dialog.setNameFilters({"Candidate libraries (*.so)", "All files (*)"});
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Several existing files can be picked at once; they go to the controller in one call.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::vector<std::string> files;
  for (const QString& file : dialog.selectedFiles()) {
    files.push_back(QFile::encodeName(file).toStdString());
  }
  try {
    const std::string problems = controller_->LoadCandidateLibraries(files);
    // Comes before the box, because some libraries may have loaded although others had problems,
    // and the list behind the box should already show them.
    ShowRefilledSelection();
    if (!problems.empty()) ShowErrorBox(problems);
  } catch (const std::exception& error) {
    // The exception may have come after part of the list had changed, so the buttons are brought
    // in line here too.
    ShowRefilledSelection();
    ShowErrorBox(ErrorMessage(error));
  }
}

void TMainForm::ShowSelectedFunction(int index) {
  // Fills the list on first use and whenever the number of entries no longer matches; without
  // that, button(index) below could be null.
  if (functionSelectionButtons_->buttons().size() != controller_->FunctionSelection().Count())
    FillFunctionSelectionRadioGroup();
  // A negative index means that no entry is selected, so the checked button, if there is one, has
  // to be unchecked.
  if (index < 0) {
    QAbstractButton* checked = functionSelectionButtons_->checkedButton();
    if (checked == nullptr) return;
    // An exclusive group keeps one button checked; lift that for the moment of unchecking.
    functionSelectionButtons_->setExclusive(false);
    checked->setChecked(false);
    functionSelectionButtons_->setExclusive(true);
    return;
  }
  // Checking the button unchecks the others through the exclusive group and, by way of idToggled,
  // moves the tab stop to it.
  functionSelectionButtons_->button(index)->setChecked(true);
  ScrollSelectionIntoView();
}

// Before the window shows, its layout has not placed the buttons: the first show does it again.
// The list keeps its left edge in view, where the radio buttons are.
void TMainForm::ScrollSelectionIntoView() {
  QAbstractButton* checked = functionSelectionButtons_->checkedButton();
  if (checked == nullptr) return;
  ScrollIntoSelectionView(checked);
}

void TMainForm::ScrollIntoSelectionView(QWidget* item) {
  // Asks for the item's middle with a margin of one item height above and below: an item at 100
  // that is 20 high gives the range 90 to 130, which is the item and half a height around it. The
  // 0 for x holds the left edge in view.
  functionSelectionScroller_->ensureVisible(0, item->y() + item->height() / 2, 0, item->height());
}

// Tab reaches the list at its selected entry (the first when none is), as in a radio group; the
// arrow keys move between the entries.
void TMainForm::KeepSelectionTabStop() {
  QAbstractButton* stop = functionSelectionButtons_->checkedButton();
  const QList<QAbstractButton*> buttons = functionSelectionButtons_->buttons();
  if (stop == nullptr && !buttons.isEmpty()) stop = functionSelectionButtons_->button(0);
  // StrongFocus takes both Tab and clicks, ClickFocus clicks alone. With one StrongFocus button,
  // Tab passes the list in a single step.
  for (QAbstractButton* button : buttons)
    button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// An entry that gets the focus, by Tab or by an arrow key, scrolls into view.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // id() gives -1 for a button that is not in the group, so ids from 0 on pick out the
    // selection's buttons.
    if (button != nullptr && functionSelectionButtons_->id(button) >= 0)
      ScrollIntoSelectionView(button);
  }
  // The event is watched, not consumed; the button still gets its focus as usual.
  return QMainWindow::eventFilter(watched, event);
}

// Shrinks the window to the free part of its screen and moves it inside. It runs once unframed
// from the constructor and once more after the first show.
void TMainForm::FitToScreen() {
  const QRect available = screen()->availableGeometry();
  // The frame's size is known once a window manager has framed the window; until then, a guess.
  QSize frame = frameGeometry().size() - geometry().size();
  if (!isVisible() || frame.isEmpty()) frame = QSize(8, 32);
  // With 1024 by 728 pixels free and a frame of 8 by 32, the client area may take 1016 by 696, so
  // the designed 1062 by 694 becomes 1016 by 694.
  const QSize largest = available.size() - frame;
  resize(size().boundedTo(largest));
  QRect placed = frameGeometry();
  // Centres the window until the first show is dealt with; a later fit would leave it near where
  // the user put it.
  if (!shown_) placed.moveCenter(available.center());
  // Right and bottom are corrected before left and top. If the frame is still larger than the
  // screen, the last two win and the title bar and the left edge stay in view.
  placed.moveRight(std::min(placed.right(), available.right()));
  placed.moveBottom(std::min(placed.bottom(), available.bottom()));
  placed.moveLeft(std::max(placed.left(), available.left()));
  placed.moveTop(std::max(placed.top(), available.top()));
  move(placed.topLeft());
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  // Runs from the event loop after the show has been processed, when the layout has placed the
  // buttons and the frame may be known.
  QTimer::singleShot(0, this, [this] {
    FitToScreen();
    // Set after FitToScreen, which still has to centre the window this once.
    shown_ = true;
    ScrollSelectionIntoView();
    if (SettingsMessageInABox()) TellSettingsMessage();
  });
}

bool TMainForm::FasterValidationChecked() const {
  return fasterValidationCheckBox_->isChecked();
}

bool TMainForm::ShowErrorDialogChecked() const {
  return showErrorDialogCheckBox_->isChecked();
}

void TMainForm::SetResultEditText(const std::string& text) {
  SetEditText(TFormEdit::Result, text);
}

// Blocks until the box is closed, and with it a worker that waits for this call. On standard error
// there is nothing to wait for.
void TMainForm::ShowMessageBox(const std::string& caption, const std::string& message) {
  // The message is read as UTF-8, unlike the caption, which is one of the engine's Latin-1 texts.
  const QString text = QString::fromUtf8(MessageWithVisibleNuls(message));
  if (messageDisplay_ == TMessageDisplay::StandardError) {
    WriteToStandardError(FromEngineText(caption), text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, FromEngineText(caption), text, QMessageBox::Ok, this);
  box.exec();
}

void TMainForm::ShowReport(const std::vector<std::string>& lines) {
  // Setting the same text again would drop the user's selection in the report and lay everything
  // out for nothing.
  if (lines == shownReport_) return;
  // During a run the view follows the lines that come in, unless the user has scrolled up from the
  // last line; otherwise new lines leave the view where it is, as they do in a rich edit.
  QScrollBar* vertical = report_->verticalScrollBar();
  // Worked out before shownReport_ is replaced, since it compares the old number of lines with the
  // new one. A report that got shorter or kept its length is not followed.
  const bool follow =
      controller_->CommandRunning() && followReport_ && lines.size() > shownReport_.size();
  shownReport_ = lines;
  QStringList text;
  text.reserve(qsizetype(lines.size()));
  for (const std::string& line : lines) text.append(FromEngineText(line));
  // setPlainText puts the view back to the start, so both positions are remembered and set again
  // afterwards.
  const int verticalValue = vertical->value();
  const int horizontal = report_->horizontalScrollBar()->value();
  // The tab stops are set before the text, so that the new lines are laid out with them from the
  // start.
  ShowColumns(report_, reportColumnLabels_, lines);
  report_->setPlainText(text.join(QChar('\n')));
  // The maximum is read after the new text is in, when it covers the new last line. Moving the bar
  // from code triggers no slider action, so followReport_ keeps what the user decided.
  vertical->setValue(follow ? vertical->maximum() : verticalValue);
  report_->horizontalScrollBar()->setValue(horizontal);
  // While relative figures are on display the chart does not depend on the report's lines; it
  // catches up when the user switches back.
  if (!ChartShowsRelativeFigures()) ShowChart();
}

void TMainForm::ScrollReportToTop() {
  // Moving the caret as well as the view means that selecting by keyboard starts at the first
  // line.
  report_->moveCursor(QTextCursor::Start);
  report_->ensureCursorVisible();
  report_->horizontalScrollBar()->setValue(0);
}

void TMainForm::SetEditText(TFormEdit edit, const std::string& text) {
  edits_[static_cast<std::size_t>(edit)]->setText(FromEngineText(text));
}

std::string TMainForm::EditText(TFormEdit edit) const {
  return ToEngineText(edits_[static_cast<std::size_t>(edit)]->text());
}

// Sets text and background together, so that the writing stays readable on the new colour.
void TMainForm::SetEditColour(TFormEdit edit, TEditColour colour) {
  QLineEdit* lineEdit = edits_[static_cast<std::size_t>(edit)];
  QPalette palette = lineEdit->palette();
  palette.setColor(QPalette::Base, GradeColour(colour, palette));
  palette.setColor(QPalette::Text, Foreground(colour, palette));
  lineEdit->setPalette(palette);
}

void TMainForm::SetButtonCaption(TFormButton button, const std::string& caption) {
  commandButtons_[static_cast<std::size_t>(button)]->setText(FromEngineText(caption));
}

void TMainForm::SetStatusText(const std::string& text) {
  // Shown without a time limit, so StatusText can read it back until another text replaces it.
  statusBar_->showMessage(FromEngineText(text));
  // A longer or shorter text leaves less or more room for the verdict beside it.
  FitStatusVerdict();
}

// The status bar shows as much of the verdict as fits beside the command's text and the progress
// bar; the whole is in its tooltip.
void TMainForm::FitStatusVerdict() {
  // Lets a call that comes before the status bar's label is there pass without effect.
  if (noiseVerdictStatusLabel_ == nullptr) return;
  constexpr int kLargestVerdictWidth = 520;
  // The status bar's margins, its size grip and the spaces between its parts.
  constexpr int kGaps = 56;
  const QFontMetrics metrics = noiseVerdictStatusLabel_->fontMetrics();
  // Asks whether the bar would show within the status bar, which also gives the right answer while
  // the window itself is still hidden.
  const int progress = progressBar_->isVisibleTo(statusBar_) ? progressBar_->width() : 0;
  const int room = statusBar_->width() - progress - kGaps -
                   metrics.horizontalAdvance(statusBar_->currentMessage());
  // In a bar 1000 wide with the progress bar's 240, the gaps' 56 and a text of 200, 504 pixels
  // remain. Without the progress bar it would be 744, cut to 520. A negative rest becomes 0 and
  // hides the verdict's text.
  const int width = std::clamp(room, 0, kLargestVerdictWidth);
  // Shortened from the tooltip, not from the label's own text, so that a verdict once cut comes
  // back in full when there is room again.
  noiseVerdictStatusLabel_->setText(
      metrics.elidedText(noiseVerdictStatusLabel_->toolTip(), Qt::ElideRight, width));
  noiseVerdictStatusLabel_->setMaximumWidth(width);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitStatusVerdict();
}

std::string TMainForm::StatusText() const {
  return ToEngineText(statusBar_->currentMessage());
}

void TMainForm::SetCaption(const std::string& caption) {
  setWindowTitle(FromEngineText(caption));
}

// Replaces everything the last benchmark left beside the report. Empty notes, as at the start of a
// new run, therefore hide the labels, the warning and the relative figures.
void TMainForm::ShowBenchmarkNotes(const TBenchmarkNotes& notes) {
  const TNoiseVerdict& noise = notes.Noise;
  const QString text = FromEngineText(noise.Text);
  noiseVerdictLabel_->setText(text);
  noiseVerdictLabel_->setVisible(!text.isEmpty());
  // Must be set before FitStatusVerdict, which takes the verdict's full text from this tooltip.
  noiseVerdictStatusLabel_->setToolTip(text);
  noiseVerdictStatusLabel_->setVisible(!text.isEmpty());
  FitStatusVerdict();
  const bool veryNoisy = noise.Level == TNoiseLevel::VeryNoisy;
  spreadColoursWarningLabel_->setVisible(veryNoisy);
  // Showing or hiding the warning changes the height of the content; the scroll area has to tell
  // its layout that its size hint is no longer the same.
  rightColumnScroller_->updateGeometry();
  // Repeats the warning at the edit whose colour it is about, and clears it again after a calmer
  // run.
  edits_[static_cast<std::size_t>(TFormEdit::MaxSpreadBenchPercentage)]->setToolTip(
      veryNoisy ? spreadColoursWarningLabel_->text() : QString());
  QStringList failures;
  for (const std::string& failure : notes.Failures) {
    failures.append(FromEngineText(failure));
    // Without dialogs the window may not be looked at, so the reasons are written out as well as
    // shown.
    if (messageDisplay_ == TMessageDisplay::StandardError)
      WriteToStandardError("Benchmark failed", failures.back());
  }
  // The prefix stands before the first and is part of the separator for the others: two failures
  // give two lines, both beginning with "Failed: ".
  benchmarkFailuresLabel_->setText(failures.isEmpty() ? QString()
                                                      : "Failed: " + failures.join("\nFailed: "));
  benchmarkFailuresLabel_->setVisible(!failures.isEmpty());
  // Kept because ShowChart and PrintReport draw from it later; it has to be up to date before the
  // ShowChart call at the end.
  relativeLines_ = notes.RelativeLines;
  QStringList relative;
  for (const std::string& line : relativeLines_) relative.append(FromEngineText(line));
  ShowColumns(relativeFiguresReport_, relativeFiguresColumnLabels_, relativeLines_);
  relativeFiguresReport_->setPlainText(relative.join(QChar('\n')));
  relativeFigures_->setVisible(!relative.isEmpty());
  // Notes without a baseline leave the old caption standing.
  if (!notes.Baseline.empty()) {
    findChild<QLabel*>("RelativeFiguresCaption")->setText(RelativeCaption(notes.Baseline));
  }
  // Each entry's verdict on its total against the baseline, then what ended the run.
  QStringList verdicts;
  for (const std::string& verdict : notes.Verdicts) verdicts.append(FromEngineText(verdict));
  for (const std::string& end : notes.EndTexts) verdicts.append(FromEngineText("Ended: " + end));
  baselineVerdictsLabel_->setText(verdicts.join(QChar('\n')));
  baselineVerdictsLabel_->setVisible(!verdicts.isEmpty());
  // Redraws the chart, and takes it back to the report's figures if the relative lines it was
  // showing are gone.
  ShowChart();
}

void TMainForm::SetFasterValidationChecked(bool checked) {
  fasterValidationCheckBox_->setChecked(checked);
}

void TMainForm::SetShowErrorDialogChecked(bool checked) {
  showErrorDialogCheckBox_->setChecked(checked);
}

// At once, while the command's worker waits for this step: so the window's painting never runs
// alongside a timed loop.
void TMainForm::Repaint() {
  // repaint() paints before it returns, whereas update() would only queue the painting for later.
  repaint();
}

// The focus leaves a control that the command disables for the report, and comes back to it.
void TMainForm::SetCommandRunning(bool running) {
  if (running) {
    // The focus has to move before the controls are disabled, because Qt takes it away from a
    // disabled widget and passes it to some other one.
    QWidget* focused = focusWidget();
    focusBeforeCommand_ = focused;
    if (focused != nullptr && std::find(idleOnlyControls_.begin(), idleOnlyControls_.end(),
                                        focused) != idleOnlyControls_.end()) {
      report_->setFocus();
    }
  }
  for (QWidget* control : idleOnlyControls_) control->setEnabled(!running);
  // The loop above has enabled every control of the list; this box goes back to depending on the
  // precise mode, so it must come after the loop.
  relativeFiguresCheckBox_->setEnabled(!running && preciseBenchmarkCheckBox_->isChecked());
  stopButton_->setEnabled(running);
  if (running) {
    // A new run is followed from its start, even if the user had scrolled up during the last one.
    followReport_ = true;
    progressBar_->setValue(0);
    progressBar_->setFormat("");
    progressBar_->setVisible(true);
    progressTimer_->start();
    return;
  }
  progressTimer_->stop();
  // Done after the controls are enabled again, as a disabled one cannot take the focus. If the
  // user has moved the focus elsewhere meanwhile, it stays there.
  if (focusBeforeCommand_ != nullptr && focusWidget() == report_) focusBeforeCommand_->setFocus();
  // Second half of a close that AskToStopForClose began. The close is left to the event loop so
  // that the controller can finish ending the command first; an unattended run is not closed this
  // way.
  if (closeWhenStopped_ && !unattended_) QTimer::singleShot(0, this, &QWidget::close);
  // Cleared in either case, so that the end of a later command does not close the window.
  closeWhenStopped_ = false;
}

void TMainForm::ShowProgress(const TProgressDisplay& progress) {
  // A fraction of 0.5 gives step 500 of 1000, which the %p in the format shows as 50.
  progressBar_->setValue(qRound(progress.Fraction * kProgressSteps));
  const QString bar = FromEngineText(progress.Bar);
  // Three cases: no text shows the percentage alone; a text that counts the whole run gets the
  // percentage after it; a text that counts something smaller stands alone, since the overall
  // percentage beside it would not match.
  progressBar_->setFormat(bar.isEmpty()                   ? QString("%p %")
                          : progress.BarCountsTheWholeRun ? bar + "  (%p %)"
                                                          : bar);
  progressBar_->setToolTip(FromEngineText(progress.Status));
}

// Any thread: the tasks run on the user-interface thread once its event loop gets to them.
void TMainForm::WakeUserInterface() {
  // The queued form posts the call even from the user-interface thread itself, so the caller
  // returns at once and the tasks do not run in the middle of its work.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A wake-up can still be delivered when the controller is already gone or being taken
        // down.
        if (controller_) controller_->Tasks().RunPending();
      },
      Qt::QueuedConnection);
}

void TMainForm::ShowErrorBox(const std::string& message) {
  // Error messages carry file names and the system's reasons, in the user's encoding.
  const QString text = QString::fromLocal8Bit(message.data(), qsizetype(message.size()));
  if (messageDisplay_ == TMessageDisplay::StandardError) {
    WriteToStandardError(QGuiApplication::applicationDisplayName(), text);
    return;
  }
  QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), text);
}

void TMainForm::PostCommandLineMessage() {
  // The event queue takes ownership of the event, so it must come from new. It arrives in event()
  // below.
  QCoreApplication::postEvent(this, new QEvent(kCommandLineEvent));
}

void TMainForm::PrepareForUnattendedRun() {
  show();
  // Disabled while pending events are processed, so that a click or key waiting in the queue
  // cannot start anything before the run does.
  setEnabled(false);
  QCoreApplication::processEvents();
  setEnabled(true);
  unattended_ = true;
  // From here on ShowErrorBox, ShowMessageBox and closeEvent write to standard error, and
  // AskToStopForClose stops without a question.
  messageDisplay_ = TMessageDisplay::StandardError;
}

bool TMainForm::WriteStandardOutput(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may have filled only the buffer, so an error such as a full disk can show up first in
  // the flush. The flush comes first in the condition and so runs even after a short write.
  return std::fflush(stdout) == 0 && written;
}

void TMainForm::EndProgram(int exitCode) {
  // Flushes the open output streams in case programEnd_ leaves the process without doing so.
  std::fflush(nullptr);
  programEnd_(exitCode);
}

bool TMainForm::event(QEvent* event) {
  // Only the posted command-line event is handled here; others take the usual way through
  // QMainWindow.
  if (event->type() != kCommandLineEvent) return QMainWindow::event(event);
  controller_->WMCommandLine();
  return true;
}

// Gives false when the user keeps the command running. Otherwise it merely asks for the stop: the
// window is still open on return and closes when the command has ended.
bool TMainForm::AskToStopForClose() {
  if (messageDisplay_ == TMessageDisplay::Dialogs &&
      QMessageBox::question(this, QGuiApplication::applicationDisplayName(), kStopQuestion) !=
          QMessageBox::Yes) {
    return false;
  }
  // Set before the stop is requested, so that SetCommandRunning(false) finds it however soon the
  // command ends.
  closeWhenStopped_ = true;
  controller_->StopButtonClick();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A running command is stopped first, or the window stays as it is.
  if (controller_->CommandRunning()) {
    // This close is refused in both cases. If the user agrees to stop, SetCommandRunning(false)
    // issues a new one, which finds no command running.
    event->ignore();
    AskToStopForClose();
    return;
  }
  // When the settings cannot be written the window says why and closes only if the user wants it
  // closed without them; with no one to ask it says so on standard error and closes.
  try {
    // Raises an exception when it fails, so the accept below is reached only after it has
    // succeeded.
    controller_->FormClose();
    event->accept();
  } catch (const std::exception& error) {
    const QString message = QString::fromLocal8Bit(ErrorMessage(error).c_str());
    if (messageDisplay_ == TMessageDisplay::StandardError) {
      WriteToStandardError(QGuiApplication::applicationDisplayName(),
                           message + " The window closes without saving the settings.");
      event->accept();
      return;
    }
    // No is the default button, so pressing Enter without reading keeps the window and the
    // settings.
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QGuiApplication::applicationDisplayName(),
                              message + "\n\nClose the window without saving the settings?",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
      event->accept();
    } else {
      event->ignore();
    }
  }
}

// The report as text, or, once a validation or benchmark command has results, those results as
// CSV; choosing the CSV filter proposes the same name ending in ".csv".
void TMainForm::SaveButtonClick() {
  QFileDialog dialog(this, "Save Results", ProposedSaveFolder());
  QStringList filters = {kResultsFilter};
  // Offered only when there are results to write, so the CSV branch below is not reached with an
  // empty run.
  if (!controller_->LastRun().Empty()) filters.append(kResultsCsvFilter);
  dialog.setNameFilters(filters);
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setSizeGripEnabled(true);
  const QString proposed = FromEngineText(controller_->ResultsFileName());
  dialog.selectFile(proposed);
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&dialog, proposed](const QString& filter) {
            // Takes off the last suffix alone: "a.b.txt" becomes "a.b" and then "a.b.csv". It
            // starts from the proposed name, so a name typed before the filter was changed is
            // replaced.
            const QString base = QFileInfo(proposed).completeBaseName();
            dialog.selectFile(base + (filter == kResultsCsvFilter ? ".csv" : ".txt"));
          });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().constFirst();
  // The chosen filter decides the format, not the suffix in the name.
  if (dialog.selectedNameFilter() == kResultsCsvFilter) {
    SaveResultsCsv(fileName);
  } else {
    SaveReport(fileName);
  }
}

void TMainForm::SaveResultsCsv(const QString& fileName) {
  try {
    controller_->SaveResultsCsv(QFile::encodeName(fileName).toStdString());
  } catch (const std::exception& error) {
    ShowErrorBox(ErrorMessage(error));
  }
}

void TMainForm::SaveReport(const QString& fileName) {
  try {
    controller_->SaveReport(QFile::encodeName(fileName).toStdString());
  } catch (const std::exception& error) {
    ShowErrorBox(ErrorMessage(error));
  }
}

void TMainForm::PrintSpeedButtonClick() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintReport(printer);
}

// The title, the date and the machine, the report under its column labels with what the window
// shows under it, then the charts from a page of their own on.
void TMainForm::PrintReport(QPrinter& printer) {
  printer.setDocName(kPrintDocumentName);
  // Some printers report no margins at all; they get 15 mm on every side. Margins that are already
  // set stay as they are, and this has to be settled before the pages are made.
  if (printer.pageLayout().margins().isNull())
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  TPrintedPages pages(printer, report_->font(), kPrintDocumentName);
  PrintReport(pages);
}

// Puts the content on the pages in reading order, from what the window shows at this moment.
// Finish comes last, after the charts.
void TMainForm::PrintReport(TPrintedPages& pages) {
  pages.AddTitle(kPrintDocumentName);
  pages.AddParagraph(FromEngineText(ShortDateText() + " " + LongTimeText()));
  pages.AddParagraph(FromEngineText(RunLogSystemLine()));
  pages.AddSpace();
  pages.AddColumns(shownReport_, DecimalSeparator());
  // The labels hold what the last notes put there; an empty one, which the window hides, gets no
  // paragraph.
  for (const QLabel* note : {noiseVerdictLabel_, benchmarkFailuresLabel_}) {
    if (!note->text().isEmpty()) pages.AddParagraph(note->text());
  }
  if (!relativeLines_.empty()) {
    pages.AddSpace();
    pages.AddParagraph(findChild<QLabel*>("RelativeFiguresCaption")->text());
    pages.AddColumns(relativeLines_, DecimalSeparator());
    if (!baselineVerdictsLabel_->text().isEmpty()) {
      pages.AddParagraph(baselineVerdictsLabel_->text());
    }
  }
  // The report's chart as the window shows its figures, then that of the relative figures.
  std::vector<std::unique_ptr<TBenchmarkChartView>> charts;
  for (const bool relative : {false, true}) {
    // Drawn in charts of their own, so the one in the window keeps its block. They take over its
    // font and series.
    auto chart = std::make_unique<TBenchmarkChartView>();
    chart->setFont(chart_->font());
    chart->SetSeries(chart_->Series());
    chart->SetRelative(relative);
    chart->SetGroups(ChartGroupsOf(relative ? relativeLines_ : shownReport_));
    // A block without figures is left out, and when both are empty no new page is started.
    if (!chart->Groups().empty()) charts.push_back(std::move(chart));
  }
  if (!charts.empty()) pages.StartNewPage();
  // At least 640 wide, because the window's chart can be narrow, for instance while its tab has
  // not been laid out: 100 becomes 640, 900 stays 900.
  for (const auto& chart : charts) pages.AddChart(*chart, std::max(chart_->width(), 640));
  pages.Finish();
}

void TMainForm::SaveChartButtonClick() {
  QFileDialog dialog(this, "Save Chart", ProposedSaveFolder(), kChartFilter);
  dialog.setObjectName("SaveChartDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added to a name typed without a suffix: "run" is saved as "run.png".
  dialog.setDefaultSuffix("png");
  dialog.selectFile(QFileInfo(FromEngineText(controller_->ResultsFileName())).completeBaseName() +
                    ".png");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveChart(dialog.selectedFiles().constFirst());
}

void TMainForm::SaveChart(const QString& fileName) {
  // The format is given outright, so the file is a PNG whatever its name ends in.
  QImageWriter writer(fileName, "png");
  if (!writer.write(chart_->Image(std::max(chart_->width(), 640)))) {
    // Turned into the user's encoding because ShowErrorBox decodes its message from that.
    ShowErrorBox(("Cannot create file \"" + fileName + "\". " + writer.errorString())
                     .toLocal8Bit()
                     .toStdString());
  }
}

void TMainForm::AboutSpeedButtonClick() {
  // The same form is shown again at each click; exec() returns when it is closed.
  aboutForm_->exec();
}
