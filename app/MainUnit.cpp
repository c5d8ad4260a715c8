#include "app/MainUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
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
#include "app/WindowColours.h"
#include "candidates/SysUtils.h"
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
constexpr int kProgressSteps = 1000;

// The report's columns: the label over each and the tab stop, in points, where the column starts.
struct TReportColumn {
  const char* Label;
  double TabStopPoints;
};
constexpr TReportColumn kReportColumns[] = {
    {"Function Name", 0}, {"Align", 120},     {"SubBench1", 155},
    {"SubBench2", 200},   {"SubBench3", 245}, {"Bench", 300},
};

// The right column's edits, top to bottom, each under its label; the gap after an edit
// separates the spread of repeated runs from the spread of the placement copies.
struct TAnalysisEdit {
  TFormEdit Edit;
  const char* Name;
  const char* Label;
  bool ReadOnly;
  int GapAfter;
};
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
  int Series;
};
constexpr TChartSeriesChoice kChartSeriesChoices[] = {
    {"Stacked", TBenchmarkChartView::StackedSeries},
    {"SubBench1", 0},
    {"SubBench2", 1},
    {"SubBench3", 2},
};

// The custom event that stands for the command-line message the window posts to itself.
const QEvent::Type kCommandLineEvent = static_cast<QEvent::Type>(QEvent::User + 1);

constexpr const char* kPrintDocumentName = "StrToInt32 Benchmark Results";
constexpr const char* kResultsFilter = "Text files (*.txt *.TXT)";
constexpr const char* kResultsCsvFilter = "CSV of the last run's results (*.csv *.CSV)";
constexpr const char* kChartFilter = "PNG images (*.png)";
constexpr const char* kStopQuestion =
    "A command is running. Stop it and close the window when it has stopped?";

// Report lines and names are ASCII; any other byte of the engine's 8-bit texts keeps its code.
QString FromEngineText(const std::string& text) {
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
std::string ToEngineText(const QString& text) {
  return text.toLatin1().toStdString();
}

// The tooltip colours that the report and the analysis edits use.
void UseTooltipColours(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
  widget->setPalette(palette);
}

QColor Foreground(TEditColour colour, const QPalette& palette) {
  return colour == TEditColour::InfoBackground ? palette.color(QPalette::ToolTipText)
                                               : QColor(Qt::black);
}

std::string ErrorMessage(const std::exception& error) {
  const auto* exception = dynamic_cast<const Exception*>(&error);
  return exception != nullptr ? exception->Message() : std::string(error.what());
}

void LeaveEventLoop(int exitCode) {
  QCoreApplication::exit(exitCode);
}

void WriteToStandardError(const QString& caption, const QString& text) {
  std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// A widget that asks for `width` when there is room and gives way down to its minimum width.
template <typename TWidget>
class TPreferredWidth : public TWidget {
 public:
  template <typename... TArguments>
  explicit TPreferredWidth(int width, TArguments&&... arguments)
      : TWidget(std::forward<TArguments>(arguments)...), width_(width) {}
  QSize sizeHint() const override {
    return {std::max(width_, TWidget::minimumSizeHint().width()), TWidget::sizeHint().height()};
  }

 private:
  int width_;
};

QVBoxLayout* ColumnLayout(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSpacing);
  return layout;
}

}  // namespace

// The program's icon lives in this static library, whose resources must be registered by a call.
static void RegisterWindowResources() {
  Q_INIT_RESOURCE(StrToInt32);
}

TMainForm::TMainForm(std::vector<std::string> arguments, TMessageDisplay messageDisplay,
                     QWidget* parent)
    : QMainWindow(parent), messageDisplay_(messageDisplay), programEnd_(LeaveEventLoop) {
  RegisterWindowResources();
  setObjectName("MainForm");
  setWindowTitle(FromEngineText(std::string(DesignedCaption)));
  setWindowIcon(QIcon(":/StrToInt32.png"));
  QFont designedFont = font();
  designedFont.setPointSize(kFontPointSize);
  setFont(designedFont);

  // The controls keep their designed sizes; on a screen too small for them the client area
  // scrolls instead of pushing the window off the screen.
  auto* client = new QWidget;
  client->setObjectName("ClientArea");
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->setSpacing(kSpacing);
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
  columns->addLayout(centre, 1);
  columns->addWidget(CreateRightColumn());
  clientLayout->addLayout(columns, 1);

  auto* scroller = new QScrollArea(this);
  scroller->setObjectName("ClientScroller");
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setWidget(client);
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
  noiseVerdictStatusLabel_ = new QLabel(statusBar_);
  noiseVerdictStatusLabel_->setObjectName("NoiseVerdictStatusLabel");
  noiseVerdictStatusLabel_->setVisible(false);
  statusBar_->addPermanentWidget(noiseVerdictStatusLabel_);
  statusBar_->addPermanentWidget(progressBar_);
  setStatusBar(statusBar_);

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMilliseconds);
  connect(progressTimer_, &QTimer::timeout, this, [this] { controller_->ShowProgress(); });

  resize(kDesignedClientSize);
  FitToScreen();

  aboutForm_ = new TAboutForm(this);

  controller_ = std::make_unique<TMainFormController>(*this, std::move(arguments));
  ConnectCommands();
  SetTabOrder();
  controller_->FormCreate();
  ShowSelectedFunction(controller_->FunctionSelection().ItemIndex());
  BindOptionCheckBoxes();
  if (!SettingsMessageInABox()) TellSettingsMessage();
}

bool TMainForm::SettingsMessageInABox() const {
  return messageDisplay_ == TMessageDisplay::Dialogs && !RunsUnattended(controller_->Arguments());
}

void TMainForm::BindOptionCheckBoxes() {
  struct TOptionCheckBox {
    QCheckBox* CheckBox;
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
    box.CheckBox->setChecked(controller_->Options().*box.Option);
    connect(box.CheckBox, &QCheckBox::toggled, this, [this, option = box.Option](bool checked) {
      controller_->Options().*option = checked;
      EnableRelativeFigures();
    });
  }
  EnableRelativeFigures();
}

void TMainForm::EnableRelativeFigures() {
  relativeFiguresCheckBox_->setEnabled(!controller_->CommandRunning() &&
                                       preciseBenchmarkCheckBox_->isChecked());
}

void TMainForm::TellSettingsMessage() {
  const std::string& message = controller_->SettingsMessage();
  if (message.empty()) return;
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

QPushButton* TMainForm::CreateButton(const char* name, const char* caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  // Enter on a focused button presses it, as Space does.
  button->setAutoDefault(true);
  return button;
}

QPushButton* TMainForm::CreateCommandButton(TFormButton command, const char* name) {
  QPushButton* button = CreateButton(name, DesignedButtonCaption(command).data());
  commandButtons_[static_cast<std::size_t>(command)] = button;
  idleOnlyControls_.push_back(button);
  return button;
}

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
    button->setIcon(QIcon::fromTheme(glyph.ThemeIcon, style()->standardIcon(glyph.FallbackIcon)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QToolButton::clicked, this, glyph.Click);
    layout->addWidget(button);
  }
  layout->addSpacing(24);
  stopButton_ = CreateButton("StopButton", "Stop");
  stopButton_->setToolTip("Stop the running command at its next safe point (Esc)");
  stopButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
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
  layout->addSpacing(18);

  showErrorDialogCheckBox_ = new QCheckBox("ShowErrorDialogCheckBox");
  showErrorDialogCheckBox_->setObjectName("ShowErrorDialogCheckBox");
  layout->addWidget(showErrorDialogCheckBox_);
  layout->addSpacing(12);
  layout->addWidget(CreateEdit(TFormEdit::AlignCheck, "AlignCheckEdit"));
  QPushButton* alignCheck = CreateButton("AlignCheckButton", "Align Check");
  layout->addWidget(alignCheck);
  layout->addSpacing(18);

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
      "Precise mode: each entry's figures as percent of the reference's, measured with it");
  layout->addWidget(relativeFiguresCheckBox_);
  unpredictableInputCheckBox_ = new QCheckBox("Unpredictable Input");
  unpredictableInputCheckBox_->setObjectName("UnpredictableInputCheckBox");
  unpredictableInputCheckBox_->setToolTip(
      "Standard runs with every pass over a set in a fresh pseudo-random order, so that the "
      "processor cannot learn the sequence (not with Precise Benchmark)");
  layout->addWidget(unpredictableInputCheckBox_);

  QLineEdit* result = CreateEdit(TFormEdit::Result, "ResultEdit");
  result->setParent(column);
  result->setVisible(false);
  layout->addStretch();

  idleOnlyControls_.insert(
      idleOnlyControls_.end(),
      {showErrorDialogCheckBox_, alignCheck, fasterValidationCheckBox_, extendedValidationCheckBox_,
       isolatedValidationCheckBox_, preciseBenchmarkCheckBox_, relativeFiguresCheckBox_});
  return column;
}

QWidget* TMainForm::CreateFunctionSelectionRadioGroup() {
  functionSelectionGroup_ = new TPreferredWidth<QGroupBox>(kSelectionWidth, "Function Selection");
  functionSelectionGroup_->setObjectName("FunctionSelectionRadioGroup");
  functionSelectionGroup_->setMinimumWidth(kSelectionMinimumWidth);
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
  functionSelectionItems_->addStretch();
  functionSelectionScroller_->setWidget(items);
  groupLayout->addWidget(functionSelectionScroller_);

  functionSelectionButtons_ = new QButtonGroup(functionSelectionGroup_);
  functionSelectionButtons_->setExclusive(true);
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
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Not reached by Tab; a click gives it the focus, so that its lines can be selected by keyboard
  // and copied with Ctrl+C.
  report_->setFocusPolicy(Qt::ClickFocus);
  report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  report_->setMinimumWidth(kReportMinimumWidth);
  UseTooltipColours(report_);

  // The column labels sit over the tab stops, which are in pixels of this screen.
  auto* labels = new QWidget;
  labels->setObjectName("ReportColumnLabels");
  const double pixelsPerPoint = report_->logicalDpiX() / 72.0;
  QTextOption option = report_->document()->defaultTextOption();
  QList<QTextOption::Tab> tabs;
  const int textLeft = report_->frameWidth() + int(report_->document()->documentMargin());
  // The columns are narrower than their labels in most fonts; a condensed face keeps them apart.
  QFont columnLabelFont = font();
  columnLabelFont.setStretch(QFont::Condensed);
  int labelHeight = 0;
  for (const TReportColumn& column : kReportColumns) {
    const double position = column.TabStopPoints * pixelsPerPoint;
    if (column.TabStopPoints > 0) tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
    auto* label = new QLabel(column.Label, labels);
    label->setFont(columnLabelFont);
    label->move(textLeft + qRound(position), 1);
    labelHeight = label->sizeHint().height();
  }
  labels->setFixedHeight(labelHeight + 3);
  option.setTabs(tabs);
  report_->document()->setDefaultTextOption(option);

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
  benchmarkFailuresLabel_->setTextFormat(Qt::PlainText);
  benchmarkFailuresLabel_->setVisible(false);

  // The relative figures sit under the report's columns, outside the lines that are analysed.
  relativeFigures_ = new QWidget;
  relativeFigures_->setObjectName("RelativeFigures");
  auto* relativeLayout = new QVBoxLayout(relativeFigures_);
  relativeLayout->setContentsMargins(0, 2, 0, 0);
  relativeLayout->setSpacing(1);
  auto* relativeCaption = new QLabel(QString("Relative figures: percent of %1 measured with it "
                                             "(not sorted, not in the spreads)")
                                         .arg(ReferenceEntryName));
  relativeCaption->setObjectName("RelativeFiguresCaption");
  relativeCaption->setWordWrap(true);
  relativeFiguresReport_ = new QPlainTextEdit;
  relativeFiguresReport_->setObjectName("RelativeFiguresRichEdit");
  relativeFiguresReport_->setReadOnly(true);
  relativeFiguresReport_->setLineWrapMode(QPlainTextEdit::NoWrap);
  relativeFiguresReport_->setFocusPolicy(Qt::ClickFocus);
  relativeFiguresReport_->setMaximumHeight(120);
  relativeFiguresReport_->document()->setDefaultTextOption(option);
  UseTooltipColours(relativeFiguresReport_);
  relativeLayout->addWidget(relativeCaption);
  relativeLayout->addWidget(relativeFiguresReport_);
  relativeFigures_->setVisible(false);

  layout->addWidget(labels);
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

  auto* controls = new QHBoxLayout;
  auto* seriesLabel = new QLabel("&Figures:");
  chartSeries_ = new QComboBox;
  chartSeries_->setObjectName("ChartSeriesComboBox");
  for (const TChartSeriesChoice& choice : kChartSeriesChoices)
    chartSeries_->addItem(choice.Text, choice.Series);
  seriesLabel->setBuddy(chartSeries_);
  QPushButton* save = CreateButton("SaveChartButton", "Save Chart...");
  controls->addWidget(seriesLabel);
  controls->addWidget(chartSeries_);
  controls->addStretch();
  controls->addWidget(save);
  layout->addLayout(controls);

  chart_ = new TBenchmarkChartView;
  chart_->setObjectName("BenchmarkChart");
  auto* scroller = new QScrollArea;
  scroller->setObjectName("ChartScroller");
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller->setWidget(chart_);
  layout->addWidget(scroller, 1);

  connect(chartSeries_, &QComboBox::currentIndexChanged, this,
          [this](int index) { chart_->SetSeries(chartSeries_->itemData(index).toInt()); });
  connect(save, &QPushButton::clicked, this, &TMainForm::SaveChartButtonClick);
  return page;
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

  const int bigHeight = clear->sizeHint().height() * 2 + 4;
  QPushButton* validateAll = CreateCommandButton(TFormButton::ValidateAll, "ValidateAllButton");
  QFont serif = validateAll->font();
  serif.setFamily("Serif");
  serif.setStyleHint(QFont::Serif);
  validateAll->setFont(serif);
  QPushButton* benchmarkAll = CreateCommandButton(TFormButton::BenchmarkAll, "BenchmarkAllButton");
  for (QPushButton* button : {validateAll, benchmarkAll}) {
    button->setMinimumHeight(bigHeight);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(button);
  }
  layout->addStretch();
  return row;
}

QWidget* TMainForm::CreateRightColumn() {
  auto* column = new TPreferredWidth<QWidget>(kRightColumnWidth);
  column->setObjectName("RightColumn");
  column->setMinimumWidth(kRightColumnMinimumWidth);
  column->setMaximumWidth(kRightColumnWidth);
  QVBoxLayout* layout = ColumnLayout(column);
  layout->setSpacing(1);
  for (const TAnalysisEdit& design : kAnalysisEdits) {
    auto* label = new QLabel(design.Label);
    QLineEdit* edit = CreateEdit(design.Edit, design.Name);
    edit->setReadOnly(design.ReadOnly);
    UseTooltipColours(edit);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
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
  layout->addSpacing(6);
  layout->addWidget(CreateCommandButton(TFormButton::BenchTest, "BenchTestButton"));
  layout->addStretch();
  QPushButton* close = CreateButton("CloseBitBtn", "Close");
  close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  layout->addWidget(close);
  return column;
}

void TMainForm::ConnectCommands() {
  const auto connectClick = [this](const char* name, auto command) {
    connect(findChild<QPushButton*>(name), &QPushButton::clicked, this, command);
  };
  connectClick("ValidateButton", [this] { controller_->ValidateButtonClick(); });
  connectClick("ValidateAllButton", [this] { controller_->ValidateAllButtonClick(); });
  connectClick("BenchmarkButton", [this] { controller_->BenchmarkButtonClick(); });
  connectClick("BenchmarkAllButton", [this] { controller_->BenchmarkAllButtonClick(true); });
  connectClick("BenchTestButton", [this] { controller_->BenchTestButtonClick(); });
  connectClick("AlignCheckButton", [this] { controller_->AlignCheckButtonClick(); });
  connectClick("CleanButton", [this] { controller_->CleanButtonClick(); });
  connectClick("ClearButton", [this] { controller_->ClearButtonClick(); });
  connectClick("StopButton", [this] { controller_->StopButtonClick(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { controller_->StopButtonClick(); });

  connect(functionSelectionButtons_, &QButtonGroup::idClicked, this,
          [this](int index) { controller_->FunctionSelection().SetItemIndex(index); });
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
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

// One radio button per item of the selection list, made when the list has been filled.
void TMainForm::FillFunctionSelectionRadioGroup() {
  for (QAbstractButton* button : functionSelectionButtons_->buttons()) delete button;
  const TFunctionSelection& selection = controller_->FunctionSelection();
  QWidget* previous = relativeFiguresCheckBox_;
  for (int index = 0; index < selection.Count(); ++index) {
    auto* button = new QRadioButton(FromEngineText(selection.Item(index)));
    functionSelectionButtons_->addButton(button, index);
    functionSelectionItems_->insertWidget(index, button);
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
}

void TMainForm::ShowSelectedFunction(int index) {
  if (functionSelectionButtons_->buttons().size() != controller_->FunctionSelection().Count())
    FillFunctionSelectionRadioGroup();
  if (index < 0) {
    QAbstractButton* checked = functionSelectionButtons_->checkedButton();
    if (checked == nullptr) return;
    // An exclusive group keeps one button checked; lift that for the moment of unchecking.
    functionSelectionButtons_->setExclusive(false);
    checked->setChecked(false);
    functionSelectionButtons_->setExclusive(true);
    return;
  }
  functionSelectionButtons_->button(index)->setChecked(true);
  ScrollSelectionIntoView();
}

// Before the window shows, its layout has not placed the buttons: the first show does it again.
// The list keeps its left edge in view, where the radio buttons are.
void TMainForm::ScrollSelectionIntoView() {
  QAbstractButton* checked = functionSelectionButtons_->checkedButton();
  if (checked == nullptr) return;
  functionSelectionScroller_->ensureVisible(0, checked->y() + checked->height() / 2, 0,
                                            checked->height());
}

void TMainForm::FitToScreen() {
  const QRect available = screen()->availableGeometry();
  // The frame's size is known once a window manager has framed the window; until then, a guess.
  QSize frame = frameGeometry().size() - geometry().size();
  if (!isVisible() || frame.isEmpty()) frame = QSize(8, 32);
  const QSize largest = available.size() - frame;
  resize(size().boundedTo(largest));
  QRect placed = frameGeometry();
  if (!shown_) placed.moveCenter(available.center());
  placed.moveRight(std::min(placed.right(), available.right()));
  placed.moveBottom(std::min(placed.bottom(), available.bottom()));
  placed.moveLeft(std::max(placed.left(), available.left()));
  placed.moveTop(std::max(placed.top(), available.top()));
  move(placed.topLeft());
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  QTimer::singleShot(0, this, [this] {
    FitToScreen();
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

void TMainForm::ShowMessageBox(const std::string& caption, const std::string& message) {
  const QString text = QString::fromUtf8(MessageWithVisibleNuls(message));
  if (messageDisplay_ == TMessageDisplay::StandardError) {
    WriteToStandardError(FromEngineText(caption), text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, FromEngineText(caption), text, QMessageBox::Ok, this);
  box.exec();
}

void TMainForm::ShowReport(const std::vector<std::string>& lines) {
  if (lines == shownReport_) return;
  shownReport_ = lines;
  QStringList text;
  text.reserve(qsizetype(lines.size()));
  for (const std::string& line : lines) text.append(FromEngineText(line));
  // New lines leave the view where it is, as they do when lines are added to a rich edit.
  const int vertical = report_->verticalScrollBar()->value();
  const int horizontal = report_->horizontalScrollBar()->value();
  report_->setPlainText(text.join(QChar('\n')));
  report_->verticalScrollBar()->setValue(vertical);
  report_->horizontalScrollBar()->setValue(horizontal);
  chart_->SetGroups(BenchmarkChartGroups(lines, controller_->Report().DecimalSeparator));
}

void TMainForm::ScrollReportToTop() {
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
  statusBar_->showMessage(FromEngineText(text));
}

std::string TMainForm::StatusText() const {
  return ToEngineText(statusBar_->currentMessage());
}

void TMainForm::SetCaption(const std::string& caption) {
  setWindowTitle(FromEngineText(caption));
}

void TMainForm::ShowBenchmarkNotes(const TBenchmarkNotes& notes) {
  const TNoiseVerdict& noise = notes.Noise;
  const QString text = FromEngineText(noise.Text);
  noiseVerdictLabel_->setText(text);
  noiseVerdictLabel_->setVisible(!text.isEmpty());
  // The status bar shows as much as fits beside the command's text; the whole in its tooltip.
  constexpr int kStatusVerdictWidth = 520;
  noiseVerdictStatusLabel_->setText(noiseVerdictStatusLabel_->fontMetrics().elidedText(
      text, Qt::ElideRight, kStatusVerdictWidth));
  noiseVerdictStatusLabel_->setToolTip(text);
  noiseVerdictStatusLabel_->setVisible(!text.isEmpty());
  const bool veryNoisy = noise.Level == TNoiseLevel::VeryNoisy;
  spreadColoursWarningLabel_->setVisible(veryNoisy);
  edits_[static_cast<std::size_t>(TFormEdit::MaxSpreadBenchPercentage)]->setToolTip(
      veryNoisy ? spreadColoursWarningLabel_->text() : QString());
  QStringList failures;
  for (const std::string& failure : notes.Failures) {
    failures.append(FromEngineText(failure));
    if (messageDisplay_ == TMessageDisplay::StandardError)
      WriteToStandardError("Benchmark failed", failures.back());
  }
  benchmarkFailuresLabel_->setText(failures.isEmpty() ? QString()
                                                      : "Failed: " + failures.join("\nFailed: "));
  benchmarkFailuresLabel_->setVisible(!failures.isEmpty());
  QStringList relative;
  for (const std::string& line : notes.RelativeLines) relative.append(FromEngineText(line));
  relativeFiguresReport_->setPlainText(relative.join(QChar('\n')));
  relativeFigures_->setVisible(!relative.isEmpty());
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
  repaint();
}

// The focus leaves a control that the command disables for the report, and comes back to it.
void TMainForm::SetCommandRunning(bool running) {
  if (running) {
    QWidget* focused = focusWidget();
    focusBeforeCommand_ = focused;
    if (focused != nullptr && std::find(idleOnlyControls_.begin(), idleOnlyControls_.end(),
                                        focused) != idleOnlyControls_.end()) {
      report_->setFocus();
    }
  }
  for (QWidget* control : idleOnlyControls_) control->setEnabled(!running);
  relativeFiguresCheckBox_->setEnabled(!running && preciseBenchmarkCheckBox_->isChecked());
  stopButton_->setEnabled(running);
  if (running) {
    progressBar_->setValue(0);
    progressBar_->setFormat("");
    progressBar_->setVisible(true);
    progressTimer_->start();
    return;
  }
  progressTimer_->stop();
  if (focusBeforeCommand_ != nullptr && focusWidget() == report_) focusBeforeCommand_->setFocus();
  if (closeWhenStopped_ && !unattended_) QTimer::singleShot(0, this, &QWidget::close);
  closeWhenStopped_ = false;
}

void TMainForm::ShowProgress(const TProgressDisplay& progress) {
  progressBar_->setValue(qRound(progress.Fraction * kProgressSteps));
  const QString bar = FromEngineText(progress.Bar);
  progressBar_->setFormat(bar.isEmpty() ? QString("%p %") : bar + "  (%p %)");
}

// Any thread: the tasks run on the user-interface thread once its event loop gets to them.
void TMainForm::WakeUserInterface() {
  QMetaObject::invokeMethod(
      this,
      [this] {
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
  QCoreApplication::postEvent(this, new QEvent(kCommandLineEvent));
}

void TMainForm::PrepareForUnattendedRun() {
  show();
  setEnabled(false);
  QCoreApplication::processEvents();
  setEnabled(true);
  unattended_ = true;
  messageDisplay_ = TMessageDisplay::StandardError;
}

bool TMainForm::WriteStandardOutput(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

void TMainForm::EndProgram(int exitCode) {
  std::fflush(nullptr);
  programEnd_(exitCode);
}

bool TMainForm::event(QEvent* event) {
  if (event->type() != kCommandLineEvent) return QMainWindow::event(event);
  controller_->WMCommandLine();
  return true;
}

bool TMainForm::AskToStopForClose() {
  if (messageDisplay_ == TMessageDisplay::Dialogs &&
      QMessageBox::question(this, QGuiApplication::applicationDisplayName(), kStopQuestion) !=
          QMessageBox::Yes) {
    return false;
  }
  closeWhenStopped_ = true;
  controller_->StopButtonClick();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A running command is stopped first, or the window stays as it is.
  if (controller_->CommandRunning()) {
    event->ignore();
    AskToStopForClose();
    return;
  }
  // When the settings cannot be written the window says why and closes only if the user wants it
  // closed without them; with no one to ask it says so on standard error and closes.
  try {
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
  QFileDialog dialog(this, "Save Results", QCoreApplication::applicationDirPath());
  QStringList filters = {kResultsFilter};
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
            const QString base = QFileInfo(proposed).completeBaseName();
            dialog.selectFile(base + (filter == kResultsCsvFilter ? ".csv" : ".txt"));
          });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().constFirst();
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

// The report's text as it shows, then the chart on a page of its own, in one document.
void TMainForm::PrintReport(QPrinter& printer) {
  printer.setDocName(kPrintDocumentName);
  std::unique_ptr<QTextDocument> document(report_->document()->clone());
  if (!chart_->Groups().empty()) {
    const QImage image = chart_->Image(std::max(chart_->width(), 640));
    document->addResource(QTextDocument::ImageResource, QUrl("chart.png"), image);
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat pageBreak;
    pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(pageBreak);
    QTextImageFormat chart;
    chart.setName("chart.png");
    // As wide as the page's text at most, in the document's pixels of this screen.
    const qreal pageWidth =
        printer.pageLayout().paintRect(QPageLayout::Point).width() * report_->logicalDpiX() / 72.0 -
        2 * document->documentMargin();
    chart.setWidth(std::min<qreal>(pageWidth, image.width()));
    cursor.insertImage(chart);
  }
  document->print(&printer);
}

void TMainForm::SaveChartButtonClick() {
  QFileDialog dialog(this, "Save Chart", QCoreApplication::applicationDirPath(), kChartFilter);
  dialog.setObjectName("SaveChartDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("png");
  dialog.selectFile(QFileInfo(FromEngineText(controller_->ResultsFileName())).completeBaseName() +
                    ".png");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveChart(dialog.selectedFiles().constFirst());
}

void TMainForm::SaveChart(const QString& fileName) {
  QImageWriter writer(fileName, "png");
  if (!writer.write(chart_->Image(std::max(chart_->width(), 640)))) {
    ShowErrorBox(("Cannot create file \"" + fileName + "\". " + writer.errorString())
                     .toLocal8Bit()
                     .toStdString());
  }
}

void TMainForm::AboutSpeedButtonClick() {
  aboutForm_->exec();
}
