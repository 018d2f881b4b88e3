// User-facing texts of PKCS#11 return codes and of the PKCS#11 client's own
// error codes, in the suite's four languages.
#ifndef SRC_PKCS11_PKCS11ERRORTRANSLATIONS_H
#define SRC_PKCS11_PKCS11ERRORTRANSLATIONS_H

#include <string>

namespace ml {
// The language of user texts.
enum Lang { PL = 0, EN = 1, UA = 2, RU = 3 };
}  // namespace ml

// The text of the module return code `rv`; codes without a row of their own get
// "unknown PKCS#11 error". A language outside the four gives the English text.
std::string getPKCS11LibErrTxt(unsigned long rv, ml::Lang lang);

// The text of a PKCS11Device result code; unlisted codes get "unknown error".
std::string getP11DErrTxt(int code, ml::Lang lang);

#endif
