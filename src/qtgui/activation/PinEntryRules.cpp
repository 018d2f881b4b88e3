#include "activation/PinEntryRules.h"

bool pinPairIsRight(const QString& entry, const QString& confirmation, int minLength, int maxLength)
{
  auto within = [&](const QString& s) { return !s.isEmpty() && s.size() >= minLength && s.size() <= maxLength; };
  if (!within(entry) || !within(confirmation) || entry.size() != confirmation.size())
    return false;
  // Over the whole length, so that the time tells nothing of where they part.
  ushort diff = 0;
  for (int i = 0; i < entry.size(); ++i)
    diff = static_cast<ushort>(diff | (entry[i].unicode() ^ confirmation[i].unicode()));
  return diff == 0;
}

int minLengthWithSetting(int minLength, int maxLength, long setting)
{
  return setting > 0 && setting <= maxLength ? static_cast<int>(setting) : minLength;
}
