// The header writer of RFC 1421 messages: the fields of a PEMinfo in their
// fixed order, every Base64 value on indented continuation lines of 64
// characters, serial numbers as whole decimal integers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base64.h"
#include "Base64File.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "algmap.h"
#include "algnames.h"
#include "asnoids.h"
#include "src/src/pem/peminfo.h"
#include "src/src/pem/pemwriter.h"

namespace {

const char kBeginLine[] = "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n";
const char kEndLine[] = "-----END PRIVACY-ENHANCED MESSAGE-----\r\n";

int put(GenericFile* out, const char* text)
{
  return out->write(std::strlen(text), text) == 0 ? 0 : -1;
}

// The DER of an object into a growable stream; false when it cannot be encoded.
bool encode(const ASNobject& object, MemFile& der)
{
  return object.write(&der) > 0 && der.len > 0;
}

// A Base64 value of the header: CR LF and one blank before every 64 characters.
void putValue(GenericFile* out, const MemFile& der)
{
  ZUDAVARUVO::encode_txt_to_file(der.pBuf, static_cast<std::size_t>(der.len), out);
}

// Issuer and serial of an identifier field: the DER name as a Base64 value,
// then ",<serial>" on a line of its own. 0, or 62 when the name cannot be
// encoded.
int putIdentifier(GenericFile* out, const DistinguishedName& issuer, const ASNinteger& serial)
{
  MemFile der;
  if (!encode(issuer, der))
    return PEM_ERR_ENCODE;
  putValue(out, der);
  const std::string decimal = pemSerialToDecimal(serial);
  out->fprintf("\r\n ,%s\r\n", decimal.c_str());
  return 0;
}

}  // namespace

std::string pemSerialToDecimal(const ASNinteger& serial)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(serial.getMemory());
  long n = serial.getContentsLength();
  // A certificate serial is a positive INTEGER; a negative one has no form
  // that the reader takes back.
  ZIRIZ_ASSERT(n == 0 || p != NULL);
  ZIRIZ_ASSERT(n == 0 || (p[0] & 0x80) == 0);
  std::vector<unsigned char> magnitude(p, p + n);
  std::string digits;
  // Repeated division by 10 of the big-endian magnitude.
  std::size_t first = 0;
  while (first < magnitude.size() && magnitude[first] == 0)
    ++first;
  while (first < magnitude.size()) {
    unsigned remainder = 0;
    for (std::size_t i = first; i < magnitude.size(); ++i) {
      const unsigned v = remainder << 8 | magnitude[i];
      magnitude[i] = static_cast<unsigned char>(v / 10);
      remainder = v % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
    while (first < magnitude.size() && magnitude[first] == 0)
      ++first;
  }
  if (digits.empty())
    digits = "0";
  return std::string(digits.rbegin(), digits.rend());
}

const char* pemCipherName(const ASNobjectId& oid)
{
  unsigned int block = 0;
  LvBcAlgo algo = LV_BC_ALGO_AES;
  int keyLength = 0;
  if (bcOidToParameters(oid, &block, &algo, nullptr, nullptr, &keyLength) != 1)
    return nullptr;
  switch (algo) {
  case LV_BC_ALGO_AES:
    return keyLength == 16 ? "RIJNDAEL-128-CBC"
           : keyLength == 24 ? "RIJNDAEL-192-CBC"
           : keyLength == 32 ? "RIJNDAEL-256-CBC"
                             : nullptr;
  case LV_BC_ALGO_TDES: return "DES3-EDE-CBC";
  case LV_BC_ALGO_DES_EEE: return "DES3-EEE-CBC";
  case LV_BC_ALGO_DES_XEEEX: return "DES3-XEEEX-CBC";
  default: return nullptr;
  }
}

const char* pemMicName(const AlgorithmIdentifier& signatureAlgorithm, const AlgorithmIdentifier& digestAlgorithm)
{
  const ASNobjectId& sig = signatureAlgorithm.algorithm;
  if (isRsaPkcsV15SigAndDigOid(sig) || sig == OID_rsaEncryption) {
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    if (digestOidToParameters(digestAlgorithm.algorithm, nullptr, &hash, nullptr) != 1)
      return nullptr;
    switch (hash) {
    case LV_HASH_DHF_ALGO_MD5: return "RSA-MD5,RSA,";
    case LV_HASH_DHF_ALGO_SHA1: return "RSA-SHA1,RSA,";
    case LV_HASH_DHF_ALGO_SHA224: return "RSA-SHA224,RSA,";
    case LV_HASH_DHF_ALGO_SHA256: return "RSA-SHA256,RSA,";
    case LV_HASH_DHF_ALGO_SHA384: return "RSA-SHA384,RSA,";
    case LV_HASH_DHF_ALGO_SHA512: return "RSA-SHA512,RSA,";
    default: return nullptr;
    }
  }
  // The only other MIC the format names; a DSA signature over another digest
  // would be announced falsely.
  if (sig == OID_DSA_WITH_SHA1)
    return "DSA-SHA1,DSA,";
  return nullptr;
}

SignedCertificate* findCertificate(ASNsetList<SignedCertificate>& certificates, const IssuerAndSerialNumber& id)
{
  for (__ListPosition* p = certificates.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* c = certificates.GetNext(p);
    if (c->tbsCertificate.serialNumber == id.serialNumber && c->tbsCertificate.issuer == id.issuer)
      return c;
  }
  return nullptr;
}

int PEMinfo::writePEMheader(GenericFile* out, long length)
{
  ZIRIZ_ASSERT(out != NULL);
  put(out, kBeginLine);
  put(out, "Proc-Type: 4,");
  const bool encrypted = procType == PROC_ENCRYPTED || procType == PROC_ENCRYPTED_BIN;
  const AlgorithmIdentifier& cipher = envelopedData.encryptedContentInfo.contentEncryptionAlgorithm;
  unsigned int block = 0;
  const char* cipherName = nullptr;
  if (encrypted) {
    ZIRIZ_ASSERT(bcOidToParameters(cipher.algorithm, &block, nullptr, nullptr, nullptr, nullptr) == 1);
    cipherName = pemCipherName(cipher.algorithm);
    ZIRIZ_ASSERT(cipherName != NULL && block > 0);
  }
  switch (procType) {
  case PROC_MIC_ONLY: put(out, "MIC-ONLY\r\n"); break;
  case PROC_ENCRYPTED: put(out, "ENCRYPTED\r\n"); break;
  case PROC_ENCRYPTED_BIN: {
    // The CBC ciphertext: padding of 1 to B bytes.
    ZIRIZ_ASSERT(length >= 0);
    const long long ciphertext = static_cast<long long>(length) + block - static_cast<long long>(length) % block;
    out->fprintf("ENCRYPTED,%lld\r\n", ciphertext);
    break;
  }
  default: ZIRIZ_ASSERT(procType == PROC_MIC_ONLY);
  }
  put(out, "Content-Domain: RFC822\r\n");

  if (encrypted) {
    ASNoctstr iv;
    ZIRIZ_ASSERT(cipher.parametersPresent && iv.readAny(&cipher.parameters) == 1);
    out->fprintf("DEK-Info: %s,\r\n", cipherName);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(iv.getMemory());
    for (long i = 0; i < iv.getContentsLength(); ++i)
      out->fprintf("%2.2X", b[i]);
    put(out, "\r\n");
  }

  for (__ListPosition* p = signedData.signerInfos.GetHeadPosition(); p != nullptr;) {
    SignerInfo* signer = signedData.signerInfos.GetNext(p);
    // The MIC name first, so that nothing of an originator the format cannot
    // describe is written.
    const char* mic = pemMicName(signer->signatureAlgorithm, signer->digestAlgorithm);
    ZIRIZ_ASSERT(mic != NULL);
    SignedCertificate* cert = findCertificate(signedData.certificates, signer->issuerAndSerialNumber);
    if (cert != nullptr) {
      out->fprintf("%s:", "Originator-Certificate");
      MemFile der;
      if (!encode(*cert, der))
        return PEM_ERR_ENCODE;
      putValue(out, der);
      put(out, "\r\n");
    } else {
      put(out, "Originator-ID-Asymmetric:");
      const int r = putIdentifier(out, signer->issuerAndSerialNumber.issuer, signer->issuerAndSerialNumber.serialNumber);
      if (r != 0)
        return r;
    }
    put(out, "MIC-Info: ");
    put(out, mic);
    ZUDAVARUVO::encode_txt_to_file(signer->signature.getMemory(),
                                   static_cast<std::size_t>(signer->signature.getContentsLength()), out);
    put(out, "\r\n");
  }

  if (encrypted) {
    for (__ListPosition* p = envelopedData.recipientInfos.GetHeadPosition(); p != nullptr;) {
      RecipientInfo* recipient = envelopedData.recipientInfos.GetNext(p);
      ZIRIZ_ASSERT(recipient->getChosen() == &recipient->ktri);
      const KeyTransRecipientInfo& ktri = recipient->ktri;
      put(out, "Recipient-ID-Asymmetric:");
      const int r = putIdentifier(out, ktri.rid.issuer, ktri.rid.serialNumber);
      if (r != 0)
        return r;
      put(out, "Key-Info: RSA,");
      ZUDAVARUVO::encode_txt_to_file(ktri.encryptedKey.getMemory(),
                                     static_cast<std::size_t>(ktri.encryptedKey.getContentsLength()), out);
      put(out, "\r\n");
    }
  }
  put(out, "\r\n");
  return 0;
}

int PEMinfo::writePEMtrailer(GenericFile* out) { return writePEMtrailer(out, true); }

int PEMinfo::writePEMtrailer(GenericFile* out, bool lineOpen)
{
  if (lineOpen)
    put(out, "\r\n");
  put(out, kEndLine);
  return 0;
}

int pemWriteMicOnlyCopy(PEMinfo& info, GenericFile* src, std::int64_t start, GenericFile* out2, int positionError)
{
  const std::int32_t type = info.procType;
  info.procType = PEMinfo::PROC_MIC_ONLY;
  struct Restore {
    PEMinfo& i;
    std::int32_t t;
    ~Restore() { i.procType = t; }
  } restore{info, type};
  if (src->set_pos(start) != 0)
    return positionError;
  int r = info.writePEMheader(out2, 0);
  if (r != 0)
    return r;
  Base64File b64(out2, 64, 0);
  const short c = src->copyTo(b64);
  if (c == -2)
    return 62;
  if (c != 0)
    return 59;
  if (b64.flush() != 0)
    return 62;
  return info.writePEMtrailer(out2, b64.lineOpen());
}
