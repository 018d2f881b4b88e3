// Templates, mechanisms and records built from the input through the dump
// writers. Every value sits in a buffer of exactly its length, so that a read
// past it shows; nested templates are built from the input too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "p11dump.h"
#include "p11names.h"

namespace {

// Hands out the input front to back and gives zeros once it runs out, so an input of any length,
// even none, drives a whole run.
class Reader {
public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  CK_ULONG ulong()
  {
    // The first byte read ends up highest: with only the byte 0x01 left, the result is 0x01
    // followed by seven zero bytes.
    CK_ULONG v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }
  std::vector<uint8_t> bytes(size_t n)
  {
    if (n > m_size - m_at) n = m_size - m_at;
    std::vector<uint8_t> out(m_data + m_at, m_data + m_at + n);
    m_at += n;
    return out;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Owns every buffer the built templates point into.
struct Arena {
  // When the vector grows it moves the owners, not the buffers, so pointers handed out earlier
  // stay valid.
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  void* copy(const std::vector<uint8_t>& v)
  {
    // An empty value still gets one byte, so its pointer differs from the null pointers that build
    // sets.
    blocks.emplace_back(new uint8_t[v.size() ? v.size() : 1]);
    if (!v.empty()) std::memcpy(blocks.back().get(), v.data(), v.size());
    return blocks.back().get();
  }
  CK_ATTRIBUTE* entries(size_t n)
  {
    blocks.emplace_back(new uint8_t[(n ? n : 1) * sizeof(CK_ATTRIBUTE)]);
    return reinterpret_cast<CK_ATTRIBUTE*>(blocks.back().get());
  }
};

CK_ATTRIBUTE_TYPE pickType(Reader& in)
{
  // 0 to 199 picks a type from the table, 200 to 219 a template type (201 wrap, 200 unwrap), and
  // 220 and up takes the next eight bytes as the type, known or not.
  const uint8_t sel = in.byte();
  if (sel < 200) return pkcs11AttributeDescriptions[sel % pkcs11AttributeDescriptionCount].value;
  if (sel < 220) return sel & 1 ? CKA_WRAP_TEMPLATE : CKA_UNWRAP_TEMPLATE;
  return in.ulong();
}

void build(Reader& in, Arena& arena, CK_ATTRIBUTE* t, size_t n, int depth)
{
  // The recursion is bounded twice: entries at depth 10 get only empty nested templates, and spent
  // input reads form as 0, which gives a count of 0.
  for (size_t i = 0; i < n; ++i) {
    CK_ATTRIBUTE& a = t[i];
    a.type = pickType(in);
    const uint8_t form = in.byte();
    // The first three forms set pointer and length at odds: unavailable length with a null
    // pointer, the same with a one-byte buffer, and a null pointer with a length of 0 to 255.
    if (form == 0xFF) {
      a.pValue = nullptr;
      a.ulValueLen = ~0UL;
    } else if (form == 0xFE) {
      a.pValue = arena.copy({});
      a.ulValueLen = ~0UL;
    } else if (form == 0xFD) {
      a.pValue = nullptr;
      a.ulValueLen = in.byte();
    } else if (a.type == CKA_WRAP_TEMPLATE || a.type == CKA_UNWRAP_TEMPLATE) {
      // A template's value is entries that point to memory: they are always
      // built, never taken as raw bytes.
      const size_t count = depth < 10 ? form & 3 : 0;
      CK_ATTRIBUTE* nested = arena.entries(count);
      build(in, arena, nested, count, depth + 1);
      a.pValue = nested;
      a.ulValueLen = count * sizeof(CK_ATTRIBUTE);
    } else {
      const std::vector<uint8_t> value = in.bytes(form & 0x3F);
      a.pValue = arena.copy(value);
      a.ulValueLen = value.size();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Reader in(data, size);
  Arena arena;
  const size_t n = in.byte() % 9;
  CK_ATTRIBUTE* t = arena.entries(n);
  build(in, arena, t, n, 0);
  std::vector<char> out(1 << 16);
  for (bool values : {true, false}) {
    // The call with a null buffer asks for the size; the writing call is skipped when that is
    // zero, negative or more than the 64 KiB of out.
    const int need = GetPkcs11TemplateDumpString(t, n, nullptr, 0, values, ", ");
    if (need > 0 && static_cast<size_t>(need) <= out.size()) GetPkcs11TemplateDumpString(t, n, out.data(), need, values, nullptr);
  }
  for (size_t i = 0; i < n; ++i) GetPkcs11AttributeValueString(&t[i], out.data(), static_cast<int>(out.size()));

  // A mechanism with its parameter bytes; the records from the remaining input.
  CK_MECHANISM m;
  m.mechanism = in.byte() & 1 ? CKM_ECDH1_DERIVE : pkcs11MechanismDescriptions[in.byte() % pkcs11MechanismDescriptionCount].value;
  const std::vector<uint8_t> params = in.bytes(in.byte() % 64);
  m.pParameter = arena.copy(params);
  m.ulParameterLen = params.size();
  // The PBE parameter structure of PKCS#11 holds pointers, and input bytes are no addresses to
  // follow, so these mechanisms are given a length of 0.
  if (m.mechanism >= CKM_PBE_MD2_DES_CBC && m.mechanism <= CKM_PBE_SHA1_RC2_40_CBC) m.ulParameterLen = 0;
  GetPkcs11MechanismDumpString(&m, out.data(), static_cast<int>(out.size()), ", ", 1);

  CK_TOKEN_INFO token;
  CK_SLOT_INFO slot;
  CK_KARVEN_PIN_INFO pin;
  CK_SESSION_INFO session;
  CK_MECHANISM_INFO mechInfo;
  std::vector<uint8_t> raw = in.bytes(sizeof token);
  // Short input is filled up with zeros, so the copies below have the full size of token to read
  // from.
  raw.resize(sizeof token);
  std::memcpy(&token, raw.data(), sizeof token);
  std::memcpy(&slot, raw.data(), sizeof slot);
  std::memcpy(&pin, raw.data(), sizeof pin < raw.size() ? sizeof pin : raw.size());
  std::memcpy(&session, raw.data(), sizeof session);
  std::memcpy(&mechInfo, raw.data(), sizeof mechInfo);
  // With only 0 to 255 bytes of room, the token and session writers also meet texts that do not
  // fit.
  const int cut = static_cast<int>(in.byte());
  GetPkcs11TokenInfoDumpString(&token, out.data(), cut, "|");
  GetPkcs11SlotInfoDumpString(&slot, out.data(), static_cast<int>(out.size()), nullptr);
  GetPkcs11KarvenPinInfoDumpString(&pin, out.data(), static_cast<int>(out.size()), nullptr);
  GetPkcs11SessionInfoDumpString(&session, out.data(), cut, nullptr);
  GetPkcs11MechanismInfoDumpString(m.mechanism, &mechInfo, out.data(), static_cast<int>(out.size()), nullptr, true);
  return 0;
}
