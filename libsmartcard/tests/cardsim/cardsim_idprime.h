// An IDPrime-like card for the tests of the card kind recognition: it answers
// SELECT of its application, GET DATA 9F7F (card production life-cycle data),
// GET DATA 7F30 (application name and version), 00 A6 00 00 (the application
// identifier) and 00 CA 01 03 (card identification data). Each variant holds
// other values, so that the tests see both kinds and the cases that must not
// be recognised. Its card manager answers as a GlobalPlatform card's does
// (selection and card recognition data), as the card library's recognition
// wants. Everything else is refused.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_IDPRIME_H
#define LIBSMARTCARD_TESTS_CARDSIM_IDPRIME_H

#include <string>
#include <vector>

namespace cardsim {

class IdPrimeCard {
public:
  using Bytes = std::vector<unsigned char>;
  // Variants:
  //   a          kind A: life cycle 40907897129170900400, card B0855956010240907897
  //   b          kind B: life cycle 42501611198180020401, card B0855B58010042501611
  //   b2         kind B: life cycle 42501611198182710401, card B0855B58010042501611
  //   mismatch   life cycle of kind B, card identifier of kind A
  //   noversion  kind A, but the application version is 4.4.1.A
  //   nolifecycle kind A's card identifier, an unknown life-cycle identifier
  // False for an unknown variant.
  bool SetVariant(const std::string& variant);
  const Bytes& Atr() const { return m_atr; }
  void Reset() { m_selected = false; }
  Bytes Process(const Bytes& apdu);

private:
  Bytes m_atr = {0x3B, 0x87, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x31, 0xE0, 0x73, 0x80, 0x21, 0x40, 0x00};
  Bytes m_lifeCycle;  // the first ten bytes of the life-cycle data
  Bytes m_cardId;     // ten bytes inside the identification data
  std::string m_version = "4.4.2.A";
  bool m_selected = false;
};

// Serves the variant on cardsim's line protocol; 2 for an unknown variant.
int RunIdPrime(const std::string& variant);

}  // namespace cardsim

#endif
