#pragma once
// The checks PIN fields apply to their text before it is used.
#include <QString>

class PinValidationUtils {
public:
  // Any UTF-16 unit that Qt counts as white space (QChar::isSpace).
  static bool containsWhitespace(const QString& text);
  // Any UTF-16 unit above 0x7F.
  static bool containsNonAsciiChars(const QString& text);
  // True when the field must be refused: not empty, and holding white space
  // or a non-ASCII character.
  static bool validatePinField(const QString& text);
};
