/*
 * Builds the whole dialog in its constructor: a sunken panel with the icon and the text labels,
 * and an OK button below that accepts the dialog; Qt's parent ownership deletes the child widgets
 * with it.
 */
#include "app/AboutUnit.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr int kClientWidth = 227;
constexpr int kClientHeight = 233;

// The label belongs to `parent`, and `geometry` is in the parent's coordinates; the pointer is
// returned so that the caller can name it.
QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutForm");
  setWindowTitle("About");
  setFixedSize(kClientWidth, kClientHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(2);
  // 8 + 211 + 8 is the client width of 227.
  panel->setGeometry(8, 8, 211, 177);

  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  icon->setPixmap(QPixmap(":/StrToInt32.png"));
  icon->setScaledContents(true);
  icon->setGeometry(8, 8, 48, 48);

  AddLabel(panel, "StrToInt32 Validation and Benchmark", QRect(72, 8, 131, 48))
      ->setObjectName("ProductName");
  AddLabel(panel, "Copyright: Quilvar", QRect(8, 72, 195, 17))->setObjectName("Copyright");
  AddLabel(panel, "Written by Norvik", QRect(8, 100, 195, 17))->setObjectName("Author");
  AddLabel(panel, "Version 1.0.7, December 2024", QRect(8, 128, 195, 17))->setObjectName("Date");

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  // 76 + 75 + 76 is 227 again, which centres the button.
  ok->setGeometry(76, 196, 75, 25);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
