// The personalisation agent's key from the Base64 text given as its PIN: a
// unit of its own, with nothing of the card layer, so that the constant-time
// check can run it alone.
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"

#include "Base64.h"
#include "StrUtils.h"

namespace {

// The largest agent key the card layer takes.
constexpr std::size_t kMaxAgentKey = 48;

}  // namespace

// Decodes the agent key: white space skipped, groups of four decoded, a short
// tail padded. The output buffer is sized from the text; a key longer than
// the card layer takes is refused.
CK_RV CPkcs15Token::DecodeAgentKey(const char* text, std::size_t length, unsigned char* out, std::size_t outSize,
                                   std::size_t* outLength)
{
  *outLength = 0;
  if (!text || length == 0) {
    if (out) ZeroizeMemory(out, outSize);
    return CKR_PIN_INVALID;
  }
  // Each group stands alone; a short tail is completed with '='. The text is
  // a key: no branch or table lookup on its characters.
  Base64TextRules rules;
  rules.skipped = "\x08\x09\x0A\x0B\x0D ";
  rules.paddedInside = true;
  rules.completeTail = true;
  rules.tailPadded = true;
  const long decoded = base64_decode_text(text, length, rules, out, outSize);
  CK_RV rv = decoded == -2 ? CKR_PIN_LEN_RANGE : decoded < 0 ? CKR_PIN_INVALID : CKR_OK;
  const std::size_t n = decoded > 0 ? static_cast<std::size_t>(decoded) : 0;
  if (rv == CKR_OK && n == 0) rv = CKR_PIN_INVALID;
  if (rv == CKR_OK && n > kMaxAgentKey) rv = CKR_PIN_LEN_RANGE;
  if (rv != CKR_OK) {
    ZeroizeMemory(out, outSize);
    return rv;
  }
  *outLength = n;
  return CKR_OK;
}
