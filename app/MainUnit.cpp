#include "app/MainUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

#include "app/AboutUnit.h"
#include "app/MainFormController.h"
#include "candidates/SysUtils.h"
#include "validation/FailureReport.h"

namespace {

// The client area, status bar included, and the font size of the window. The report and the
// columns right of it sit 40 pixels further right than designed, so that the report's last column
// (its tab stop at 300 points) is not hidden under the report's scroll bar.
constexpr int kClientWidth = 1062;
constexpr int kClientHeight = 694;
constexpr int kFontPointSize = 8;

constexpr int kTopPanelHeight = 49;
constexpr QRect kReportGeometry(399, 73, 474, 536);
constexpr QRect kFunctionSelectionGeometry(180, 69, 211, 604);
constexpr int kRightColumnLeft = 892;
constexpr int kRightColumnWidth = 162;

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
     12},
    {TFormEdit::AlignSpreadBench1, "AlignSpreadBench1Edit", "Benchmark 1", true, 0},
    {TFormEdit::AlignSpreadBench2, "AlignSpreadBench2Edit", "Benchmark 2", true, 0},
    {TFormEdit::AlignMaxSpreadBenchPercentage, "AlignMaxSpreadBenchPercentageEdit",
     "Alignment Max Spread", false, 0},
    {TFormEdit::AlignFunctionName1, "AlignFunctionName1Edit", "Function Name 1", false, 0},
    {TFormEdit::AlignFunctionName2, "AlignFunctionName2Edit", "Function Name 2", false, 0},
};

struct TCommandButton {
  TFormButton Button;
  const char* Name;
  QRect Geometry;
};
constexpr TCommandButton kCommandButtons[] = {
    {TFormButton::Validate, "ValidateButton", QRect(32, 86, 97, 33)},
    {TFormButton::Benchmark, "BenchmarkButton", QRect(32, 136, 97, 33)},
    {TFormButton::ValidateAll, "ValidateAllButton", QRect(544, 616, 105, 49)},
    {TFormButton::BenchmarkAll, "BenchmarkAllButton", QRect(716, 616, 121, 49)},
    {TFormButton::BenchTest, "BenchTestButton", QRect(903, 447, 97, 33)},
};

// The custom event that stands for the command-line message the window posts to itself.
const QEvent::Type kCommandLineEvent = static_cast<QEvent::Type>(QEvent::User + 1);

constexpr const char* kPrintDocumentName = "StrToInt32 Benchmark Results";
constexpr const char* kResultsFilter = "Text files (*.txt *.TXT)";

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

QColor Background(TEditColour colour, const QPalette& palette) {
  switch (colour) {
    case TEditColour::InfoBackground:
      return palette.color(QPalette::ToolTipBase);
    case TEditColour::Green:
      return Qt::green;
    case TEditColour::Yellow:
      return Qt::yellow;
    case TEditColour::Red:
      return Qt::red;
  }
  return palette.color(QPalette::Base);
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

  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  setCentralWidget(client);
  CreateTopPanel(client);
  CreateCommandButtons(client);
  CreateLeftColumn(client);
  CreateFunctionSelectionRadioGroup(client);
  CreateReport(client);
  CreateReportButtons(client);
  CreateRightColumn(client);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(false);
  setStatusBar(statusBar_);
  setFixedSize(kClientWidth, kClientHeight);
  move(screen()->availableGeometry().center() - rect().center());

  aboutForm_ = new TAboutForm(this);

  controller_ = std::make_unique<TMainFormController>(*this, std::move(arguments));
  ConnectCommands();
  controller_->FormCreate();
  ShowSelectedFunction(controller_->FunctionSelection().ItemIndex());
}

TMainForm::~TMainForm() = default;

QPushButton* TMainForm::CreateButton(QWidget* parent, const char* name, const char* caption,
                                     const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

QLineEdit* TMainForm::CreateEdit(QWidget* parent, TFormEdit edit, const char* name,
                                 const QPoint& position, int width) {
  auto* lineEdit = new QLineEdit(parent);
  lineEdit->setObjectName(name);
  lineEdit->setGeometry(QRect(position, QSize(width, lineEdit->sizeHint().height())));
  edits_[static_cast<std::size_t>(edit)] = lineEdit;
  return lineEdit;
}

void TMainForm::CreateTopPanel(QWidget* client) {
  auto* panel = new QFrame(client);
  panel->setObjectName("TopPanel");
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(0, 0, kClientWidth, kTopPanelHeight);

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
  int left = 8;
  for (const TGlyphButton& glyph : glyphButtons) {
    auto* button = new QToolButton(panel);
    button->setObjectName(glyph.Name);
    button->setToolTip(glyph.Hint);
    button->setIcon(QIcon::fromTheme(glyph.ThemeIcon, style()->standardIcon(glyph.FallbackIcon)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setGeometry(left, 10, 29, 29);
    connect(button, &QToolButton::clicked, this, glyph.Click);
    left += 32;
  }
}

void TMainForm::CreateCommandButtons(QWidget* client) {
  for (const TCommandButton& command : kCommandButtons) {
    commandButtons_[static_cast<std::size_t>(command.Button)] = CreateButton(
        client, command.Name, DesignedButtonCaption(command.Button).data(), command.Geometry);
  }
  QPushButton* validateAll = commandButtons_[static_cast<std::size_t>(TFormButton::ValidateAll)];
  QFont serif = validateAll->font();
  serif.setFamily("Serif");
  serif.setStyleHint(QFont::Serif);
  validateAll->setFont(serif);
}

void TMainForm::CreateLeftColumn(QWidget* client) {
  showErrorDialogCheckBox_ = new QCheckBox("ShowErrorDialogCheckBox", client);
  showErrorDialogCheckBox_->setObjectName("ShowErrorDialogCheckBox");
  showErrorDialogCheckBox_->setGeometry(
      QRect(QPoint(8, 192), showErrorDialogCheckBox_->sizeHint()));

  CreateEdit(client, TFormEdit::AlignCheck, "AlignCheckEdit", QPoint(8, 233), 164);
  CreateButton(client, "AlignCheckButton", "Align Check", QRect(40, 268, 97, 33));

  fasterValidationCheckBox_ = new QCheckBox("Faster Validation", client);
  fasterValidationCheckBox_->setObjectName("FasterValidationCheckBox");
  fasterValidationCheckBox_->setToolTip("Faster validation, but not fast ;-)");
  fasterValidationCheckBox_->setGeometry(
      QRect(QPoint(8, 328), fasterValidationCheckBox_->sizeHint()));

  CreateEdit(client, TFormEdit::Result, "ResultEdit", QPoint(33, 488), 121)->setVisible(false);
}

void TMainForm::CreateFunctionSelectionRadioGroup(QWidget* client) {
  auto* group = new QGroupBox("Function Selection", client);
  group->setObjectName("FunctionSelectionRadioGroup");
  group->setGeometry(kFunctionSelectionGeometry);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(4, 4, 4, 4);

  functionSelectionScroller_ = new QScrollArea(group);
  functionSelectionScroller_->setFrameShape(QFrame::NoFrame);
  functionSelectionScroller_->setWidgetResizable(true);
  functionSelectionScroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* items = new QWidget;
  functionSelectionItems_ = new QVBoxLayout(items);
  functionSelectionItems_->setContentsMargins(2, 2, 2, 2);
  functionSelectionItems_->setSpacing(2);
  functionSelectionItems_->addStretch();
  functionSelectionScroller_->setWidget(items);
  groupLayout->addWidget(functionSelectionScroller_);

  functionSelectionButtons_ = new QButtonGroup(group);
  functionSelectionButtons_->setExclusive(true);
}

void TMainForm::CreateReport(QWidget* client) {
  report_ = new QPlainTextEdit(client);
  report_->setObjectName("ReportRichEdit");
  report_->setGeometry(kReportGeometry);
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  report_->setFocusPolicy(Qt::NoFocus);
  UseTooltipColours(report_);

  // Tab stops in pixels of this screen, so that the columns start under their labels.
  const double pixelsPerPoint = report_->logicalDpiX() / 72.0;
  QTextOption option = report_->document()->defaultTextOption();
  QList<QTextOption::Tab> tabs;
  const int textLeft =
      kReportGeometry.left() + report_->frameWidth() + int(report_->document()->documentMargin());
  // The columns are narrower than their labels in most fonts; a condensed face keeps them apart.
  QFont columnLabelFont = font();
  columnLabelFont.setStretch(QFont::Condensed);
  for (const TReportColumn& column : kReportColumns) {
    const double position = column.TabStopPoints * pixelsPerPoint;
    if (column.TabStopPoints > 0) tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
    auto* label = new QLabel(column.Label, client);
    label->setFont(columnLabelFont);
    label->move(textLeft + qRound(position),
                kReportGeometry.top() - label->sizeHint().height() - 2);
  }
  option.setTabs(tabs);
  report_->document()->setDefaultTextOption(option);
}

void TMainForm::CreateReportButtons(QWidget* client) {
  CreateButton(client, "ClearButton", "Clear", QRect(408, 615, 75, 25));
  CreateButton(client, "CleanButton", "Clean", QRect(408, 647, 75, 25));
  auto* close = CreateButton(client, "CloseBitBtn", "Close", QRect(944, 639, 89, 27));
  close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void TMainForm::CreateRightColumn(QWidget* client) {
  int top = 55;
  for (const TAnalysisEdit& design : kAnalysisEdits) {
    auto* label = new QLabel(design.Label, client);
    label->move(kRightColumnLeft, top);
    top += label->sizeHint().height() + 1;
    QLineEdit* edit = CreateEdit(client, design.Edit, design.Name, QPoint(kRightColumnLeft, top),
                                 kRightColumnWidth);
    edit->setReadOnly(design.ReadOnly);
    UseTooltipColours(edit);
    label->setBuddy(edit);
    top += edit->height() + 6 + design.GapAfter;
  }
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

  connect(functionSelectionButtons_, &QButtonGroup::idClicked, this,
          [this](int index) { controller_->FunctionSelection().SetItemIndex(index); });
  controller_->FunctionSelection().OnItemIndexChanged = [this](int index) {
    ShowSelectedFunction(index);
  };
}

// One radio button per item of the selection list, made when the list has been filled.
void TMainForm::FillFunctionSelectionRadioGroup() {
  for (QAbstractButton* button : functionSelectionButtons_->buttons()) delete button;
  const TFunctionSelection& selection = controller_->FunctionSelection();
  for (int index = 0; index < selection.Count(); ++index) {
    auto* button = new QRadioButton(FromEngineText(selection.Item(index)));
    functionSelectionButtons_->addButton(button, index);
    functionSelectionItems_->insertWidget(index, button);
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
  QAbstractButton* button = functionSelectionButtons_->button(index);
  button->setChecked(true);
  functionSelectionScroller_->ensureWidgetVisible(button);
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
  QStringList text;
  text.reserve(qsizetype(lines.size()));
  for (const std::string& line : lines) text.append(FromEngineText(line));
  // New lines leave the view where it is, as they do when lines are added to a rich edit.
  const int vertical = report_->verticalScrollBar()->value();
  const int horizontal = report_->horizontalScrollBar()->value();
  report_->setPlainText(text.join(QChar('\n')));
  report_->verticalScrollBar()->setValue(vertical);
  report_->horizontalScrollBar()->setValue(horizontal);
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
  palette.setColor(QPalette::Base, Background(colour, palette));
  palette.setColor(QPalette::Text, Foreground(colour, palette));
  lineEdit->setPalette(palette);
}

// The caption shows at once: a command that sets "Running" may run long before it repaints.
void TMainForm::SetButtonCaption(TFormButton button, const std::string& caption) {
  QPushButton* commandButton = commandButtons_[static_cast<std::size_t>(button)];
  commandButton->setText(FromEngineText(caption));
  commandButton->repaint();
}

void TMainForm::SetStatusText(const std::string& text) {
  statusBar_->showMessage(FromEngineText(text));
}

void TMainForm::SetCaption(const std::string& caption) {
  setWindowTitle(FromEngineText(caption));
}

void TMainForm::SetFasterValidationChecked(bool checked) {
  fasterValidationCheckBox_->setChecked(checked);
}

void TMainForm::SetShowErrorDialogChecked(bool checked) {
  showErrorDialogCheckBox_->setChecked(checked);
}

void TMainForm::Repaint() {
  repaint();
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

void TMainForm::closeEvent(QCloseEvent* event) {
  // When the settings cannot be written the window shows why and stays open.
  try {
    controller_->FormClose();
    event->accept();
  } catch (const std::exception& error) {
    event->ignore();
    ShowErrorBox(ErrorMessage(error));
  }
}

void TMainForm::SaveButtonClick() {
  QFileDialog dialog(this, "Save Results", QCoreApplication::applicationDirPath(), kResultsFilter);
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setSizeGripEnabled(true);
  dialog.selectFile(FromEngineText(controller_->ResultsFileName()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveReport(dialog.selectedFiles().constFirst());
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

void TMainForm::PrintReport(QPrinter& printer) {
  printer.setDocName(kPrintDocumentName);
  report_->print(&printer);
}

void TMainForm::AboutSpeedButtonClick() {
  aboutForm_->exec();
}
