// Value types through which the card library passes key material and domain
// parameters: unsigned big-endian numbers, RSA keys, (P, Q, G) domains and
// symmetric key sets. Every one wipes its bytes before releasing them.
#ifndef LIBSMARTCARD_SC_CRYPTOTYPES_H
#define LIBSMARTCARD_SC_CRYPTOTYPES_H

#include <cstdint>

#include "sc_bytes.h"
#include "sc_crypto.h"

// An unsigned number, big-endian, possibly with leading zero bytes. An empty
// number (no array, or stored length 0) reads as the single byte 00.
class SCBigNum {
public:
  SCBigNum() = default;
  SCBigNum(const unsigned char* bytes, unsigned int len);
  SCBigNum(const unsigned char* bytes, unsigned int len, bool normalize);
  SCBigNum(const SCBigNum& other, bool normalize = false);
  SCBigNum& operator=(const SCBigNum& other);
  ~SCBigNum() { clear(); }

  const unsigned char* getStoredNumber() const { return m_data; }
  unsigned int getStoredLength() const { return m_length; }
  unsigned int getAllocatedLength() const { return m_allocated; }
  const unsigned char* getNumber() const;
  unsigned int getLength() const { return isEmpty() ? 1u : m_length; }
  unsigned int getSize() const { return getLength(); }
  const unsigned char* getNormalizedNumber() const;
  unsigned int getNormalizedLength() const;
  unsigned int getNormalizedSize() const { return getNormalizedLength(); }
  unsigned int getBitLength() const;
  bool isZero() const;
  bool isEmpty() const { return m_data == nullptr || m_length == 0; }

  // Sign of the result orders the numbers; leading zero bytes do not count.
  static int compare(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen);
  int compare(const unsigned char* bytes, unsigned int len) const;
  int compare(const SCBigNum& other) const;
  static int compare(const SCBigNum& a, const SCBigNum& b) { return a.compare(b); }
  bool operator==(const SCBigNum& o) const { return compare(o) == 0; }
  bool operator!=(const SCBigNum& o) const { return compare(o) != 0; }
  bool operator>=(const SCBigNum& o) const { return compare(o) >= 0; }
  bool operator<=(const SCBigNum& o) const { return compare(o) <= 0; }
  bool operator>(const SCBigNum& o) const { return compare(o) > 0; }
  bool operator<(const SCBigNum& o) const { return compare(o) < 0; }

  bool setNumber(const unsigned char* bytes, unsigned int len);
  bool setNumberNormalized(const unsigned char* bytes, unsigned int len);
  bool SetNumber32(unsigned int value);
  bool setNumber64(unsigned int low, unsigned int high);
  bool normalize();
  bool setZero(unsigned int len);
  bool setByte(unsigned int index, unsigned char value, unsigned char mask);
  bool setBit(unsigned int bit, bool on);
  unsigned char* setSize(unsigned int len, bool keep);
  bool ensureSize(unsigned int len, bool keep);
  bool reallocate(unsigned int len, bool keep);
  void clear();

  static unsigned char* allocate(unsigned int size, bool zero);
  static void freemem(unsigned char* bytes, unsigned int len);
  bool containsMemory(const unsigned char* bytes, unsigned int len) const;

private:
  unsigned char* m_data = nullptr;
  unsigned int m_length = 0;
  unsigned int m_allocated = 0;
};

struct SCRsaPublicKey {
  SCBigNum modulus;
  SCBigNum publicExponent;
  std::int32_t attribute = -1;
  void clear();
};

// Components in the order of PKCS#1's RSAPrivateKey: n, e, d, p, q, dP, dQ, qInv.
struct SCRsaPrivateKey {
  SCBigNum modulus;
  SCBigNum publicExponent;
  SCBigNum privateExponent;
  SCBigNum prime1;
  SCBigNum prime2;
  SCBigNum exponent1;
  SCBigNum exponent2;
  SCBigNum coefficient;
  std::int32_t attribute = -1;
  void clear();
};

struct SCDssParams {
  SCBigNum P;
  SCBigNum Q;
  SCBigNum G;
  void clear();
};

struct SCSymKeySetParams {
  SCSymKeySetParams(unsigned char keyVersion, SCBcAlgo cipher) : keyVersion(keyVersion), cipher(cipher) {}
  unsigned char keyVersion;
  SCBcAlgo cipher;
  std::int32_t attr[6] = {-1, -1, -1, -1, -1, -1};
  std::int32_t flags = 0;
  SCBytes buffers[4];
};

struct SCSymKeySet : SCSymKeySetParams {
  SCSymKeySet(unsigned char keyVersion, SCBcAlgo cipher) : SCSymKeySetParams(keyVersion, cipher) {}
  SCBytes keyValues[2];
};

#endif
