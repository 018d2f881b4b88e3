#pragma once
// The renewal vocabulary of the recertification program and its dialogs.
#include <QString>

namespace RezedeificationParameters {

// Fixed underlying types: a value outside the names (from a setting or an
// older file) is still a value, which the clients map to their default.

// The card or token with the certificate to renew (0) or the new one (1).
enum CardType : int { OLD_CARD = 0, NEW_CARD = 1 };
// The new certificate starts now (0) or after the end of the old one (1).
enum DateChoice : int { NOW = 0, AFTER_END_PREVIOUS = 1 };
enum Language : int { POLISH = 0, ENGLISH = 1, UKRAINIAN = 2, RUSSIAN = 3 };
enum RezedeificationType : int { SAME_CARD = 0, SAME_TOLVO = 1, NEW_CARD_TYPE = 2, NEW_TOLVO = 3 };

// A consent of the holder: its type, version and whether it was given.
struct Agreement {
  QString type;
  int version = 0;
  bool agreed = false;
};

}  // namespace RezedeificationParameters
