#pragma once
// What identifies one token for the card windows and the token lists: the
// texts of its token and slot records, the module that holds it, three
// flags and its slot index. The empty description (all texts empty, flags
// false, slot 0) names no token: the window then finds one itself.
#include <QMetaType>
#include <QString>

struct TokenDescription {
  QString label;
  QString serialNumber;
  QString model;
  QString manufacturerId;
  // The reader, or the name of a cloud slot.
  QString slotDescription;
  QString libraryPath;
  bool notActivated = false;
  bool agentAuthenticated = false;
  bool cloudToken = false;
  int slotIndex = 0;

  bool isEmpty() const
  {
    return label.isEmpty() && serialNumber.isEmpty() && model.isEmpty() && manufacturerId.isEmpty() &&
           slotDescription.isEmpty() && libraryPath.isEmpty() && !notActivated && !agentAuthenticated &&
           !cloudToken && slotIndex == 0;
  }
};

Q_DECLARE_METATYPE(TokenDescription)
