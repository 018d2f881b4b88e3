#pragma once
// The checks of a new PIN or PUK typed twice, shared by the card activation
// window and the renewal's new card PIN dialog: the pair rule and the
// minimum lengths that the settings may impose within the token's limits.
#include <QString>

// The PUK limits a card of the suite's module takes.
constexpr int kActivationPukMinLength = 8;
constexpr int kActivationPukMaxLength = 64;

// An entry and its confirmation are right when both lengths (UTF-16 units)
// lie within [minLength, maxLength], neither is empty and both are equal,
// case and blanks counted. The comparison does not stop at the first
// differing character.
bool pinPairIsRight(const QString& entry, const QString& confirmation, int minLength, int maxLength);

// The minimum after a setting: a setting above 0 and not above `maxLength`
// replaces `minLength` (also below it); any other leaves it.
int minLengthWithSetting(int minLength, int maxLength, long setting);
