#pragma once
// The renewal's vocabulary, shared by the recertification program's engine,
// its service client and its dialogs.
#include <QString>

struct RezedeificationParameters {
  // Fixed underlying types: a value outside the names (from a setting or an
  // older file) is still a value, which the clients map to their default.

  // The carrier a step works on: the one with the certificate to renew (0)
  // or the new one (1).
  enum CardType : int { OLD_CARD = 0, NEW_CARD = 1 };
  // When the renewed certificate starts; logged by these names.
  enum DateChoice : int { NOW = 0, AFTER_END_PREVIOUS = 1 };
  enum Language : int { POLISH = 0, ENGLISH = 1, UKRAINIAN = 2, RUSSIAN = 3 };
  enum RezedeificationType : int { SAME_CARD = 0, SAME_TOLVO = 1, NEW_CARD_TYPE = 2, NEW_TOLVO = 3 };
  // One consent: its type, its version and whether the holder agreed.
  struct Agreement {
    QString type;
    int version = 0;
    bool agreed = false;
  };
};
