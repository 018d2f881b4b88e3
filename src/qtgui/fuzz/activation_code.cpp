// The activation code of a new card in both modes: the first octet picks the
// mode (odd: the renewal's), the rest is the code's text. Whatever the text,
// the parse ends with a verdict; a refusal of a text that begins with ";"
// says why, an accepted code's lists fit its form, and a second parse of the
// same text answers the same.
#include <QString>

#include <cstddef>
#include <cstdint>

#include "activation/ActivationCode.h"
#include "tools/fuzz/fuzz_check.h"

namespace {

// The key the seed corpus was encrypted under.
const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 16))
    return 0;
  const bool renewal = (data[0] & 1) != 0;
  const QString code = QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  ActivationCodeContent content;
  QString message;
  const bool accepted = parseActivationCode(code, renewal, kKeyHex, content, message);
  if (!code.startsWith(QLatin1Char(';'))) {
    FUZZ_CHECK(!accepted && message.isEmpty());
    return 0;
  }
  FUZZ_CHECK(accepted == message.isEmpty());
  // Every name follows its certificate; at most one certificate goes without.
  FUZZ_CHECK(content.tokenNames.size() <= static_cast<int>(content.userCertificates.size()));
  FUZZ_CHECK(static_cast<int>(content.userCertificates.size()) <= content.tokenNames.size() + 1);
  if (accepted) {
    FUZZ_CHECK(content.twoPins == (content.tokenNames.size() > 1));
    FUZZ_CHECK(content.secretsRead == 0 || content.secretsRead == 3);
    FUZZ_CHECK(content.hasTransportCode || content.secretsRead == 3);
    const bool versioned = code.startsWith(QLatin1String(";V1;")) || code.startsWith(QLatin1String(";V2;"));
    if (renewal && versioned)
      FUZZ_CHECK(content.userCertificates.empty());
  }
  ActivationCodeContent again;
  QString secondMessage;
  FUZZ_CHECK(parseActivationCode(code, renewal, kKeyHex, again, secondMessage) == accepted);
  FUZZ_CHECK(secondMessage == message && again.tokenNames == content.tokenNames);
  FUZZ_CHECK(again.userCertificates.size() == content.userCertificates.size());
  return 0;
}
