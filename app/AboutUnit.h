#pragma once

#include <QDialog>

// The about box: the program's icon, name, rights holder, author and date, and an OK button.
class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);
};
