// File-system images of the card simulator for the module's tests.
#ifndef KARVENP11_CARD_IMAGES_H
#define KARVENP11_CARD_IMAGES_H

#include <fstream>
#include <string>

namespace cardimages {

// The maker's personalised card: EF.DIR with one application in 3F00 5015,
// label "KARVEN" and the maker's profile identifier 1.3.6.1.4.1.32473.9.2.7.1,
// and its TokenInfo (serial number 0102030405060708, manufacturer "NOVARI
// TRELK Sp. z o.o.", flags loginRequired). The DER was written by
// "openssl asn1parse -genconf".
inline const char* makerCard()
{
  return "EF 2F00 612C4F0CA000000063504B43532D313550064B415256454E51043F005015730E060C2B0601040181FD5909020701\n"
         "DF 3F005015 A000000063504B43532D3135\n"
         "EF 3F0050155032 302A020100040801020304050607080C174E4F56415249205452454C4B2053702E207A206F2E6F2E03020640\n";
}

inline bool writeImage(const std::string& path, const char* image)
{
  std::ofstream f(path);
  f << image;
  return static_cast<bool>(f);
}

}  // namespace cardimages

#endif
