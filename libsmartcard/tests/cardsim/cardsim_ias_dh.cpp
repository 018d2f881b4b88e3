// The IAS-ECC card's Diffie-Hellman key agreement for secure messaging, on
// libcrypto: MSE SET (22 41 A6) brings the host's public value under a group
// reference, the card draws its own key pair, computes the shared secret and
// derives the session keys (KDF1 of the hash the environment names, counter 1
// for encryption, 2 for the MAC); GET DATA of the key-agreement template
// (3FFF, 4D 04 A6 02 91 00) answers the card's public value. A host value
// too long for one command arrives in chained MSE SET commands (CLA 10), the
// last one with CLA 00. The session then
// protects commands like the static-key one (two-key triple DES, retail MAC,
// send sequence counter 00..01).
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cardsim_ias.h"

namespace cardsim {

namespace {

using Bytes = IasCard::Bytes;

Bytes status(std::uint16_t s) { return Bytes{static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s)}; }

Bytes object(unsigned char tag, const Bytes& v)
{
  Bytes out{tag};
  if (v.size() > 0xFF) {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(v.size() >> 8));
  } else if (v.size() > 0x7F) {
    out.push_back(0x81);
  }
  out.push_back(static_cast<unsigned char>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

// One TLV of a flat list with a one-byte tag at `i`; false when malformed.
bool nextObject(const Bytes& d, size_t& i, size_t end, unsigned char* tag, size_t* start, size_t* len)
{
  if (i + 2 > end)
    return false;
  *tag = d[i++];
  size_t l = d[i++];
  if (l == 0x81 || l == 0x82) {
    const size_t n = l & 0x0F;
    if (i + n > end)
      return false;
    l = 0;
    for (size_t k = 0; k < n; ++k)
      l = l << 8 | d[i++];
  } else if (l > 0x80) {
    return false;
  }
  if (l > end - i)
    return false;
  *start = i;
  *len = l;
  i += l;
  return true;
}

bool findObject(const Bytes& d, unsigned char want, Bytes* value)
{
  size_t i = 0, s = 0, l = 0;
  unsigned char t = 0;
  while (i < d.size()) {
    if (!nextObject(d, i, d.size(), &t, &s, &l))
      return false;
    if (t == want) {
      value->assign(d.begin() + static_cast<long>(s), d.begin() + static_cast<long>(s + l));
      return true;
    }
  }
  return false;
}

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

Bytes bytes(const BIGNUM* b)
{
  Bytes out(static_cast<size_t>(BN_num_bytes(b)));
  BN_bn2bin(b, out.data());
  return out;
}

// p, g and q of X9.42 domain parameters (SEQUENCE { p, g, q, ... }).
bool domain(const Bytes& der, Bn* p, Bn* g, Bn* q)
{
  size_t i = 0, s = 0, l = 0;
  unsigned char t = 0;
  if (!nextObject(der, i, der.size(), &t, &s, &l) || t != 0x30)
    return false;
  Bytes ints[3];
  size_t j = s;
  for (Bytes& v : ints) {
    size_t vs = 0, vl = 0;
    if (!nextObject(der, j, s + l, &t, &vs, &vl) || t != 0x02 || vl == 0)
      return false;
    v.assign(der.begin() + static_cast<long>(vs), der.begin() + static_cast<long>(vs + vl));
  }
  *p = bn(ints[0]);
  *g = bn(ints[1]);
  *q = bn(ints[2]);
  return *p && *g && *q && !BN_is_zero(p->get()) && !BN_is_zero(q->get());
}

Bytes hashed(const EVP_MD* md, const Bytes& z, unsigned char counter)
{
  Bytes in = z;
  in.insert(in.end(), {0x00, 0x00, 0x00, counter});
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_Digest(in.data(), in.size(), out.data(), &n, md, nullptr);
  out.resize(n);
  OPENSSL_cleanse(in.data(), in.size());
  return out;
}

}  // namespace

void IasCard::SetDhAgreement(const Bytes& x942Params, unsigned char reference, DhFault fault)
{
  m_dhParams = x942Params;
  m_dhRef = reference;
  m_dhFault = fault;
  m_dhCardPublic.clear();
}

bool IasCard::DhCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const Bytes& data,
                        Bytes* answer)
{
  const bool hostKey = ins == 0x22 && p1 == 0x41 && p2 == 0xA6;
  // A chain of MSE SET parts must not be interrupted.
  if (!hostKey)
    m_dhChain.clear();
  if (m_dhParams.empty() || m_selected != SEL_APPLET)
    return false;
  if (hostKey) {
    if (cla & 0x10) {
      if (m_dhChain.size() + data.size() > 1024) {
        m_dhChain.clear();
        *answer = status(0x6700);
        return true;
      }
      m_dhChain.insert(m_dhChain.end(), data.begin(), data.end());
      *answer = status(0x9000);
      return true;
    }
    Bytes whole;
    whole.swap(m_dhChain);
    whole.insert(whole.end(), data.begin(), data.end());
    *answer = DhSetHostKey(whole);
    return true;
  }
  static const Bytes kPublicValueList{0x4D, 0x04, 0xA6, 0x02, 0x91, 0x00};
  if (ins == 0xCB && p1 == 0x3F && p2 == 0xFF && data == kPublicValueList) {
    *answer = DhCardPublicValue();
    return true;
  }
  return false;
}

Bytes IasCard::DhSetHostKey(const Bytes& data)
{
  m_dhCardPublic.clear();
  Bytes alg, ref, hostValue;
  if (!findObject(data, 0x80, &alg) || alg.size() != 1 || !findObject(data, 0x83, &ref) || ref.size() != 1 ||
      !findObject(data, 0x91, &hostValue))
    return status(0x6A80);
  const EVP_MD* md = alg[0] == 0x1B ? EVP_sha1() : alg[0] == 0x9B ? EVP_sha256() : nullptr;
  if (md == nullptr)
    return status(0x6A80);
  if (ref[0] != m_dhRef)
    return status(0x6A88);
  Bn p, g, q;
  if (!domain(m_dhParams, &p, &g, &q))
    return status(0x6F00);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  // The host's value must lie in 1 < Y < p - 1 and in the subgroup of order q.
  Bn y = bn(hostValue), pMinus1(BN_dup(p.get())), check(BN_new());
  BN_sub_word(pMinus1.get(), 1);
  if (!y || BN_cmp(y.get(), BN_value_one()) <= 0 || BN_cmp(y.get(), pMinus1.get()) >= 0 ||
      !BN_mod_exp(check.get(), y.get(), q.get(), p.get(), ctx.get()) || !BN_is_one(check.get()))
    return status(0x6A80);
  // x in [1, q - 1].
  Bn x(BN_new()), cardY(BN_new()), z(BN_new());
  do {
    BN_rand_range(x.get(), q.get());
  } while (BN_is_zero(x.get()));
  BN_mod_exp(cardY.get(), g.get(), x.get(), p.get(), ctx.get());
  BN_mod_exp(z.get(), y.get(), x.get(), p.get(), ctx.get());
  Bytes secret = bytes(z.get());
  // A card that gets the agreement wrong derives keys the host cannot share.
  if (m_dhFault == DhFault::kWrongKeys)
    secret.back() ^= 0x01;
  m_sm = SmSession();
  m_sm.kEnc = hashed(md, secret, 1);
  m_sm.kMac = hashed(md, secret, 2);
  OPENSSL_cleanse(secret.data(), secret.size());
  m_sm.kEnc.resize(16);
  m_sm.kMac.resize(16);
  m_sm.ssc = Bytes{0, 0, 0, 0, 0, 0, 0, 1};
  m_sm.suite = 0;
  m_sm.active = true;
  switch (m_dhFault) {
  case DhFault::kUnitValue: m_dhCardPublic = bytes(pMinus1.get()); break;
  case DhFault::kEmptyValue: m_dhCardPublic = Bytes{0x00}; break;
  default: m_dhCardPublic = bytes(cardY.get()); break;
  }
  ++m_dhAgreements;
  return status(0x9000);
}

Bytes IasCard::DhCardPublicValue()
{
  if (m_dhCardPublic.empty() || !m_sm.active)
    return status(0x6A88);
  Bytes out = object(0xA6, object(0x91, m_dhCardPublic));
  out.insert(out.end(), {0x90, 0x00});
  return out;
}

// "REFERENCE[:OPTION]..." in CARDSIM_IAS_DH: TokenInfo names a group of
// RFC 5114 under REFERENCE instead of the static key, and the card agrees
// keys under it. The group is the 1024-bit one (section 2.1) unless an option
// "2048_224" or "2048_256" names a 2048-bit one; an option "wrongkeys",
// "unitvalue" or "emptyvalue" makes the card misbehave in that way.
void IasCard::DhFromEnvironment()
{
  const char* given = std::getenv("CARDSIM_IAS_DH");
  if (given == nullptr)
    return;
  const std::string text(given);
  char* end = nullptr;
  const unsigned long ref = std::strtoul(text.c_str(), &end, 0);
  if (end == text.c_str() || ref > 0x7F || (*end != '\0' && *end != ':')) {
    std::fprintf(stderr, "cardsim: CARDSIM_IAS_DH not used\n");
    return;
  }
  DhFault f = DhFault::kNone;
  const Bytes* group = &Rfc5114Group1();
  for (size_t at = text.find(':'); at != std::string::npos;) {
    const size_t next = text.find(':', at + 1);
    const std::string option = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (option == "wrongkeys")
      f = DhFault::kWrongKeys;
    else if (option == "unitvalue")
      f = DhFault::kUnitValue;
    else if (option == "emptyvalue")
      f = DhFault::kEmptyValue;
    else if (option == "2048_224")
      group = &Rfc5114Group2048_224();
    else if (option == "2048_256")
      group = &Rfc5114Group2048_256();
    else
      std::fprintf(stderr, "cardsim: CARDSIM_IAS_DH option %s not known\n", option.c_str());
    at = next;
  }
  if (group->empty()) {
    std::fprintf(stderr, "cardsim: CARDSIM_IAS_DH group not available\n");
    return;
  }
  SetDhParameters(*group, static_cast<unsigned char>(ref), false);
  SetDhAgreement(*group, static_cast<unsigned char>(ref), f);
}

namespace {

Bytes derInteger(const BIGNUM* b)
{
  Bytes v = bytes(b);
  if (v.empty() || (v[0] & 0x80) != 0)
    v.insert(v.begin(), 0x00);
  return object(0x02, v);
}

// X9.42 domain parameters (SEQUENCE { p, g, q }) of a group libcrypto knows
// by name; empty when it does not.
Bytes namedGroup(const char* name)
{
  Bytes out;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DHX", nullptr),
                                                                  EVP_PKEY_CTX_free);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(name), 0),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEY_PARAMETERS, params) <= 0)
    return out;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
  BIGNUM *p = nullptr, *g = nullptr, *q = nullptr;
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_FFC_P, &p) > 0 &&
      EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_FFC_G, &g) > 0 &&
      EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_FFC_Q, &q) > 0) {
    Bytes seq = derInteger(p);
    const Bytes gi = derInteger(g), qi = derInteger(q);
    seq.insert(seq.end(), gi.begin(), gi.end());
    seq.insert(seq.end(), qi.begin(), qi.end());
    out = object(0x30, seq);
  }
  BN_free(p);
  BN_free(g);
  BN_free(q);
  return out;
}

}  // namespace

const Bytes& IasCard::Rfc5114Group2048_224()
{
  static const Bytes group = namedGroup("dh_2048_224");
  return group;
}

const Bytes& IasCard::Rfc5114Group2048_256()
{
  static const Bytes group = namedGroup("dh_2048_256");
  return group;
}

const Bytes& IasCard::Rfc5114Group1()
{
  static const Bytes group = [] {
    static const char hex[] =
        "3082011F"
        "028181"
        "00B10B8F96A080E01DDE92DE5EAE5D54EC52C99FBCFB06A3C69A6A9DCA52D23B616073E28675A23D189838EF1E2EE652C013ECB4AEA9"
        "06112324975C3CD49B83BFACCBDD7D90C4BD7098488E9C219A73724EFFD6FAE5644738FAA31A4FF55BCCC0A151AF5F0DC8B4BD45BF37"
        "DF365C1A65E68CFDA76D4DA708DF1FB2BC2E4A4371"
        "028181"
        "00A4D1CBD5C3FD34126765A442EFB99905F8104DD258AC507FD6406CFF14266D31266FEA1E5C41564B777E690F5504F213160217B4B0"
        "1B886A5E91547F9E2749F4D7FBD7D3B9A92EE1909D0D2263F80A76A6A24C087A091F531DBF0A0169B6A28AD662A4D18E73AFA32D779D"
        "5918D08BC8858F4DCEF97C2A24855E6EEB22B3B2E5"
        "0215"
        "00F518AA8781A8DF278ABA4E7D64B7CB9D49462353";
    Bytes out;
    for (size_t i = 0; i + 1 < sizeof hex - 1; i += 2)
      out.push_back(static_cast<unsigned char>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return out;
  }();
  return group;
}

}  // namespace cardsim
