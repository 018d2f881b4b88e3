#include "cardsim_ias.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>

#include "cardsim_switches.h"

namespace cardsim {

std::string toHex(const std::vector<unsigned char>& b);
bool fromHex(const std::string& s, std::vector<unsigned char>* out);

namespace {

using Bytes = IasCard::Bytes;

Bytes sw(std::uint16_t s) { return Bytes{static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s)}; }

Bytes withSw(Bytes data, std::uint16_t s)
{
  data.push_back(static_cast<unsigned char>(s >> 8));
  data.push_back(static_cast<unsigned char>(s));
  return data;
}

Bytes tlv(unsigned int tag, const Bytes& v)
{
  Bytes out;
  if (tag > 0xFFFF)
    out.push_back(static_cast<unsigned char>(tag >> 16));
  if (tag > 0xFF)
    out.push_back(static_cast<unsigned char>(tag >> 8));
  out.push_back(static_cast<unsigned char>(tag));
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

// Finds a top-level primitive object of a simple BER-TLV list (one- or two-byte
// tags, short or 81/82 lengths). False when missing or malformed.
bool findTlv(const Bytes& d, size_t from, size_t to, unsigned int want, Bytes* value)
{
  size_t i = from;
  while (i < to) {
    unsigned int tag = d[i++];
    if ((tag & 0x1F) == 0x1F) {
      if (i >= to)
        return false;
      tag = (tag << 8) | d[i++];
    }
    if (i >= to)
      return false;
    size_t len = d[i++];
    if (len == 0x81 || len == 0x82) {
      size_t n = len & 0x0F;
      len = 0;
      for (size_t k = 0; k < n; ++k) {
        if (i >= to)
          return false;
        len = (len << 8) | d[i++];
      }
    } else if (len > 0x80) {
      return false;
    }
    if (len > to - i)
      return false;
    if (tag == want) {
      value->assign(d.begin() + static_cast<long>(i), d.begin() + static_cast<long>(i + len));
      return true;
    }
    i += len;
  }
  return false;
}

// Fixed test keys, so that every simulator process (and the test reading the
// card through pcscd) knows the same public keys.
const char kRsa2048Pem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvAIBADANBgkqhkiG9w0BAQEFAASCBKYwggSiAgEAAoIBAQDh6vuY4FZgzu4l\n"
    "3i57JQyD75fbtsz9jQCWhIaZ27nwAh9ZLg5F93EGQw9lSf+nxmJcxodega/9hYGv\n"
    "zivsTBUsaal/olNKg3y+Onue+k1YlYjXWp0nmEx+xBZl6x94xqwn5hSu83wJm4xS\n"
    "9H/njR8ogrFal+ttQsDSVSTaX1/KikCnWXtBuLveN2jOs7xgpRwuIk6bb/2Z3xWF\n"
    "HiRsqV++OFbAkNG51tuT6MbCMr7456wgns0fmkOSIL/wwNBJjkIuqUv3Om2hTVKH\n"
    "vdKZF1w3JtTMMhzTH+Lx/NwVKUQfNxtpZ6gg0PV7zBydCtHCh2RcfFl+4W9j4zjE\n"
    "M5CWgNkJAgMBAAECggEAJFjaAc6WFx0z04PblpRvXwq9M+xFLsXwwkawITDoyWSO\n"
    "BpsSUM9ur8M6RuGQ8D1KtgJ65QmYdwFzzAUvq+TRw0N8sbw8ClD9UN235ev/ZbEp\n"
    "QvyhLC2koQCLWfpqJdRQ/lpWGY+y9RjBitcrfOWHjcz5G8o1Zm7G9xAbzcZqcvtd\n"
    "wxNv/ZszT/K8JDd7sCiTXo6WXyb5wZwUPZw4j3x0kW8Q3pKyaZD/uqCj7T4EiqQm\n"
    "wCf+FWUK4V6xpAkSEAjNQ5LyCZGLGe1021h3U4BzJaou6ZuULWZtNviiznJAFfRQ\n"
    "fdrKr+bpSlkoVAiCeVCtsVXBUgc+Iv9jvQexnLTHwQKBgQD/5OGGS8khRyL9kLpH\n"
    "ipIplAIYjCXqfFE0bbcaEwQyFDeAEYVCv/a/XpU7UVZ97AXxx3gWWGnhrvySVJb5\n"
    "2YC/5pGIEuLbNImgrxDpxDsir9WhhP1SzvN01442GAMErRXbZu65xbv7qez3AW07\n"
    "KMCqPdYMlf0ZbX/EtobaFvMuVwKBgQDiAuzPpHl8y8O2b5w5/fuN0Noq2VtW44fp\n"
    "A5RXXvZFBftYGcl+wEynxjc4v6wKdGQ4G2pZm/5Dbl5gC2S8k+qcyQ8VKpFXGWy1\n"
    "IP7PrdMg6BxB8qdw1tqYHvOnwl45B/ixY7QowTXFvA7dCF24vdPDyFN+Dl2ImmG8\n"
    "ZTDTI1TXnwKBgBBGNjGcUEZVh9wogDBcl78dMqTtBNxM271B3QtDeljVAFKcyqTc\n"
    "II07LrJ/EckgYaBm1zRUmydHQbjsuE1bj9ykhUzqJpNaXAZkG+dCG6CxHh0PoCzM\n"
    "DJ+5tcmq7UY229UATt5xvOrce72Z0aCZjudE14AladtcI2wXT6w/GWgxAoGAWA2l\n"
    "r3w37LwCYwh2yE1AfU76QKlwIZkB8XF4kNWpgtjCxN8/FofbFZ5vE0fxwhz4krdz\n"
    "prfUxvawBCFMPQAv7qeSnb944oNATA0v2T+yuuZTZAoi3B6JCa09ZoWeaf/GD251\n"
    "2U71ITWUYN8KjJhAcc2RYdI89KSZIWoXLJteSacCgYBRlfK4qaJdBwydYEs/XO4/\n"
    "AAr7pLQXOLlJwiHTuiRLkcWGYKSy64KQmwiiZU+eh02YEItrc55Rpx/UyYlTq8E0\n"
    "7ZYoF20cl3amYYkzAgR/dbybj1S/+p7NIKc1cOoiPP+4bZAgE/pp8SB3IdTz3x4d\n"
    "VynrZp1IivLNrXry5hDYJQ==\n"
    "-----END PRIVATE KEY-----\n";
const char kRsa1024Pem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdwIBADANBgkqhkiG9w0BAQEFAASCAmEwggJdAgEAAoGBALtD8wQFHHDEI+ZZ\n"
    "L8CvVFiEgHgSP34g+6kSLz+hZfGg1viYVlXvS3XfhO3YagzfaihkiRj9LMEtWjRd\n"
    "ruFXXNQ+1IAJZHcwb9wcmt41DNulhdA5jyZSBz7WVYSww9aX46EV6+fbDaHDeAS3\n"
    "dSr3kl7+kJNeBOCEBkbcH/SsxuBdAgMBAAECgYBYztiox2O9dscvrowe7QcrE2t5\n"
    "he3meu3eOGl/26Lk/En2iwgmqN04gVAhG8jvYeSOU19RIn/e/QsSWntdEnlKvtkb\n"
    "okhfxHz7I1JLYQ0r8xTZGgzy/ss5+kU8Xn+uPA1KlAP0D0UaqTReZCaFZ8JGe7kf\n"
    "EXrZFxxDVtb/iROrYQJBAOInZTELaCwlXfdd3zmvYB1Tpb1EMM59mS3dYcr6DMRL\n"
    "Z0DGu7PqJhQZ9x2Gg4qN1jyp6yVrJuH05NqNCs/MiSsCQQDT+rVGGFVaHMPb/BnF\n"
    "/HHX6/Qykq0yXs8xNO9nPM0XLF4yEYkJm7mCCj0bX9kO/SsjS9kX5qsvoYotHGH8\n"
    "+eiXAkEAnwP2SersX4YSsTlHGSdwHI7RTehhrP9xMmekOHVjfq5KNqjGGHY+Ogob\n"
    "0J3hZg3fIp6TYacbGuv38pgTjxMRKwJBAK6XfZpgDFyN+JtFhozVIYbv5k+JE3G7\n"
    "OPeUW+Ix59HAT0z5uF7bje0XNcFILmT0DAWkQQg4iqJOcJo7GFHeG70CQD4YdFKh\n"
    "5UvDzFrjI8PT3migwVFOAUfPFajeBsHn4CRMcsSw8OItmINKIMJtMAxt/HFgwQUm\n"
    "h5SHaSygRXd9YQQ=\n"
    "-----END PRIVATE KEY-----\n";
const char kEcPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgSCYj24WeswgQGS8y\n"
    "UE6tMjMK7YP9h5ZT6B9HRAtXf9qhRANCAAS2M268RP8Ubhc4onGaoyFaxZwxWLk/\n"
    "ZdBIV/zwRskE2LoOUO5QNEpSwZ/0E6dNX99IF4f2+Z5qpNFF/yPpyr6J\n"
    "-----END PRIVATE KEY-----\n";

// Reads one BER-TLV object at d[i..to): tag (up to three bytes), value range.
bool readTlv(const Bytes& d, size_t& i, size_t to, unsigned int* tag, size_t* vstart, size_t* vlen)
{
  if (i >= to)
    return false;
  unsigned int t = d[i++];
  if ((t & 0x1F) == 0x1F) {
    do {
      if (i >= to)
        return false;
      t = (t << 8) | d[i];
    } while ((d[i++] & 0x80) != 0 && t < 0x1000000);
  }
  if (i >= to)
    return false;
  size_t len = d[i++];
  if (len > 0x80) {
    size_t n = len & 0x7F;
    if (n > 3)
      return false;
    len = 0;
    for (size_t k = 0; k < n; ++k) {
      if (i >= to)
        return false;
      len = (len << 8) | d[i++];
    }
  } else if (len == 0x80) {
    return false;
  }
  if (len > to - i)
    return false;
  *tag = t;
  *vstart = i;
  *vlen = len;
  i += len;
  return true;
}

EVP_PKEY* loadKey(const char* pem)
{
  BIO* bio = BIO_new_mem_buf(pem, -1);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

// ---- Static-key secure messaging, card side ----

Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes guardPad(Bytes d, size_t b)
{
  d.push_back(0x80);
  while (d.size() % b != 0)
    d.push_back(0x00);
  return d;
}

// One cipher pass without padding; an empty IV is all zeros.
Bytes evpCrypt(const char* name, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in)
{
  const EVP_CIPHER* c = EVP_get_cipherbyname(name);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 32);
  const Bytes zero(16, 0);
  int n = 0, m = 0;
  const bool ok = c != nullptr && ctx != nullptr &&
                  EVP_CipherInit_ex(ctx, c, nullptr, key.data(), iv.empty() ? zero.data() : iv.data(),
                                    encrypt ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx, out.data() + n, &m) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok)
    return {};
  out.resize(static_cast<size_t>(n + m));
  return out;
}

// ISO/IEC 9797-1 MAC algorithm 3 with DES over data already padded: single
// DES in CBC with the first key half, two-key triple DES on the last block.
Bytes retailMac(const Bytes& key, const Bytes& padded)
{
  const Bytes k1k1 = cat({Bytes(key.begin(), key.begin() + 8), Bytes(key.begin(), key.begin() + 8)});
  Bytes h(8, 0);
  if (padded.size() > 8) {
    const Bytes chain = evpCrypt("DES-EDE-CBC", true, k1k1, {}, Bytes(padded.begin(), padded.end() - 8));
    if (chain.size() < 8)
      return {};
    h.assign(chain.end() - 8, chain.end());
  }
  for (size_t i = 0; i < 8; ++i)
    h[i] ^= padded[padded.size() - 8 + i];
  return evpCrypt("DES-EDE-ECB", true, key, {}, h);
}

Bytes cmac(const Bytes& key, const Bytes& msg)
{
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
  char cipher[16];
  std::snprintf(cipher, sizeof cipher, "AES-%zu-CBC", key.size() * 8);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", cipher, 0), OSSL_PARAM_construct_end()};
  Bytes out(16);
  size_t n = 0;
  const bool ok = ctx != nullptr && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                  EVP_MAC_update(ctx, msg.data(), msg.size()) == 1 && EVP_MAC_final(ctx, out.data(), &n, out.size()) == 1;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  if (!ok)
    return {};
  out.resize(n);
  return out;
}

Bytes digest(const char* name, const Bytes& in)
{
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_Digest(in.data(), in.size(), out.data(), &n, EVP_get_digestbyname(name), nullptr) != 1)
    return {};
  out.resize(n);
  return out;
}

struct SmSuite {
  const char* name;    // as the key-set file names the cipher
  size_t keyBytes;     // static and session keys
  size_t block;
  const char* cbc;
  const char* ecb;     // the counter's IV for AES
};
const SmSuite kSuites[] = {
    {"3DES_112", 16, 8, "DES-EDE-CBC", nullptr},
    {"AES", 16, 16, "AES-128-CBC", "AES-128-ECB"},
    {"AES256", 32, 16, "AES-256-CBC", "AES-256-ECB"},
};

// The algorithm references of MSE SET AT this card accepts: suite and the
// hash of the session-key derivation.
bool smAlgorithm(unsigned long ref, int* suite, const char** hash)
{
  switch (ref) {
  case 0x0C: *suite = 0; *hash = "SHA1"; return true;
  case 0x8C: *suite = 0; *hash = "SHA256"; return true;
  case 0xFF401049: *suite = 1; *hash = "SHA1"; return true;
  case 0xFF40104C: *suite = 1; *hash = "SHA256"; return true;
  case 0xFF40108C: *suite = 2; *hash = "SHA256"; return true;
  default: return false;
  }
}

void increment(Bytes& c)
{
  for (size_t i = c.size(); i-- > 0;)
    if (++c[i] != 0)
      break;
}

// The TLV objects of a protected command field; false when malformed.
bool splitObjects(const Bytes& f, std::vector<std::pair<unsigned int, std::pair<size_t, size_t>>>* out)
{
  size_t i = 0;
  while (i < f.size()) {
    const size_t start = i;
    const unsigned int tag = f[i++];
    if (i >= f.size())
      return false;
    size_t len = f[i++];
    if (len == 0x81) {
      if (i >= f.size())
        return false;
      len = f[i++];
    } else if (len == 0x82) {
      if (i + 1 >= f.size())
        return false;
      len = static_cast<size_t>(f[i] << 8 | f[i + 1]);
      i += 2;
    } else if (len > 0x80) {
      return false;
    }
    if (len > f.size() - i)
      return false;
    out->push_back({tag, {start, i + len - start}});
    i += len;
  }
  return true;
}

}  // namespace

const std::string& IasCard::UserPin()
{
  static const std::string p = "1234";
  return p;
}
const std::string& IasCard::PukValue()
{
  static const std::string p = "12345678";
  return p;
}
const Bytes& IasCard::AppletAid()
{
  static const Bytes a{0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00, 0x07, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x01, 0x00};
  return a;
}
const Bytes& IasCard::CardManagerAid()
{
  static const Bytes a{0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};
  return a;
}
const Bytes& IasCard::Cplc()
{
  static const Bytes c = [] {
    Bytes b(42);
    for (size_t i = 0; i < b.size(); ++i)
      b[i] = static_cast<unsigned char>(0x40 + i);
    return b;
  }();
  return c;
}

Bytes IasCard::ModelAtr(int model)
{
  static const Bytes rows[3] = {
      {0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x04, 0x00,
       0x07, 0x90, 0x00, 0x84},
      {0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x05, 0x00,
       0x07, 0x90, 0x00, 0x85},
      {0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xC0, 0x64, 0x1F, 0x18, 0x01, 0x00,
       0x07, 0x90, 0x00, 0x5F},
  };
  return rows[model < 0 || model > 2 ? 0 : model];  // models 3 and 4 are model 0's card
}

EVP_PKEY* IasCard::Key(unsigned char reference)
{
  static EVP_PKEY* rsa2048 = loadKey(kRsa2048Pem);
  static EVP_PKEY* rsa1024 = loadKey(kRsa1024Pem);
  static EVP_PKEY* ec = loadKey(kEcPem);
  switch (reference) {
  case kRsa2048: return rsa2048;
  case kRsa1024: return rsa1024;
  case kEcP256: return ec;
  default: return nullptr;
  }
}

Bytes IasCard::PublicKeyDer(unsigned char reference)
{
  EVP_PKEY* k = Key(reference);
  if (k == nullptr)
    return {};
  int n = i2d_PUBKEY(k, nullptr);
  Bytes out(static_cast<size_t>(n > 0 ? n : 0));
  unsigned char* p = out.data();
  i2d_PUBKEY(k, &p);
  return out;
}

IasCard::IasCard(int model) : m_atr(ModelAtr(model)), m_model(model)
{
  File mf;
  mf.fid = 0x3F00;
  mf.df = true;
  mf.type = 0x38;
  m_files[kMfKey] = mf;
  m_pins[kUserPin] = Pin{UserPin(), 3, 3, false};
  m_pins[kPuk] = Pin{PukValue(), 5, 5, false};
  if (model == kModelPersonalised || model == kModelNotActivated)
    Personalise();
  if (model == kModelNotActivated)
    m_personalized = false;
  if (model == kModelBlankWithRules) {
    // No PIN until the card is personalised.
    m_pins.clear();
    m_installed = false;
    m_mf = false;
    m_personalized = false;
    m_enforceRules = true;
  }
}

IasCard::FileKey IasCard::DirByFid(unsigned int fid) const
{
  if (fid == 0x3F00)
    return kMfKey;
  // Every path starts at 3F00, so a deeper key is always the larger: the
  // smallest match is the one nearest the master file.
  FileKey best = 0;
  for (const auto& f : m_files)
    if (f.second.df && f.second.fid == fid && (best == 0 || f.first < best))
      best = f.first;
  return best;
}

IasCard::FileKey IasCard::PutFile(FileKey dir, unsigned int fid, const Bytes& content, bool df)
{
  File f;
  f.fid = fid;
  f.df = df;
  f.type = df ? 0x38 : 0x01;
  f.size = static_cast<unsigned int>(content.size());
  f.data = content;
  const FileKey key = Child(dir, fid);
  m_files[key] = f;
  return key;
}

void IasCard::AddFileUnder(unsigned int parent, unsigned int fid, const Bytes& content, bool df)
{
  const FileKey dir = DirByFid(parent);
  if (dir == 0 || !TakesChildren(dir)) {
    std::fprintf(stderr, "cardsim: no directory %04X for file %04X\n", parent, fid);
    return;
  }
  PutFile(dir, fid, content, df);
}

void IasCard::AddFileUnder(unsigned int parent, unsigned int fid, const Bytes& content, bool df, const Bytes& rules)
{
  const FileKey dir = DirByFid(parent);
  if (dir == 0 || !TakesChildren(dir)) {
    std::fprintf(stderr, "cardsim: no directory %04X for file %04X\n", parent, fid);
    return;
  }
  File& f = m_files[PutFile(dir, fid, content, df)];
  f.hasRules = true;
  f.rules = rules;
}

bool IasCard::FileOf(unsigned int parent, unsigned int fid, Bytes* content, bool* hasRules, Bytes* rules) const
{
  const FileKey dir = DirByFid(parent);
  auto it = dir == 0 ? m_files.end() : m_files.find(Child(dir, fid));
  if (it == m_files.end() || it->second.df)
    return false;
  *content = it->second.data;
  *hasRules = it->second.hasRules;
  *rules = it->second.rules;
  return true;
}

void IasCard::AddPinEnvironment(unsigned char se, unsigned char pin)
{
  m_sdos[{0xBFFB00u | (se & 0x7Fu), 0x7B}][0xA4] = Bytes{0x83, 0x01, pin, 0x95, 0x01, 0x08};
  m_sseDf[0xBFFB00u | (se & 0x7Fu)] = kMfKey;
}

namespace {

const Bytes& pkcs15Aid()
{
  static const Bytes aid{0xA0, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
  return aid;
}

// One EF.DIR record: the application's DF name, label and path, and the
// maker's profile 1.3.6.1.4.1.32473.9.2.7.1.
Bytes dirRecord(const Bytes& aid, const std::string& label, unsigned int df)
{
  const Bytes profile{0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x09, 0x02, 0x07, 0x01};
  const Bytes path{0x3F, 0x00, static_cast<unsigned char>(df >> 8), static_cast<unsigned char>(df)};
  return tlv(0x61, cat({tlv(0x4F, aid), tlv(0x50, Bytes(label.begin(), label.end())), tlv(0x51, path),
                        tlv(0x73, tlv(0x06, profile))}));
}

}  // namespace

const Bytes& IasCard::SecondApplicationAid()
{
  // The ISO 7816-15 base name and "KARVEN": the name our personalisation
  // gives an application when the PKCS#15 name is taken.
  static const Bytes aid{0xE8, 0x28, 0xBD, 0x08, 0x0F, 'K', 'A', 'R', 'V', 'E', 'N'};
  return aid;
}

void IasCard::Personalise()
{
  PutFile(kMfKey, 0x2F00, dirRecord(pkcs15Aid(), "KARVEN", 0x5015), false);
  m_files[PutFile(kMfKey, 0x5015, {}, true)].data = pkcs15Aid();
  WriteTokenInfo(true, {}, 0);
  // The key the module's default AES set holds, unless the environment
  // names another one as "CIPHER:HEX" (CARDSIM_IAS_SM_KEY).
  SetSmKey("AES", Bytes{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F});
  if (const char* given = std::getenv("CARDSIM_IAS_SM_KEY")) {
    const std::string text(given);
    const size_t colon = text.find(':');
    Bytes key;
    if (colon == std::string::npos || !fromHex(text.substr(colon + 1), &key) ||
        !SetSmKey(text.substr(0, colon), key))
      std::fprintf(stderr, "cardsim: CARDSIM_IAS_SM_KEY not used\n");
  }
  DhFromEnvironment();
  GpFromEnvironment();
}

void IasCard::AddSecondApplication()
{
  const FileKey dir = Child(kMfKey, 0x2F00);
  const FileKey app = Child(kMfKey, 0x5016);
  if (m_files.count(dir) == 0 || m_files.count(app) != 0)
    return;  // not a personalised card, or added already
  File& records = m_files[dir];
  records.data = cat({records.data, dirRecord(SecondApplicationAid(), "KARVEN 2", 0x5016)});
  records.size = static_cast<unsigned int>(records.data.size());
  m_files[PutFile(kMfKey, 0x5016, {}, true)].data = SecondApplicationAid();
  WriteTokenInfo(true, {}, 0, app);
  m_pins[kSecondUserPin] = Pin{UserPin(), 3, 3, false};
}

void IasCard::WriteTokenInfo(bool smKey, const Bytes& dhParams, unsigned char dhRef, FileKey app)
{
  // TokenInfo: serial 0A0B0C0D0E0F1011, the maker, loginRequired; seInfo
  // names the crypt key (the secure-messaging key) and supportedAlgorithms
  // one RSA signature algorithm; with DH parameters, seInfo names their
  // reference too and supportedAlgorithms carries them.
  const Bytes cryptKeyOwner{0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x09, 0x02, 0x09, 0x03, 0x04};
  const Bytes dhOwner{0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x09, 0x02, 0x09, 0x05, 0x01, 0x01};
  const Bytes x942{0x2A, 0x86, 0x48, 0xCE, 0x3E, 0x02, 0x01};  // 1.2.840.10046.2.1
  const std::string maker = "NOVARI TRELK Sp. z o.o.";
  Bytes entries;
  if (smKey)
    entries = tlv(0x30, cat({tlv(0x02, Bytes{kSmKeyRef}), tlv(0x06, cryptKeyOwner)}));
  if (!dhParams.empty())
    entries = cat({entries, tlv(0x30, cat({tlv(0x02, Bytes{dhRef}), tlv(0x06, dhOwner)}))});
  Bytes algorithms =
      tlv(0x30, cat({tlv(0x02, Bytes{0x01}), tlv(0x02, Bytes{0x01}), tlv(0x05, Bytes{}), tlv(0x03, Bytes{0x07, 0x80})}));
  if (!dhParams.empty())
    algorithms = cat({algorithms, tlv(0x30, cat({tlv(0x02, Bytes{0x02}), tlv(0x02, Bytes{0x31}), dhParams,
                                                 tlv(0x03, Bytes{0x07, 0x80}), tlv(0x06, x942),
                                                 tlv(0x02, Bytes{dhRef})}))});
  PutFile(app, 0x5032,
          tlv(0x30, cat({tlv(0x02, Bytes{0x00}), tlv(0x04, Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}),
                         tlv(0x0C, Bytes(maker.begin(), maker.end())), tlv(0x03, Bytes{0x06, 0x40}),
                         entries.empty() ? Bytes() : tlv(0x30, entries), tlv(0xA2, algorithms)})),
          false);
}

void IasCard::SetDhParameters(const Bytes& x942Params, unsigned char reference, bool withSmKey)
{
  WriteTokenInfo(withSmKey, x942Params, reference);
}

bool IasCard::SetSmKey(const std::string& cipher, const Bytes& key)
{
  int suite = -1;
  for (int i = 0; i < 3; ++i)
    if (cipher == kSuites[i].name && key.size() == kSuites[i].keyBytes)
      suite = i;
  if (suite < 0)
    return false;
  for (unsigned int cls : {0xBF8A00u, 0xBF8B00u}) {
    m_sdos.erase({cls | kSmKeyRef, 0xA0});
    m_sdos.erase({cls | kSmKeyRef, 0xA2});
  }
  // The key object tells its length; its value is never read.
  const unsigned int tag = (suite == 0 ? 0xBF8A00u : 0xBF8B00u) | kSmKeyRef;
  m_sdos[{tag, 0xA0}] = {{0x80, Bytes{0x00, static_cast<unsigned char>(key.size())}}};
  m_sdos[{tag, 0xA2}] = {};
  m_smSuite = suite;
  m_smKey = key;
  return true;
}

Bytes IasCard::MutualAuthenticate(const Bytes& data)
{
  int suite = -1;
  const char* hash = nullptr;
  if (m_smEnvKey != kSmKeyRef || m_smSuite < 0 || !smAlgorithm(m_smEnvAlgo, &suite, &hash) || suite != m_smSuite)
    return sw(0x6985);
  const SmSuite& s = kSuites[suite];
  const size_t b = s.block, n = 2 * b + 48;
  if (data.size() != n + b || m_challenge.size() != b)
    return sw(0x6700);
  const Bytes e(data.begin(), data.begin() + static_cast<long>(n));
  const Bytes m(data.begin() + static_cast<long>(n), data.end());
  auto staticMac = [&](const Bytes& x) { return suite == 0 ? retailMac(m_smKey, guardPad(x, 8)) : cmac(m_smKey, x); };
  const Bytes sIfd = evpCrypt(s.cbc, false, m_smKey, {}, e);
  const Bytes& c = Cplc();
  const Bytes snIcc{c[10], c[11], c[16], c[17], c[12], c[13], c[14], c[15]};
  const Bytes challenge = m_challenge;
  m_challenge.clear();
  if (staticMac(e) != m || sIfd.size() != n ||
      !std::equal(challenge.begin(), challenge.end(), sIfd.begin() + static_cast<long>(b + 8)) ||
      !std::equal(snIcc.begin(), snIcc.end(), sIfd.begin() + static_cast<long>(2 * b + 8)))
    return sw(0x6300);
  Bytes kIcc(32);
  RAND_bytes(kIcc.data(), static_cast<int>(kIcc.size()));
  const Bytes rIcc = cat({challenge, snIcc, Bytes(sIfd.begin(), sIfd.begin() + static_cast<long>(b + 8)), kIcc});
  const Bytes ec = evpCrypt(s.cbc, true, m_smKey, {}, rIcc);
  Bytes seed(32);
  for (size_t i = 0; i < 32; ++i)
    seed[i] = static_cast<unsigned char>(sIfd[2 * b + 16 + i] ^ kIcc[i]);
  m_sm.kEnc = digest(hash, cat({seed, Bytes{0, 0, 0, 1}}));
  m_sm.kMac = digest(hash, cat({seed, Bytes{0, 0, 0, 2}}));
  if (m_sm.kEnc.size() < s.keyBytes || m_sm.kMac.size() < s.keyBytes)
    return sw(0x6F00);
  m_sm.kEnc.resize(s.keyBytes);
  m_sm.kMac.resize(s.keyBytes);
  const size_t half = b / 2;
  m_sm.ssc = cat({Bytes(challenge.end() - static_cast<long>(half), challenge.end()),
                  Bytes(sIfd.begin() + static_cast<long>(b - half), sIfd.begin() + static_cast<long>(b))});
  m_sm.suite = suite;
  m_sm.active = true;
  ++m_mutualAuths;
  return withSw(cat({ec, staticMac(ec)}), 0x9000);
}

Bytes IasCard::Protected(const Bytes& apdu)
{
  const SmSuite& s = kSuites[m_sm.suite];
  auto sessionMac = [&](const Bytes& x) {
    const Bytes padded = guardPad(x, s.block);
    Bytes mac = m_sm.suite == 0 ? retailMac(m_sm.kMac, padded) : cmac(m_sm.kMac, padded);
    mac.resize(8);
    return mac;
  };
  auto iv = [&]() { return s.ecb != nullptr ? evpCrypt(s.ecb, true, m_sm.kEnc, {}, m_sm.ssc) : Bytes(); };
  const Bytes header(apdu.begin(), apdu.begin() + 4);
  Bytes field;
  if (apdu.size() > 5) {
    const size_t lc = apdu[4];
    if (apdu.size() < 5 + lc)
      return sw(0x6700);
    field.assign(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
  }
  std::vector<std::pair<unsigned int, std::pair<size_t, size_t>>> objects;
  if (!splitObjects(field, &objects))
    return sw(0x6988);
  increment(m_sm.ssc);
  Bytes covered, gotMac, plain, le;
  for (const auto& o : objects) {
    const Bytes whole(field.begin() + static_cast<long>(o.second.first),
                      field.begin() + static_cast<long>(o.second.first + o.second.second));
    const size_t h = whole.size() > 2 && whole[1] == 0x81 ? 3 : whole.size() > 3 && whole[1] == 0x82 ? 4 : 2;
    const Bytes value(whole.begin() + static_cast<long>(h), whole.end());
    if (o.first == 0x8E) {
      gotMac = value;
      continue;
    }
    covered.insert(covered.end(), whole.begin(), whole.end());
    if (o.first == 0x87 || o.first == 0x85) {
      const Bytes ct = o.first == 0x87 && !value.empty() ? Bytes(value.begin() + 1, value.end()) : value;
      plain = evpCrypt(s.cbc, false, m_sm.kEnc, iv(), ct);
      while (!plain.empty() && plain.back() == 0x00)
        plain.pop_back();
      if (plain.empty() && !ct.empty()) {
        m_sm.active = false;
        return sw(0x6988);
      }
      if (!plain.empty())
        plain.pop_back();  // the 80 of the padding
    } else if (o.first == 0x81) {
      plain = value;
    } else if (o.first == 0x97) {
      le = value;
    }
  }
  const Bytes want = sessionMac(cat({m_sm.ssc, guardPad(header, s.block), covered}));
  if (gotMac.empty() || gotMac != want) {
    m_sm.active = false;
    return sw(0x6988);
  }
  Bytes inner{static_cast<unsigned char>(apdu[0] & ~0x0C), apdu[1], apdu[2], apdu[3]};
  if (!plain.empty()) {
    inner.push_back(static_cast<unsigned char>(plain.size()));
    inner.insert(inner.end(), plain.begin(), plain.end());
  }
  if (!le.empty())
    inner.push_back(le.back());
  const Bytes answer = Dispatch(inner);
  if (!m_sm.active)
    return answer;  // the command ended the session (a reset of the applet)
  const Bytes data(answer.begin(), answer.end() - 2);
  increment(m_sm.ssc);
  Bytes dos;
  if (!data.empty())
    dos = tlv(0x87, cat({Bytes{0x01}, evpCrypt(s.cbc, true, m_sm.kEnc, iv(), guardPad(data, s.block))}));
  dos = cat({dos, tlv(0x99, Bytes(answer.end() - 2, answer.end()))});
  return withSw(cat({dos, tlv(0x8E, sessionMac(cat({m_sm.ssc, dos})))}), 0x9000);
}

void IasCard::Reset()
{
  m_selected = m_defaultSelected ? SEL_APPLET : SEL_NONE;
  m_curDf = kMfKey;
  m_curEf = 0;
  for (auto& p : m_pins)
    p.second.verified = false;
  m_env.clear();
  m_chain.clear();
  m_chaining = false;
  m_putChain.clear();
  m_dhChain.clear();
  m_sm = SmSession();
  m_gp.End();
  m_smEnvKey = 0;
  m_smEnvAlgo = 0;
  m_challenge.clear();
}

void IasCard::AddFile(unsigned int fid, const Bytes& content)
{
  PutFile(kMfKey, fid, content, false);
}

IasCard::Bytes IasCard::FileContent(unsigned int fid) const
{
  const File* best = nullptr;
  FileKey bestKey = 0;
  for (const auto& f : m_files)
    if (f.second.fid == fid && (best == nullptr || f.first < bestKey)) {
      best = &f.second;
      bestKey = f.first;
    }
  return best == nullptr ? Bytes() : best->data;
}

IasCard::Bytes IasCard::FileAt(std::initializer_list<unsigned int> path) const
{
  if (path.size() == 0 || path.size() > 4 || *path.begin() != 0x3F00)
    return {};
  FileKey key = kMfKey;
  for (auto it = path.begin() + 1; it != path.end(); ++it)
    key = Child(key, *it);
  auto f = m_files.find(key);
  return f == m_files.end() ? Bytes() : f->second.data;
}

unsigned int IasCard::PinTries(unsigned char reference) const
{
  auto it = m_pins.find(reference);
  return it == m_pins.end() ? 0 : it->second.tries;
}

Bytes IasCard::Fcp(const File& f) const
{
  Bytes b = tlv(0x82, Bytes{f.type});
  Bytes fid = tlv(0x83, Bytes{static_cast<unsigned char>(f.fid >> 8), static_cast<unsigned char>(f.fid)});
  b.insert(b.end(), fid.begin(), fid.end());
  if (!f.df) {
    Bytes size = tlv(0x80, Bytes{static_cast<unsigned char>(f.size >> 8), static_cast<unsigned char>(f.size)});
    b.insert(b.end(), size.begin(), size.end());
  }
  // The rules the card holds, where it holds them.
  if (m_enforceRules && f.hasRules) {
    Bytes rules = tlv(0xA1, f.rules.empty() ? Bytes{} : tlv(0x8C, f.rules));
    b.insert(b.end(), rules.begin(), rules.end());
  }
  return tlv(0x62, b);
}

Bytes IasCard::SelectFile(unsigned char p1, unsigned char p2, const Bytes& data)
{
  if (m_selected != SEL_APPLET)
    return sw(0x6A86);
  std::vector<unsigned int> fids;
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    fids.push_back(static_cast<unsigned int>(data[i] << 8 | data[i + 1]));
  if (data.size() % 2 != 0 || (fids.empty() && p1 != 0x09))
    return sw(0x6A87);
  FileKey target = 0;
  if (p1 == 0x00 && fids.size() == 1 && fids[0] == 0x3F00) {
    if (!m_mf)
      return sw(0x6A82);
    target = kMfKey;
  } else if (p1 == 0x00 || p1 == 0x02) {
    // A file of the current directory.
    if (fids.size() != 1)
      return sw(0x6A87);
    if (!m_mf || !TakesChildren(m_curDf) || m_files.count(Child(m_curDf, fids[0])) == 0)
      return sw(0x6A82);
    target = Child(m_curDf, fids[0]);
  } else if (p1 == 0x08 || p1 == 0x09) {
    if (!m_mf)
      return sw(0x6A82);
    FileKey df = (p1 == 0x08 || (!fids.empty() && fids[0] == 0x3F00)) ? kMfKey : m_curDf;
    size_t start = (!fids.empty() && fids[0] == 0x3F00) ? 1 : 0;
    target = df;
    for (size_t i = start; i < fids.size(); ++i) {
      auto it = m_files.find(Child(target, fids[i]));
      if (!TakesChildren(target) || it == m_files.end() || (i + 1 < fids.size() && !it->second.df))
        return sw(0x6A82);
      target = it->first;
    }
  } else {
    return sw(0x6A86);
  }
  ++m_selects;
  const File& f = m_files[target];
  if (f.df) {
    m_curDf = target;
    m_curEf = 0;
  } else {
    m_curDf = ParentOf(target);
    m_curEf = target;
  }
  if (p2 == 0x0C)
    return sw(0x9000);
  return withSw(Fcp(f), 0x9000);
}

Bytes IasCard::Verify(unsigned char ref, const Bytes& data)
{
  auto it = m_pins.find(ref);
  if (it == m_pins.end())
    return sw(0x6A88);
  Pin& p = it->second;
  if (p.noValue)
    return sw(0x6984);
  if (data.empty()) {
    if (p.verified)
      return sw(0x9000);
    return sw(static_cast<std::uint16_t>(0x63C0 | p.tries));
  }
  if (p.tries == 0)
    return sw(0x6983);
  if (std::string(data.begin(), data.end()) != p.value) {
    p.verified = false;
    --p.tries;
    return sw(static_cast<std::uint16_t>(0x63C0 | p.tries));
  }
  p.tries = p.maxTries;
  p.verified = true;
  return sw(0x9000);
}

Bytes IasCard::Change(unsigned char p1, unsigned char ref, const Bytes& data)
{
  auto it = m_pins.find(ref);
  if (it == m_pins.end())
    return sw(0x6A88);
  Pin& p = it->second;
  Bytes fresh = data;
  if (p1 == 0x00) {
    const std::string given(data.begin(), data.end());
    if (given.compare(0, p.value.size(), p.value) != 0) {
      if (p.tries > 0)
        --p.tries;
      return sw(static_cast<std::uint16_t>(0x63C0 | p.tries));
    }
    fresh.assign(data.begin() + static_cast<long>(p.value.size()), data.end());
  } else if (!p.verified) {
    return sw(0x6982);
  }
  if (fresh.size() < 4)
    return sw(0x6A80);
  p.value.assign(fresh.begin(), fresh.end());
  p.tries = p.maxTries;
  return sw(0x9000);
}

Bytes IasCard::Reset(unsigned char p1, unsigned char ref, const Bytes& data)
{
  auto it = m_pins.find(ref);
  if (it == m_pins.end())
    return sw(0x6A88);
  Pin& p = it->second;
  if (p1 == 0xFF) {
    p.verified = false;
    return sw(0x9000);
  }
  // Unblocking needs the PUK verified first.
  if (!m_pins[kPuk].verified)
    return sw(0x6982);
  if (p1 == 0x02) {
    if (data.size() < 4)
      return sw(0x6A80);
    p.value.assign(data.begin(), data.end());
  } else if (p1 != 0x03) {
    return sw(0x6A86);
  }
  p.tries = p.maxTries;
  return sw(0x9000);
}

Bytes IasCard::InternalAuthenticate(const Bytes& data)
{
  EVP_PKEY* key = EnvKey(0xA4, EVP_PKEY_RSA);
  if (key == nullptr)
    return sw(0x6A88);
  if (!m_pins[kUserPin].verified)
    return sw(0x6982);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t n = 0;
  Bytes out;
  if (EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_sign(ctx, nullptr, &n, data.data(), data.size()) == 1) {
    out.resize(n);
    if (EVP_PKEY_sign(ctx, out.data(), &n, data.data(), data.size()) != 1)
      out.clear();
    else
      out.resize(n);
  }
  EVP_PKEY_CTX_free(ctx);
  if (out.empty())
    return sw(0x6700);
  return withSw(out, 0x9000);
}

Bytes IasCard::Sign(const Bytes& digest)
{
  EVP_PKEY* key = EnvKey(0xB6, EVP_PKEY_EC);
  if (key == nullptr)
    return sw(0x6A88);
  if (!m_pins[kUserPin].verified)
    return sw(0x6982);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t n = 0;
  Bytes der;
  if (EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_sign(ctx, nullptr, &n, digest.data(), digest.size()) == 1) {
    der.resize(n);
    if (EVP_PKEY_sign(ctx, der.data(), &n, digest.data(), digest.size()) == 1)
      der.resize(n);
    else
      der.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = der.empty() ? nullptr : d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr)
    return sw(0x6F00);
  // r and s each as long as the group order.
  const int half = (EVP_PKEY_get_bits(key) + 7) / 8;
  Bytes out(static_cast<size_t>(2 * half));
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), out.data(), half);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), out.data() + half, half);
  ECDSA_SIG_free(sig);
  return withSw(out, 0x9000);
}

Bytes IasCard::Decipher(const Bytes& data)
{
  // The first byte tells the key's kind (81 an RSA cryptogram, 00 a point);
  // a key of the other kind under the reference answers 6A80 below.
  EVP_PKEY* key = nullptr;
  if (!data.empty()) {
    const bool point = data[0] == 0x00;
    key = EnvKey(0xB8, point ? EVP_PKEY_EC : EVP_PKEY_RSA);
    if (key == nullptr)
      key = EnvKey(0xB8, point ? EVP_PKEY_RSA : EVP_PKEY_EC);
  }
  if (key == nullptr)
    return sw(0x6A88);
  if (!m_pins[kUserPin].verified)
    return sw(0x6982);
  const Bytes body(data.begin() + 1, data.end());
  Bytes out;
  if (data[0] == 0x81 && EVP_PKEY_base_id(key) == EVP_PKEY_RSA) {
    if (static_cast<int>(body.size()) != EVP_PKEY_get_size(key))
      return sw(0x6700);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t n = 0;
    if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &n, body.data(), body.size()) == 1) {
      out.resize(n);
      if (EVP_PKEY_decrypt(ctx, out.data(), &n, body.data(), body.size()) == 1)
        out.resize(n);
      else
        out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    if (out.empty())
      return sw(0x6A80);
    return withSw(out, 0x9000);
  }
  if (data[0] == 0x00 && EVP_PKEY_base_id(key) == EVP_PKEY_EC) {
    // The peer point, uncompressed, on the card's curve.
    EVP_PKEY* peer = EVP_PKEY_new();
    EVP_PKEY_copy_parameters(peer, key);
    bool ok = EVP_PKEY_set1_encoded_public_key(peer, body.data(), body.size()) == 1;
    EVP_PKEY_CTX* ctx = ok ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    size_t n = 0;
    if (ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
        EVP_PKEY_derive(ctx, nullptr, &n) == 1) {
      out.resize(n);
      if (EVP_PKEY_derive(ctx, out.data(), &n) == 1)
        out.resize(n);
      else
        out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    if (out.empty())
      return sw(0x6A80);
    return withSw(out, 0x9000);
  }
  return sw(0x6A80);
}

Bytes IasCard::ReadBinary(unsigned int offset, unsigned int le)
{
  auto it = m_files.find(m_curEf);
  if (m_curEf == 0 || it == m_files.end())
    return sw(0x6986);
  const File& f = it->second;
  if (f.type != 0x01)
    return sw(0x6981);
  if (offset >= f.data.size())
    return sw(0x6B00);
  const size_t n = std::min<size_t>(le, f.data.size() - offset);
  Bytes out(f.data.begin() + static_cast<long>(offset), f.data.begin() + static_cast<long>(offset + n));
  return withSw(out, n < le ? 0x6282 : 0x9000);
}

Bytes IasCard::Create(const Bytes& data)
{
  if (data.size() < 2 || data[0] != 0x62 || data[1] != data.size() - 2)
    return sw(0x6A80);
  Bytes fid, fd, size;
  if (!findTlv(data, 2, data.size(), 0x83, &fid) || fid.size() != 2 || !findTlv(data, 2, data.size(), 0x82, &fd) ||
      fd.empty())
    return sw(0x6A80);
  const unsigned int id = static_cast<unsigned int>(fid[0] << 8 | fid[1]);
  // The access rules the file keeps: the compact rules of 8C inside A1.
  Bytes a1, rules;
  const bool hasRules = findTlv(data, 2, data.size(), 0xA1, &a1);
  if (hasRules && !a1.empty() && !findTlv(a1, 0, a1.size(), 0x8C, &rules) && a1[0] == 0x8C)
    return sw(0x6A80);
  if (id == 0x3F00) {
    if (m_mf)
      return sw(0x6A89);
    m_mf = true;
    m_files[kMfKey].hasRules = hasRules;
    m_files[kMfKey].rules = rules;
    return sw(0x9000);
  }
  // The identifier is free in the current directory and not the directory's
  // own; the deepest level takes no files.
  if (!TakesChildren(m_curDf))
    return sw(0x6A84);
  const FileKey key = Child(m_curDf, id);
  if (m_files.count(key) != 0 || (m_curDf & 0xFFFFu) == id)
    return sw(0x6A89);
  File f;
  f.fid = id;
  f.type = fd[0];
  f.df = fd[0] == 0x38 || fd[0] == 0xFF;
  f.hasRules = hasRules;
  f.rules = rules;
  // Creating a directory or a file in the current directory.
  if (auto parent = m_files.find(m_curDf); parent != m_files.end() && !Allowed(parent->second, f.df ? 0x04 : 0x02))
    return sw(0x6982);
  if (f.df) {
    // The name the directory is selected by.
    Bytes name;
    if (findTlv(data, 2, data.size(), 0x84, &name))
      f.data = name;
  } else {
    if (!findTlv(data, 2, data.size(), 0x80, &size) || size.size() != 2)
      return sw(0x6A80);
    f.size = static_cast<unsigned int>(size[0] << 8 | size[1]);
    if (f.size > m_freeSpace)
      return sw(0x6A84);
    f.data.assign(f.size, 0);
  }
  m_files[key] = f;
  if (m_enforceRules) {
    // The new file becomes the current one, as on the card.
    if (f.df) {
      m_curDf = key;
      m_curEf = 0;
    } else {
      m_curEf = key;
    }
  }
  return sw(0x9000);
}

bool IasCard::ConditionMet(unsigned char scb) const
{
  if (scb == 0x00)
    return true;
  if (scb == 0xFF)
    return false;
  // User authentication: the PIN the static environment's authentication
  // template names is verified.
  const auto userAuthenticated = [this](unsigned int se) {
    auto doup = m_sdos.find({0xBFFB00u | se, 0x7B});
    if (doup == m_sdos.end())
      return false;
    auto at = doup->second.find(0xA4);
    Bytes ref, uq;
    if (at == doup->second.end() || !findTlv(at->second, 0, at->second.size(), 0x83, &ref) || ref.size() != 1 ||
        !findTlv(at->second, 0, at->second.size(), 0x95, &uq) || uq != Bytes{0x08})
      return false;
    auto pin = m_pins.find(ref[0]);
    return pin != m_pins.end() && pin->second.verified;
  };
  const unsigned int se = scb & 0x0Fu;
  const bool user = (scb & 0x10) != 0 && userAuthenticated(se);
  // External authentication: a session of the static key stands.
  const bool external = (scb & 0x20) != 0 && m_sm.active;
  const bool all = (scb & 0x80) != 0;
  if (all)
    return ((scb & 0x10) == 0 || user) && ((scb & 0x20) == 0 || external) && (scb & 0x40) == 0;
  return user || external;
}

bool IasCard::Allowed(const File& f, unsigned char mode) const
{
  if (!m_enforceRules || !f.hasRules)
    return true;
  // Groups of an access-mode byte and one SCB for each of its bits 40..01,
  // highest bit first; any group whose condition for the mode is met allows.
  size_t i = 0;
  while (i < f.rules.size()) {
    const unsigned char am = f.rules[i++];
    size_t count = 0, position = 0;
    for (unsigned char bit = 0x40; bit != 0; bit = static_cast<unsigned char>(bit >> 1)) {
      if ((am & bit) == 0)
        continue;
      if (bit > mode)
        ++position;
      ++count;
    }
    if (count > f.rules.size() - i)
      return false;
    if ((am & mode) != 0 && ConditionMet(f.rules[i + position]))
      return true;
    i += count;
  }
  return false;
}

IasCard::~IasCard()
{
  for (auto& g : m_generated)
    EVP_PKEY_free(g.second);
}

bool IasCard::HasSdo(unsigned int sdoTag) const
{
  for (const auto& e : m_sdos)
    if (e.first.first == sdoTag)
      return true;
  return false;
}

EVP_PKEY* IasCard::Generated(unsigned int sdoTag) const
{
  auto it = m_generated.find(sdoTag);
  return it == m_generated.end() ? nullptr : it->second;
}

namespace {

BIGNUM* toBn(const Bytes& b) { return BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr); }

// An RSA pair of `bytes` modulus bytes (1024 bits when not given) with the
// public exponent of the public object when the host wrote one, else 65537.
std::uint16_t generateRsa(unsigned int bytes, const std::map<unsigned int, Bytes>& publicPart, EVP_PKEY** key)
{
  const unsigned int bits = bytes == 0 ? 1024 : bytes * 8;
  if (bits != 1024 && bits != 1536 && bits != 2048)
    return 0x6A80;
  BIGNUM* e = nullptr;
  auto given = publicPart.find(0x82);
  if (given != publicPart.end() && !given->second.empty()) {
    e = toBn(given->second);
    // Odd and above 1, and not longer than the modulus.
    if (e == nullptr || !BN_is_odd(e) || BN_is_one(e) || BN_num_bits(e) >= static_cast<int>(bits)) {
      BN_free(e);
      return 0x6A80;
    }
  }
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  const bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(bits)) == 1 &&
                  (e == nullptr || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1) && EVP_PKEY_keygen(ctx, key) == 1;
  EVP_PKEY_CTX_free(ctx);
  BN_free(e);
  return ok && *key != nullptr ? 0x9000 : 0x6F00;
}

// The named curves this card knows.
const int kCurves[] = {NID_X9_62_prime256v1, NID_secp384r1, NID_secp521r1, NID_X9_62_prime192v1, NID_secp224r1,
                       NID_brainpoolP256r1, NID_brainpoolP384r1, NID_brainpoolP512r1};

// Whether the domain components (81 prime, 82 a, 83 b, 84 generator when
// given) are those of the curve.
bool sameDomain(int nid, const std::map<unsigned int, Bytes>& domain)
{
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
  bool same = group != nullptr && p != nullptr && a != nullptr && b != nullptr &&
              EC_GROUP_get_curve(group, p, a, b, nullptr) == 1;
  const std::pair<unsigned int, BIGNUM*> parts[] = {{0x81, p}, {0x82, a}, {0x83, b}};
  for (const auto& w : parts) {
    auto it = domain.find(w.first);
    BIGNUM* given = same && it != domain.end() ? toBn(it->second) : nullptr;
    same = given != nullptr && BN_cmp(given, w.second) == 0;
    BN_free(given);
  }
  auto g = domain.find(0x84);
  if (same && g != domain.end()) {
    unsigned char* enc = nullptr;
    const size_t n = EC_POINT_point2buf(group, EC_GROUP_get0_generator(group), POINT_CONVERSION_UNCOMPRESSED, &enc,
                                        nullptr);
    same = n != 0 && Bytes(enc, enc + n) == g->second;
    OPENSSL_free(enc);
  }
  BN_free(p);
  BN_free(a);
  BN_free(b);
  EC_GROUP_free(group);
  return same;
}

// An EC pair on the curve of the private object's domain parameters; without
// them, the curve of that size among P-256, P-384 and P-521 (P-256 when no
// size is given either). Unknown parameters, or a size that is not the
// curve's, answer 6A80.
std::uint16_t generateEc(unsigned int bits, const std::map<unsigned int, Bytes>& domain, EVP_PKEY** key)
{
  int nid = 0;
  if (domain.count(0x81) != 0) {
    for (int c : kCurves)
      if (nid == 0 && sameDomain(c, domain))
        nid = c;
  } else {
    nid = bits == 0 || bits == 256 ? NID_X9_62_prime256v1 : bits == 384 ? NID_secp384r1 : bits == 521 ? NID_secp521r1 : 0;
  }
  if (nid == 0)
    return 0x6A80;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
  const bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx, nid) == 1 && EVP_PKEY_keygen(ctx, key) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok || *key == nullptr)
    return 0x6F00;
  if (bits != 0 && static_cast<unsigned int>(EVP_PKEY_get_bits(*key)) != bits) {
    EVP_PKEY_free(*key);
    *key = nullptr;
    return 0x6A80;
  }
  return 0x9000;
}

}  // namespace

bool IasCard::KnownKey(unsigned char reference) const
{
  return Key(reference) != nullptr || Key(static_cast<unsigned char>(reference & 0x7F)) != nullptr ||
         GeneratedFor(0xBF9000u, reference) != nullptr ||
         GeneratedFor(0xBF9200u, reference) != nullptr;
}

EVP_PKEY* IasCard::GeneratedFor(unsigned int sdoClass, unsigned char reference) const
{
  // Only while its object stands: a deleted key no longer signs.
  const unsigned int tag = sdoClass | (reference & 0x7Fu);
  return HasSdo(tag) ? Generated(tag) : nullptr;
}

EVP_PKEY* IasCard::EnvKey(unsigned char templateTag, int type) const
{
  auto env = m_env.find(templateTag);
  if (env == m_env.end())
    return nullptr;
  EVP_PKEY* key = GeneratedFor(type == EVP_PKEY_RSA ? 0xBF9000u : 0xBF9200u, env->second.key);
  if (key == nullptr)
    key = Key(env->second.key);
  // The card's own keys answer their local references too (bit 80 set), as
  // keys of the application's DF.
  if (key == nullptr)
    key = Key(static_cast<unsigned char>(env->second.key & 0x7F));
  return key != nullptr && EVP_PKEY_base_id(key) == type ? key : nullptr;
}

Bytes IasCard::Generate(const Bytes& data)
{
  if (data.size() != 5 || data[0] != 0x70 || data[1] != 0x03 || data[2] != 0xBF)
    return sw(0x6A80);
  const unsigned int priv = 0xBF0000u | static_cast<unsigned int>(data[3] << 8 | data[4]);
  if (!HasSdo(priv))
    return sw(0x6A88);
  const unsigned int pub = priv + 0x1000;  // BF90 -> BFA0, BF92 -> BFA2
  auto part = [this](unsigned int tag, unsigned int partTag) {
    auto it = m_sdos.find({tag, partTag});
    return it == m_sdos.end() ? std::map<unsigned int, Bytes>() : it->second;
  };
  // The size the key objects' control parameters give (the private
  // object's, else the public one's): bytes of the modulus, bits of the
  // curve; 0 when neither tells.
  unsigned int size = 0;
  for (unsigned int tag : {priv, pub}) {
    const auto docp = part(tag, 0xA0);
    auto s = docp.find(0x80);
    if (size == 0 && s != docp.end() && s->second.size() == 2)
      size = static_cast<unsigned int>(s->second[0] << 8 | s->second[1]);
  }
  EVP_PKEY* key = nullptr;
  std::uint16_t status = 0x9000;
  if (data[3] == 0x90)
    status = generateRsa(size, part(pub, 0x7F49), &key);
  else if (data[3] == 0x92)
    status = generateEc(size, part(priv, 0x7F48), &key);
  else
    return sw(0x6A80);
  if (status != 0x9000)
    return sw(status);
  auto& comps = m_sdos[{pub, 0x7F49}];
  if (data[3] == 0x90) {
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(key, "n", &n);
    EVP_PKEY_get_bn_param(key, "e", &e);
    Bytes nb(static_cast<size_t>(BN_num_bytes(n))), eb(static_cast<size_t>(BN_num_bytes(e)));
    BN_bn2bin(n, nb.data());
    BN_bn2bin(e, eb.data());
    BN_free(n);
    BN_free(e);
    comps[0x81] = nb;
    comps[0x82] = eb;
  } else {
    size_t n = 0;
    EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", nullptr, 0, &n);
    Bytes point(n);
    EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point.data(), point.size(), &n);
    comps[0x86] = point;
  }
  if (m_generated.count(priv) != 0)
    EVP_PKEY_free(m_generated[priv]);
  m_generated[priv] = key;
  return sw(0x9000);
}

std::vector<std::string> IasCard::Contents() const
{
  std::vector<std::string> out;
  char cell[24];
  for (const auto& f : m_files) {
    std::snprintf(cell, sizeof cell, "F %04X/%04X", static_cast<unsigned int>(ParentOf(f.first) & 0xFFFFu),
                  f.second.fid);
    out.push_back(cell);
  }
  unsigned int last = 0;
  for (const auto& o : m_sdos) {
    if (o.first.first == last)
      continue;
    last = o.first.first;
    std::snprintf(cell, sizeof cell, "O %06X", last);
    out.push_back(cell);
  }
  for (const auto& g : m_generated) {
    std::snprintf(cell, sizeof cell, "G %06X", g.first);
    out.push_back(cell);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool IasCard::Alter(const std::string& line)
{
  char op = 0;
  unsigned int parent = 0, fid = 0;
  char rest[1200] = "";
  if (std::sscanf(line.c_str(), " %c %4x/%4x %1199s", &op, &parent, &fid, rest) < 3)
    return false;
  auto it = m_files.begin();
  while (it != m_files.end() && ((ParentOf(it->first) & 0xFFFFu) != parent || it->second.fid != fid || it->second.df))
    ++it;
  if (it == m_files.end())
    return false;
  File& f = it->second;
  const std::string arg = rest;
  if (op == 'R') {
    const unsigned long sw = std::strtoul(arg.c_str(), nullptr, 16);
    if (sw == 0)
      m_refusedReads.erase(it->first);
    else
      m_refusedReads[it->first] = static_cast<std::uint16_t>(sw);
    return true;
  }
  m_beforeAlter.emplace(it->first, f.data);
  if (op == 'B') {
    f.data = m_beforeAlter[it->first];
    return true;
  }
  if (op == 'W') {
    if (arg.size() % 2 != 0)
      return false;
    Bytes data;
    for (size_t i = 0; i < arg.size(); i += 2)
      data.push_back(static_cast<unsigned char>(std::strtoul(arg.substr(i, 2).c_str(), nullptr, 16)));
    // Written into the file as UPDATE BINARY would: its length stays.
    if (data.size() < f.data.size())
      data.resize(f.data.size(), 0x00);
    f.data = data;
    f.size = std::max<unsigned int>(f.size, static_cast<unsigned int>(data.size()));
    return true;
  }
  if (op == 'K') {
    const unsigned long keep = std::strtoul(arg.c_str(), nullptr, 10);
    size_t at = 0;
    for (unsigned long n = 0; n < keep && at + 2 <= f.data.size() && f.data[at] != 0x00; ++n) {
      // One DER object: its tag, its length (short or 81/82 long form).
      size_t len = f.data[at + 1], header = 2;
      if (len == 0x81 && at + 3 <= f.data.size()) {
        len = f.data[at + 2];
        header = 3;
      } else if (len == 0x82 && at + 4 <= f.data.size()) {
        len = static_cast<size_t>(f.data[at + 2] << 8 | f.data[at + 3]);
        header = 4;
      }
      at = std::min(f.data.size(), at + header + len);
    }
    std::fill(f.data.begin() + static_cast<long>(at), f.data.end(), 0x00);
    return true;
  }
  return false;
}

std::map<unsigned int, Bytes> IasCard::Components(unsigned int sdoTag, unsigned int partTag) const
{
  auto it = m_sdos.find({sdoTag, partTag});
  return it == m_sdos.end() ? std::map<unsigned int, Bytes>() : it->second;
}

void IasCard::SyncPin(unsigned int ref)
{
  Pin p;
  auto docp = m_sdos.find({0xBF8100u | ref, 0xA0});
  auto doup = m_sdos.find({0xBF8100u | ref, 0x7F41});
  if (docp != m_sdos.end() && docp->second.count(0x9A) != 0 && !docp->second[0x9A].empty())
    p.maxTries = docp->second[0x9A][0];
  if (docp != m_sdos.end() && docp->second.count(0x9B) != 0 && !docp->second[0x9B].empty())
    p.tries = docp->second[0x9B][0];
  else
    p.tries = p.maxTries;
  if (doup != m_sdos.end() && doup->second.count(0x82) != 0)
    p.value.assign(doup->second[0x82].begin(), doup->second[0x82].end());
  else
    p.noValue = true;
  m_pins[static_cast<unsigned char>(ref)] = p;
  m_pins[static_cast<unsigned char>(ref | 0x80)] = p;
}

Bytes IasCard::StoreSdo(const Bytes& body)
{
  // 70 { SDO { part { components } } }, or 70 { SDO header + part } as the
  // security environments come.
  size_t i = 0, vs = 0, vl = 0;
  unsigned int tag = 0;
  if (!readTlv(body, i, body.size(), &tag, &vs, &vl) || tag != 0x70 || i != body.size())
    return sw(0x6A80);
  size_t j = vs, ss = 0, sl = 0;
  unsigned int sdo = 0;
  if (!readTlv(body, j, vs + vl, &sdo, &ss, &sl) || (sdo & 0xFF0000u) != 0xBF0000u)
    return sw(0x6A80);
  size_t k = ss, ps = 0, pl = 0;
  unsigned int part = 0;
  if (sl == 0) {
    // An empty SDO deletes the object, and with it a pair GENERATE made.
    bool found = false;
    if (auto g = m_generated.find(sdo); g != m_generated.end()) {
      EVP_PKEY_free(g->second);
      m_generated.erase(g);
    }
    for (auto it = m_sdos.begin(); it != m_sdos.end();) {
      if (it->first.first == sdo) {
        it = m_sdos.erase(it);
        found = true;
        if ((sdo & 0xFFFF00u) == 0xBF8100u) {
          m_pins.erase(static_cast<unsigned char>(sdo & 0x7F));
          m_pins.erase(static_cast<unsigned char>((sdo & 0x7F) | 0x80));
        }
      } else {
        ++it;
      }
    }
    return sw(found ? 0x9000 : 0x6A88);
  }
  while (k < ss + sl) {
    if (!readTlv(body, k, ss + sl, &part, &ps, &pl))
      return sw(0x6A80);
    if (part == 0xA0 && m_sdos.count({sdo, 0xA0}) != 0) {
      // A static environment of another directory is another object on the
      // card; here it takes the place of the earlier one.
      auto df = m_sseDf.find(sdo);
      if ((sdo & 0xFFFF80u) != 0xBFFB00u || df == m_sseDf.end() || df->second == m_curDf)
        return sw(0x6A89);
      for (auto it = m_sdos.begin(); it != m_sdos.end();)
        it = it->first.first == sdo ? m_sdos.erase(it) : std::next(it);
    }
    if (part == 0xA0 && (sdo & 0xFFFF80u) == 0xBFFB00u)
      m_sseDf[sdo] = m_curDf;
    auto& comps = m_sdos[{sdo, part}];
    // Components when the value parses as a list of objects, else the whole value.
    std::map<unsigned int, Bytes> parsed;
    size_t c = ps, cs = 0, cl = 0;
    unsigned int ct = 0;
    bool list = pl != 0;
    while (list && c < ps + pl)
      if (readTlv(body, c, ps + pl, &ct, &cs, &cl))
        parsed[ct] = Bytes(body.begin() + static_cast<long>(cs), body.begin() + static_cast<long>(cs + cl));
      else
        list = false;
    if (!list)
      parsed = {{0u, Bytes(body.begin() + static_cast<long>(ps), body.begin() + static_cast<long>(ps + pl))}};
    for (auto& e : parsed) {
      if (m_failTag != 0 && e.first == m_failTag) {
        m_failTag = 0;
        return sw(m_failSw);
      }
    }
    // A PIN value written in the agent's session on the card not yet
    // activated arrives encrypted under the session DEK: its length byte,
    // the PIN, 80 and zero bytes to whole blocks.
    if ((sdo & 0xFFFF00u) == 0xBF8100u && part == 0x7F41 && !m_personalized && m_gp.Authenticated()) {
      auto value = parsed.find(0x82u);
      if (value != parsed.end()) {
        if (value->second.empty() || value->second.size() % 8 != 0)
          return sw(0x6A80);
        const Bytes block = Tdes(false, false, m_gp.SessionDek(), value->second);
        const size_t n = block.empty() ? 0 : block[0];
        if (block.size() != value->second.size() || n + 2 > block.size() || block[n + 1] != 0x80)
          return sw(0x6A80);
        value->second.assign(block.begin() + 1, block.begin() + 1 + static_cast<long>(n));
      }
    }
    for (auto& e : parsed)
      comps[e.first] = e.second;
    if ((sdo & 0xFFFF00u) == 0xBF8100u)
      SyncPin(sdo & 0x7F);
  }
  if ((sdo & 0xFFFF00u) == 0xBF9000u || (sdo & 0xFFFF00u) == 0xBFA000u)
    AdoptImportedRsa(0xBF9000u | (sdo & 0xFFu));
  if ((sdo & 0xFFFF00u) == 0xBF9200u || (sdo & 0xFFFF00u) == 0xBFA200u)
    AdoptImportedEc(0xBF9200u | (sdo & 0xFFu));
  return sw(0x9000);
}

void IasCard::AdoptImportedEc(unsigned int privateTag)
{
  auto priv = m_sdos.find({privateTag, 0x7F48});
  if (priv == m_sdos.end())
    return;
  auto scalar = priv->second.find(0x88);
  if (scalar == priv->second.end() || scalar->second.empty())
    return;
  int nid = 0;
  for (int c : kCurves)
    if (nid == 0 && sameDomain(c, priv->second))
      nid = c;
  if (nid == 0)
    return;
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  BIGNUM* d = toBn(scalar->second);
  EC_POINT* q = group != nullptr ? EC_POINT_new(group) : nullptr;
  unsigned char* encoded = nullptr;
  size_t encodedLength = 0;
  // 0 < d < order, and its point.
  bool ok = group != nullptr && d != nullptr && q != nullptr && !BN_is_zero(d) &&
            BN_cmp(d, EC_GROUP_get0_order(group)) < 0 && EC_POINT_mul(group, q, d, nullptr, nullptr, nullptr) == 1 &&
            (encodedLength = EC_POINT_point2buf(group, q, POINT_CONVERSION_UNCOMPRESSED, &encoded, nullptr)) != 0;
  auto pub = m_sdos.find({privateTag + 0x1000, 0x7F49});
  if (ok && pub != m_sdos.end()) {
    auto point = pub->second.find(0x86);
    ok = point == pub->second.end() || point->second == Bytes(encoded, encoded + encodedLength);
  }
  EVP_PKEY* key = nullptr;
  OSSL_PARAM_BLD* bld = ok ? OSSL_PARAM_BLD_new() : nullptr;
  OSSL_PARAM* params = nullptr;
  if (bld != nullptr && OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d) &&
      OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, encoded, encodedLength) &&
      (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr) {
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    if (pctx == nullptr || EVP_PKEY_fromdata_init(pctx) <= 0 ||
        EVP_PKEY_fromdata(pctx, &key, EVP_PKEY_KEYPAIR, params) <= 0)
      key = nullptr;
    EVP_PKEY_CTX_free(pctx);
  }
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  OPENSSL_free(encoded);
  EC_POINT_free(q);
  BN_clear_free(d);
  EC_GROUP_free(group);
  // A pair adopted before a point that does not match it no longer signs.
  if (m_generated.count(privateTag) != 0) {
    EVP_PKEY_free(m_generated[privateTag]);
    m_generated.erase(privateTag);
  }
  if (key != nullptr)
    m_generated[privateTag] = key;
}

void IasCard::AdoptImportedRsa(unsigned int privateTag)
{
  auto priv = m_sdos.find({privateTag, 0x7F48});
  auto pub = m_sdos.find({privateTag + 0x1000, 0x7F49});
  if (priv == m_sdos.end() || pub == m_sdos.end())
    return;
  const unsigned int tags[] = {0x81, 0x82, 0x92, 0x93, 0x95, 0x96, 0x94};
  BIGNUM* v[7] = {};
  bool complete = true;
  for (int i = 0; i < 7; ++i) {
    const auto& comps = i < 2 ? pub->second : priv->second;
    auto it = comps.find(tags[i]);
    v[i] = complete && it != comps.end() && !it->second.empty() ? toBn(it->second) : nullptr;
    complete = v[i] != nullptr;
  }
  // n, e, p, q, dp, dq, qinv; d = e^-1 mod (p-1)(q-1).
  BN_CTX* ctx = complete ? BN_CTX_new() : nullptr;
  BIGNUM *d = nullptr, *p1 = BN_new(), *q1 = BN_new(), *phi = BN_new();
  complete = ctx != nullptr && p1 != nullptr && q1 != nullptr && phi != nullptr && BN_sub(p1, v[2], BN_value_one()) &&
             BN_sub(q1, v[3], BN_value_one()) && BN_mul(phi, p1, q1, ctx) &&
             (d = BN_mod_inverse(nullptr, v[1], phi, ctx)) != nullptr;
  EVP_PKEY* key = nullptr;
  OSSL_PARAM_BLD* bld = complete ? OSSL_PARAM_BLD_new() : nullptr;
  OSSL_PARAM* params = nullptr;
  if (bld != nullptr && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, v[0]) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, v[1]) && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, v[2]) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, v[3]) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, v[4]) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, v[5]) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, v[6]) &&
      (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr) {
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (pctx == nullptr || EVP_PKEY_fromdata_init(pctx) <= 0 ||
        EVP_PKEY_fromdata(pctx, &key, EVP_PKEY_KEYPAIR, params) <= 0)
      key = nullptr;
    EVP_PKEY_CTX_free(pctx);
  }
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_CTX_free(ctx);
  for (BIGNUM* b : {d, p1, q1, phi})
    BN_clear_free(b);
  for (BIGNUM* b : v)
    BN_clear_free(b);
  if (key == nullptr)
    return;
  if (m_generated.count(privateTag) != 0)
    EVP_PKEY_free(m_generated[privateTag]);
  m_generated[privateTag] = key;
}

Bytes IasCard::ReadSdo(const Bytes& list)
{
  // 4D { 70 { SDO { part [component 00] } } } or 4D { part { component 00 } }.
  size_t i = 0, vs = 0, vl = 0;
  unsigned int tag = 0;
  if (!readTlv(list, i, list.size(), &tag, &vs, &vl) || tag != 0x4D)
    return sw(0x6A80);
  size_t j = vs, s = 0, l = 0;
  unsigned int t = 0;
  if (!readTlv(list, j, vs + vl, &t, &s, &l))
    return sw(0x6A80);
  if (t == 0x70) {
    size_t k = s;
    if (!readTlv(list, k, s + l, &t, &s, &l))
      return sw(0x6A80);
  }
  const unsigned int sdo = t;
  size_t k = s, ps = 0, pl = 0;
  unsigned int part = 0;
  if ((sdo & 0xFF0000u) != 0xBF0000u)
    return sw(0x6A80);
  // A part named with the length byte 80 asks for the whole part.
  bool whole = false;
  {
    size_t q = k;
    unsigned int pt = 0;
    if (q < s + l) {
      pt = list[q++];
      if ((pt & 0x1F) == 0x1F && q < s + l)
        pt = (pt << 8) | list[q++];
      if ((pt & 0x1F00) == 0x1F00 && (pt & 0x80) && q < s + l)
        pt = (pt << 8) | list[q++];
    }
    if (q < s + l && list[q] == 0x80) {
      part = pt;
      whole = true;
    }
  }
  if (!whole && !readTlv(list, k, s + l, &part, &ps, &pl))
    return sw(0x6A80);
  auto it = m_sdos.find({sdo, part});
  const std::map<unsigned int, Bytes>* components = it == m_sdos.end() ? nullptr : &it->second;
  // The public parts of the keys a personalised card comes with: GET DATA
  // reads them as it reads those of keys generated later.
  std::map<unsigned int, Bytes> fixed;
  if (components == nullptr && part == 0x7F49 && (m_model == kModelPersonalised || m_model == kModelNotActivated)) {
    const unsigned char ref = static_cast<unsigned char>(sdo & 0x7F);
    EVP_PKEY* key = (sdo & 0xFFFF80u) == 0xBFA000u && (ref == kRsa2048 || ref == kRsa1024)   ? Key(ref)
                    : (sdo & 0xFFFF80u) == 0xBFA200u && ref == kEcP256 ? Key(ref)
                                                                        : nullptr;
    if (key != nullptr) {
      auto& comps = fixed;
      if ((sdo & 0xFFFF00u) == 0xBFA000u) {
        for (const auto& c : {std::make_pair(0x81u, "n"), std::make_pair(0x82u, "e")}) {
          BIGNUM* v = nullptr;
          EVP_PKEY_get_bn_param(key, c.second, &v);
          Bytes b(static_cast<size_t>(BN_num_bytes(v)));
          BN_bn2bin(v, b.data());
          BN_free(v);
          comps[c.first] = b;
        }
      } else {
        size_t n = 0;
        EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", nullptr, 0, &n);
        Bytes point(n);
        EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point.data(), point.size(), &n);
        comps[0x86] = point;
      }
      components = &fixed;
    }
  }
  // A PIN's control parameters tell its try limit (9A) and the tries left
  // (9B), the counter as it stands; also for the PINs the card comes with.
  if (part == 0xA0 && (sdo & 0xFFFF80u) == 0xBF8100u) {
    auto pin = m_pins.find(static_cast<unsigned char>(sdo & 0x7F));
    if (pin == m_pins.end())
      pin = m_pins.find(static_cast<unsigned char>((sdo & 0x7F) | 0x80));
    if (pin != m_pins.end()) {
      if (components != nullptr)
        fixed = *components;
      fixed[0x9A] = Bytes{static_cast<unsigned char>(pin->second.maxTries)};
      fixed[0x9B] = Bytes{static_cast<unsigned char>(pin->second.tries)};
      components = &fixed;
    }
  }
  if (components == nullptr)
    return sw(0x6A88);
  unsigned int only = 0;
  if (pl >= 2) {
    size_t c = ps, cs = 0, cl = 0;
    readTlv(list, c, ps + pl, &only, &cs, &cl);
  }
  Bytes inner;
  for (const auto& e : *components) {
    if (only != 0 && e.first != only)
      continue;
    if (e.first == 0) {
      inner.insert(inner.end(), e.second.begin(), e.second.end());
    } else {
      Bytes o = tlv(e.first, e.second);
      inner.insert(inner.end(), o.begin(), o.end());
    }
  }
  return withSw(tlv(sdo, tlv(part, inner)), 0x9000);
}

Bytes IasCard::Process(const Bytes& apdu)
{
  // Answers longer than a short Le go in pieces of 256 with 61xx, the rest
  // for GET RESPONSE.
  if (apdu.size() >= 4 && apdu[1] == 0xC0) {
    if (m_pending.empty())
      return sw(0x6985);
    const size_t n = std::min<size_t>(256, m_pending.size());
    Bytes out(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
    const size_t left = m_pending.size();
    return withSw(out, left == 0 ? 0x9000 : static_cast<std::uint16_t>(0x6100 | (left > 255 ? 0 : left)));
  }
  m_pending.clear();
  Bytes answer;
  if (!GpCommand(apdu, &answer))
    answer = m_sm.active && apdu.size() >= 4 && (apdu[0] & 0x0C) == 0x0C ? Protected(apdu) : Dispatch(apdu);
  if (answer.size() > 258 && answer[answer.size() - 2] == 0x90) {
    m_pending.assign(answer.begin() + 256, answer.end() - 2);
    answer.resize(256);
    const size_t left = m_pending.size();
    return withSw(answer, static_cast<std::uint16_t>(0x6100 | (left > 255 ? 0 : left)));
  }
  return answer;
}

Bytes IasCard::Dispatch(const Bytes& apdu)
{
  if (apdu.size() < 4)
    return sw(0x6700);
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  Bytes data;
  unsigned int le = 0;
  if (apdu.size() == 5) {
    le = apdu[4] == 0 ? 256 : apdu[4];
  } else if (apdu.size() > 5) {
    const size_t lc = apdu[4];
    if (apdu.size() != 5 + lc && apdu.size() != 6 + lc)
      return sw(0x6700);
    data.assign(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
    if (apdu.size() == 6 + lc)
      le = apdu[5 + lc] == 0 ? 256 : apdu[5 + lc];
  }
  // A chain of PSO DECIPHER parts must not be interrupted.
  if (m_chaining && !(ins == 0x2A && p1 == 0x80 && p2 == 0x86)) {
    m_chain.clear();
    m_chaining = false;
  }
  if ((cla & 0xEF) != 0x00 && cla != 0x80)
    return sw(0x6E00);
  if (Bytes dh; DhCommand(cla, ins, p1, p2, data, &dh))
    return dh;

  switch (ins) {
  case 0xA4:
    if (p1 == 0x04) {
      if (data == AppletAid()) {
        if (!m_installed)
          return sw(0x6A82);
        m_selected = SEL_APPLET;
        m_curDf = kMfKey;
        m_curEf = 0;
        if ((p2 & 0x0C) == 0x0C)
          return sw(0x9000);
        return withSw(tlv(0x6F, tlv(0x84, AppletAid())), 0x9000);
      }
      if (m_selected == SEL_APPLET && (m_model == kModelPersonalised || m_model == kModelBlankWithRules)) {
        // A directory of the applet by its name.
        for (const auto& f : m_files)
          if (f.second.df && f.first != kMfKey && f.second.data == data) {
            m_curDf = f.first;
            m_curEf = 0;
            ++m_selects;
            return (p2 & 0x0C) == 0x0C ? sw(0x9000) : withSw(Fcp(f.second), 0x9000);
          }
      }
      if (data == CardManagerAid()) {
        m_selected = SEL_CM;
        if ((p2 & 0x0C) == 0x0C)
          return sw(0x9000);
        return withSw(tlv(0x6F, tlv(0x84, CardManagerAid())), 0x9000);
      }
      return sw(0x6A82);
    }
    return SelectFile(p1, p2, data);
  case 0x20:
    if (m_selected != SEL_APPLET)
      return sw(0x6D00);
    return Verify(p2, data);
  case 0x24:
    if (m_selected != SEL_APPLET)
      return sw(0x6D00);
    return Change(p1, p2, data);
  case 0x2C:
    if (m_selected != SEL_APPLET)
      return sw(0x6D00);
    return Reset(p1, p2, data);
  case 0x22: {
    if (m_selected != SEL_APPLET)
      return sw(0x6D00);
    if (p1 == 0xC1 && p2 == 0xA4 && m_model == kModelPersonalised) {
      // The key and algorithm of the next mutual authentication.
      Bytes alg, key;
      if (!findTlv(data, 0, data.size(), 0x80, &alg) || alg.empty() || alg.size() > 4 ||
          !findTlv(data, 0, data.size(), 0x83, &key) || key.size() != 1)
        return sw(0x6A80);
      if (!HasSdo(0xBF8A00u | key[0]) && !HasSdo(0xBF8B00u | key[0]))
        return sw(0x6A88);
      m_smEnvAlgo = 0;
      for (unsigned char a : alg)
        m_smEnvAlgo = m_smEnvAlgo << 8 | a;
      m_smEnvKey = key[0];
      return sw(0x9000);
    }
    Bytes alg, key;
    if (!findTlv(data, 0, data.size(), 0x80, &alg) || alg.empty())
      return sw(0x6A80);
    if (!findTlv(data, 0, data.size(), 0x84, &key) && !findTlv(data, 0, data.size(), 0x83, &key))
      return sw(0x6A80);
    if (key.size() != 1)
      return sw(0x6A80);
    if (p2 != 0xA6 && !KnownKey(key[0]))
      return sw(0x6A88);
    m_env[p2] = Env{alg.back(), key[0]};
    return sw(0x9000);
  }
  case 0x88:
    if (m_selected != SEL_APPLET)
      return sw(0x6D00);
    return InternalAuthenticate(data);
  case 0x82:
    if (m_selected != SEL_APPLET || m_model != kModelPersonalised)
      return sw(0x6D00);
    return MutualAuthenticate(data);
  case 0x2A:
    if (m_selected != SEL_APPLET)
      return sw(0x6D00);
    if (p1 == 0x9E && p2 == 0x9A)
      return Sign(data);
    if (p1 == 0x80 && p2 == 0x86) {
      if (cla & 0x10) {
        if (m_chain.size() + data.size() > 1024)
          return sw(0x6700);
        m_chain.insert(m_chain.end(), data.begin(), data.end());
        m_chaining = true;
        return sw(0x9000);
      }
      Bytes whole = m_chain;
      whole.insert(whole.end(), data.begin(), data.end());
      m_chain.clear();
      m_chaining = false;
      return Decipher(whole);
    }
    return sw(0x6A86);
  case 0x84: {
    if (m_selected != SEL_APPLET || !m_mf || !m_personalized)
      return sw(0x6A81);
    Bytes r(le == 0 ? 8 : le);
    RAND_bytes(r.data(), static_cast<int>(r.size()));
    m_challenge = r;
    return withSw(r, 0x9000);
  }
  case 0xB0:
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    // Until activation the application's files are the personalisation agent's only.
    if (m_model == kModelNotActivated && !m_personalized && !AgentAuthenticated())
      return sw(0x6982);
    if (auto f = m_files.find(m_curEf); f != m_files.end() && !Allowed(f->second, 0x01))
      return sw(0x6982);
    if (auto refused = m_refusedReads.find(m_curEf); refused != m_refusedReads.end())
      return sw(refused->second);
    return ReadBinary(static_cast<unsigned int>((p1 & 0x7F) << 8 | p2), le == 0 ? 256 : le);
  case 0xD6: {
    auto it = m_files.find(m_curEf);
    if (m_selected != SEL_APPLET || m_curEf == 0 || it == m_files.end())
      return sw(0x6986);
    if (!Allowed(it->second, 0x02))
      return sw(0x6982);
    const unsigned int offset = static_cast<unsigned int>((p1 & 0x7F) << 8 | p2);
    if (offset + data.size() > it->second.size)
      return sw(0x6B00);
    std::copy(data.begin(), data.end(), it->second.data.begin() + offset);
    return sw(0x9000);
  }
  case 0xE0:
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    return Create(data);
  case 0xE4: {
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    if (m_curEf == 0 || !data.empty())
      return sw(0x6986);
    if (auto f = m_files.find(m_curEf); f != m_files.end() && !Allowed(f->second, 0x40))
      return sw(0x6982);
    m_files.erase(m_curEf);
    m_curEf = 0;
    return sw(0x9000);
  }
  case 0x01: {
    auto it = m_files.find(m_curEf);
    if (m_selected != SEL_APPLET || m_curEf == 0 || it == m_files.end() || data.size() != 2)
      return sw(0x6986);
    if (!Allowed(it->second, 0x02))
      return sw(0x6982);
    it->second.size = static_cast<unsigned int>(data[0] << 8 | data[1]);
    it->second.data.resize(it->second.size);
    return sw(0x9000);
  }
  case 0x44:
    if (m_selected != SEL_APPLET || !m_mf)
      return sw(0x6985);
    m_personalized = true;
    return sw(0x9000);
  case 0xE6:
    if (cla == 0x80 || cla == 0x84) {
      // INSTALL through the card manager makes the applet selectable.
      if (m_selected != SEL_CM)
        return sw(0x6D00);
      if (m_installed)
        return sw(0x6985);
      m_installed = true;
      if (m_enforceRules) {
        // Privileges 04: the applet is selected at every reset. The data:
        // load file, module and application AIDs, then the privileges (LVs).
        size_t at = 0;
        for (int lv = 0; lv < 3 && at < data.size(); ++lv)
          at += 1 + data[at];
        m_defaultSelected = at + 1 < data.size() && data[at] >= 1 && (data[at + 1] & 0x04) != 0;
      }
      return withSw(Bytes{0x00}, 0x9000);
    }
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    m_personalized = false;
    return sw(0x9000);
  case 0xCA:
    if (m_selected != SEL_CM)
      return sw(0x6A88);
    if (p1 == 0x9F && p2 == 0x7F)
      return withSw(tlv(0x9F7F, Cplc()), 0x9000);
    if (p1 == 0xDF && p2 == 0x64) {
      Bytes v{static_cast<unsigned char>(m_freeSpace >> 24), static_cast<unsigned char>(m_freeSpace >> 16),
              static_cast<unsigned char>(m_freeSpace >> 8), static_cast<unsigned char>(m_freeSpace)};
      Bytes obj = tlv(0xDF64, v);
      if (m_freeSpaceWrongLe && le != obj.size())
        return sw(static_cast<std::uint16_t>(0x6C00 | obj.size()));
      return withSw(obj, 0x9000);
    }
    return sw(0x6A88);
  case 0xDB:
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    if (p1 != 0x3F || p2 != 0xFF) {
      m_puts.push_back(data);
      return sw(0x9000);
    }
    m_putChain.insert(m_putChain.end(), data.begin(), data.end());
    if ((cla & 0x10) == 0) {
      Bytes whole;
      whole.swap(m_putChain);
      m_puts.push_back(whole);
      // Policies and other data under other tags are only recorded.
      return StoreSdo(whole);
    }
    return sw(0x9000);
  case 0xDA:
    // Security policies: recorded.
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    m_puts.push_back(data);
    return sw(0x9000);
  case 0x47:
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    return Generate(data);
  case 0xCB:
    if (m_selected != SEL_APPLET)
      return sw(0x6A86);
    if (p1 != 0x3F || p2 != 0xFF)
      return sw(0x6A88);
    return ReadSdo(data);
  default:
    return sw(0x6D00);
  }
}

int RunIas(int model, bool twoApplications)
{
  IasCard card(model);
  if (twoApplications)
    card.AddSecondApplication();
  LineCard line;
  line.atr = [&card] { return card.Atr(); };
  line.reset = [&card] { card.Reset(); };
  // CARDSIM_IAS_CONTENTS=FILE: what the card holds (Contents), one line a
  // thing, written anew after every command, for a test to look into.
  const char* contents = std::getenv("CARDSIM_IAS_CONTENTS");
  const std::string contentsFile = contents != nullptr ? contents : "";
  // CARDSIM_IAS_ALTER=FILE: before a command, the lines of FILE (where it
  // exists) change the card's files as Alter describes; FILE is then
  // renamed FILE.done, or FILE.bad when a line did not apply.
  const char* alter = std::getenv("CARDSIM_IAS_ALTER");
  const std::string alterFile = alter != nullptr ? alter : "";
  line.process = [&card, contentsFile, alterFile](const IasCard::Bytes& apdu) {
    if (!alterFile.empty()) {
      if (FILE* f = std::fopen(alterFile.c_str(), "r")) {
        bool applied = true;
        char text[2600];
        while (std::fgets(text, sizeof text, f) != nullptr)
          if (text[0] != '\n' && !card.Alter(text))
            applied = false;
        std::fclose(f);
        std::rename(alterFile.c_str(), (alterFile + (applied ? ".done" : ".bad")).c_str());
      }
    }
    IasCard::Bytes answer = card.Process(apdu);
    if (!contentsFile.empty()) {
      const std::string part = contentsFile + ".part";
      if (FILE* f = std::fopen(part.c_str(), "w")) {
        for (const std::string& thing : card.Contents())
          std::fprintf(f, "%s\n", thing.c_str());
        if (std::fclose(f) == 0)
          std::rename(part.c_str(), contentsFile.c_str());
      }
    }
    return answer;
  };
  line.maxLine = 2 * 300;
  return ServeLines(line);
}

}  // namespace cardsim
