#pragma once
// What identifies one token for the card windows. The empty description
// (all texts empty, flags false, slot 0) names no token: the window then
// finds one itself.
#include <QString>

struct TokenDescription {
  QString label;
  QString serial;
  QString manufacturer;
  QString libraryPath;
  bool remote = false;
  bool pinLocked = false;
  int slot = 0;

  bool isEmpty() const
  {
    return label.isEmpty() && serial.isEmpty() && manufacturer.isEmpty() && libraryPath.isEmpty() && !remote &&
           !pinLocked && slot == 0;
  }
};
