#include "mainwindow/PinValidationUtils.h"

bool PinValidationUtils::containsWhitespace(const QString& text)
{
  for (const QChar c : text)
    if (c.isSpace())
      return true;
  return false;
}

bool PinValidationUtils::containsNonAsciiChars(const QString& text)
{
  for (const QChar c : text)
    if (c.unicode() > 0x7F)
      return true;
  return false;
}

bool PinValidationUtils::validatePinField(const QString& text)
{
  return !text.isEmpty() && (containsWhitespace(text) || containsNonAsciiChars(text));
}
