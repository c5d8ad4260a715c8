#pragma once

#include <QColor>
#include <QPalette>

#include "app/MainFormView.h"

// The colour of a graded field; the info background is the palette's tooltip colour.
inline QColor GradeColour(TEditColour colour, const QPalette& palette = QPalette()) {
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
