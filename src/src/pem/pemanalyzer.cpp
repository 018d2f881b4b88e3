#include "src/src/pem/pemanalyzer.h"

#include <cstring>
#include <memory>
#include <new>

#include "Base64.h"
#include "MemFile.h"
#include "algnames.h"
#include "asnoids.h"

namespace {

bool allDecimal(const char* text, int length)
{
  for (int i = 0; i < length; ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return length > 0;
}

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// A DER value read from decoded octets must use them up exactly.
int readExact(ASNobject& object, const unsigned char* data, int length)
{
  MemFile m(const_cast<unsigned char*>(data), length, 0, 0);
  const long r = object.read(&m, length, 0);
  if (r == EASN_MEM)
    return PEManalyzer::PEM_MEMORY;
  return r == length ? PEManalyzer::PEM_OK : PEManalyzer::PEM_SYNTAX;
}

}  // namespace

PEManalyzer::PEManalyzer() : token(PEM_TOK_END), carryLength(0), procType(0) {}

PEManalyzer::~PEManalyzer() = default;

int PEManalyzer::init(GenericFile* in)
{
  carryLength = 0;
  procType = 0;
  Lex::init(in);
  next();
  return token == PEM_TOK_BEGIN ? PEM_OK : PEM_READ;
}

int PEManalyzer::expect(int t)
{
  if (token != t)
    return syntax();
  next();
  return PEM_OK;
}

bool PEManalyzer::isDudMsg() { return isDudMsg(nullptr); }

bool PEManalyzer::isDudMsg(int* type)
{
  if (token != PEM_TOK_BEGIN)
    return false;
  next();
  int found = 0;
  if (check_header(&found) != PEM_OK || expect(PEM_TOK_CONTENT_DOMAIN) != PEM_OK || expect(PEM_TOK_COLON) != PEM_OK ||
      token != PEM_TOK_RFC822)
    return false;
  if (type != nullptr)
    *type = found;
  return true;
}

int PEManalyzer::check_header(int* type)
{
  int r;
  if ((r = expect(PEM_TOK_PROC_TYPE)) != PEM_OK)
    return r;
  if (token != PEM_TOK_COLON)
    return syntax();
  statePrintable();
  next();
  if (token != PEM_TOK_HEX_WORD || yyleng != 1 || yytext[0] != '4')
    return syntax();
  next();
  if ((r = expect(PEM_TOK_COMMA)) != PEM_OK)
    return r;
  int found;
  if (token == PEM_TOK_MIC_ONLY) {
    found = PEMinfo::PROC_MIC_ONLY;
    next();
  } else if (token == PEM_TOK_ENCRYPTED) {
    next();
    if (token != PEM_TOK_COMMA) {
      found = PEMinfo::PROC_ENCRYPTED;
    } else {
      statePrintable();
      next();
      if (token != PEM_TOK_HEX_WORD || yyleng > MAX_WORD || !allDecimal(yytext, yyleng))
        return syntax();
      std::int64_t n = 0;
      // Bounded well below the offset range, so that body start plus length
      // cannot overflow.
      const std::int64_t limit = std::int64_t(1) << 60;
      for (int i = 0; i < yyleng; ++i) {
        if (n > limit / 10)
          return PEM_SYNTAX;
        n = n * 10 + (yytext[i] - '0');
      }
      if (n == 0)
        return PEM_SYNTAX;
      bodyLength = n;
      binaryBody = true;
      found = PEMinfo::PROC_ENCRYPTED_BIN;
      next();
    }
  } else {
    return syntax();
  }
  *type = found;
  return PEM_OK;
}

int PEManalyzer::dek_info(PEMinfo* info)
{
  int r;
  if ((r = expect(PEM_TOK_DEK_INFO)) != PEM_OK || (r = expect(PEM_TOK_COLON)) != PEM_OK)
    return r;
  const ASNobjectId* oid = nullptr;
  switch (token) {
  case PEM_TOK_DES3_EEE_CBC: oid = &OID_DES_EEE3_CBC; break;
  case PEM_TOK_DES3_EDE_CBC: oid = &OID_DES_EDE3_CBC; break;
  case PEM_TOK_DES3_XEEEX_CBC: oid = &OID_DESX_EEE3_CBC; break;
  case PEM_TOK_NASZ_1_CBC: oid = &OID_NASZ1; break;
  case PEM_TOK_RIJNDAEL_128_CBC: oid = &OID_AES128_CBC; break;
  case PEM_TOK_RIJNDAEL_192_CBC: oid = &OID_AES192_CBC; break;
  case PEM_TOK_RIJNDAEL_256_CBC: oid = &OID_AES256_CBC; break;
  default: return token == PEM_TOK_READ_FAILURE ? PEM_READ : PEM_SYMALG;
  }
  unsigned int block = 0;
  if (bcOidToParameters(*oid, &block, nullptr, nullptr, nullptr, nullptr) == 0 || block == 0 || block > 32)
    return PEM_SYMALG;
  next();
  if (token != PEM_TOK_COMMA)
    return syntax();
  statePrintable();
  next();
  // The IV: upper-case hexadecimal, at least one cipher block.
  if (token != PEM_TOK_HEX_WORD || yyleng > MAX_WORD || yyleng < static_cast<int>(2 * block))
    return syntax();
  unsigned char iv[32];
  for (unsigned int i = 0; i < block; ++i)
    iv[i] = static_cast<unsigned char>(hexValue(yytext[2 * i]) << 4 | hexValue(yytext[2 * i + 1]));
  ASNoctstr params;
  if (params.build(reinterpret_cast<const char*>(iv), block) != 1 ||
      !info->envelopedData.encryptedContentInfo.contentEncryptionAlgorithm.build(*oid, &params))
    return PEM_MEMORY;
  next();
  return PEM_OK;
}

int PEManalyzer::decimalSerial(ASNinteger& serial)
{
  if (token != PEM_TOK_HEX_WORD || yyleng > MAX_WORD || !allDecimal(yytext, yyleng))
    return syntax();
  // Big-endian magnitude, built a decimal digit at a time: 64 digits fit in 27 octets.
  unsigned char bytes[32] = {0};
  for (int i = 0; i < yyleng; ++i) {
    unsigned v = static_cast<unsigned>(yytext[i] - '0');
    for (int k = static_cast<int>(sizeof bytes) - 1; k >= 0; --k) {
      v += bytes[k] * 10u;
      bytes[k] = static_cast<unsigned char>(v & 0xFF);
      v >>= 8;
    }
  }
  if (serial.buildNonNegative(bytes, sizeof bytes) != 1)
    return PEM_MEMORY;
  next();
  return PEM_OK;
}

int PEManalyzer::orig_ident(SignerInfo* signer, PEMinfo* info)
{
  if (token == PEM_TOK_ORIGINATOR_CERTIFICATE)
    return certificates(signer, info);
  if (token != PEM_TOK_ORIGINATOR_ID_ASYMMETRIC)
    return syntax();
  next();
  if (token != PEM_TOK_COLON)
    return syntax();
  statePrintable();
  next();
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[MAX_VALUE]);
  if (!buf)
    return PEM_MEMORY;
  int length = 0;
  int r = read_coded(buf.get(), MAX_VALUE, &length);
  if (r != PEM_OK)
    return r;
  if ((r = readExact(signer->issuerAndSerialNumber.issuer, buf.get(), length)) != PEM_OK)
    return r;
  statePrintable();
  if ((r = expect(PEM_TOK_COMMA)) != PEM_OK)
    return r;
  if ((r = decimalSerial(signer->issuerAndSerialNumber.serialNumber)) != PEM_OK)
    return r;
  signer->sidIsKeyId = 0;
  if (token == PEM_TOK_KEY_INFO && procType != PEMinfo::PROC_MIC_ONLY) {
    RecipientInfo scratch;
    return key_info(&scratch);
  }
  return PEM_OK;
}

int PEManalyzer::certificates(SignerInfo* signer, PEMinfo* info)
{
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[MAX_VALUE]);
  if (!buf)
    return PEM_MEMORY;
  bool first = true;
  SignedData& sd = info->signedData;
  while (token == PEM_TOK_ORIGINATOR_CERTIFICATE || token == PEM_TOK_ISSUER_CERTIFICATE) {
    next();
    if (token != PEM_TOK_COLON)
      return syntax();
    statePrintable();
    next();
    int length = 0;
    int r = read_coded(buf.get(), MAX_VALUE, &length);
    if (r != PEM_OK)
      return r;
    SignedCertificate* cert = sd.certificates.AddNewTail();
    if (cert == nullptr)
      return PEM_MEMORY;
    MemFile m(buf.get(), length, 0, 0);
    const long got = cert->readDer(&m, length, 3);
    if (got != length) {
      sd.certificates.DeleteTail();
      return got == EASN_MEM ? PEM_MEMORY : PEM_SYNTAX;
    }
    sd.certificatesPresent = true;
    if (first) {
      signer->issuerAndSerialNumber.issuer = cert->tbsCertificate.issuer;
      signer->issuerAndSerialNumber.serialNumber = cert->tbsCertificate.serialNumber;
      signer->sidIsKeyId = 0;
      first = false;
    }
    if (token == PEM_TOK_KEY_INFO) {
      // A key for the originator itself is read and not kept; only an
      // ENCRYPTED message may carry one here.
      if (procType != PEMinfo::PROC_ENCRYPTED)
        return PEM_OK;
      RecipientInfo scratch;
      if ((r = key_info(&scratch)) != PEM_OK)
        return r;
    }
  }
  return PEM_OK;
}

int PEManalyzer::mic_info(SignedData* signedData, SignerInfo* signer)
{
  int r;
  if ((r = expect(PEM_TOK_MIC_INFO)) != PEM_OK || (r = expect(PEM_TOK_COLON)) != PEM_OK)
    return r;
  LvHashAlgo hash;
  bool rsa = true;
  switch (token) {
  case PEM_TOK_RSA_MD5: hash = LV_HASH_DHF_ALGO_MD5; break;
  case PEM_TOK_RSA_SHA1: hash = LV_HASH_DHF_ALGO_SHA1; break;
  case PEM_TOK_RSA_SHA224: hash = LV_HASH_DHF_ALGO_SHA224; break;
  case PEM_TOK_RSA_SHA256: hash = LV_HASH_DHF_ALGO_SHA256; break;
  case PEM_TOK_RSA_SHA384: hash = LV_HASH_DHF_ALGO_SHA384; break;
  case PEM_TOK_RSA_SHA512: hash = LV_HASH_DHF_ALGO_SHA512; break;
  case PEM_TOK_DSA_SHA1: hash = LV_HASH_DHF_ALGO_SHA1; rsa = false; break;
  default: return token == PEM_TOK_READ_FAILURE ? PEM_READ : PEM_MICALG;
  }
  if (!signer->digestAlgorithm.buildDigestAlgoId(hash) ||
      !(rsa ? signer->signatureAlgorithm.buildRsaPkcsV15SignAlgoId(hash)
            : signer->signatureAlgorithm.buildDsaSignAlgoId(hash)))
    return PEM_MICALG;
  next();
  if ((r = expect(PEM_TOK_COMMA)) != PEM_OK)
    return r;
  if (token != (rsa ? PEM_TOK_RSA : PEM_TOK_DSA))
    return syntax();
  next();
  statePrintable();
  if ((r = expect(PEM_TOK_COMMA)) != PEM_OK)
    return r;
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[MAX_VALUE]);
  if (!buf)
    return PEM_MEMORY;
  int length = 0;
  if ((r = read_coded(buf.get(), MAX_VALUE, &length)) != PEM_OK)
    return r;
  if (signer->signature.build(reinterpret_cast<const char*>(buf.get()), static_cast<unsigned long>(length)) != 1)
    return PEM_MEMORY;
  AlgorithmIdentifier* digest = signedData->digestAlgorithms.AddNewTail();
  if (digest == nullptr)
    return PEM_MEMORY;
  *digest = signer->digestAlgorithm;
  return PEM_OK;
}

int PEManalyzer::key_info(RecipientInfo* recipient)
{
  int r;
  if ((r = expect(PEM_TOK_KEY_INFO)) != PEM_OK || (r = expect(PEM_TOK_COLON)) != PEM_OK ||
      (r = expect(PEM_TOK_RSA)) != PEM_OK)
    return r;
  statePrintable();
  if ((r = expect(PEM_TOK_COMMA)) != PEM_OK)
    return r;
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[MAX_VALUE]);
  if (!buf)
    return PEM_MEMORY;
  int length = 0;
  if ((r = read_coded(buf.get(), MAX_VALUE, &length)) != PEM_OK)
    return r;
  KeyTransRecipientInfo& ktri = recipient->ktri;
  if (ktri.encryptedKey.build(reinterpret_cast<const char*>(buf.get()), static_cast<unsigned long>(length)) != 1 ||
      !ktri.keyEncryptionAlgorithm.build(OID_rsaEncryption, nullptr))
    return PEM_MEMORY;
  ktri.keyEncryptionAlgorithm.setNullParameters();
  return PEM_OK;
}

int PEManalyzer::rec_ident(PEMinfo* info)
{
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[MAX_VALUE]);
  if (!buf)
    return PEM_MEMORY;
  while (token == PEM_TOK_RECIPIENT_ID_ASYMMETRIC) {
    next();
    if (token != PEM_TOK_COLON)
      return syntax();
    statePrintable();
    next();
    std::unique_ptr<RecipientInfo> recipient(new (std::nothrow) RecipientInfo());
    if (!recipient)
      return PEM_MEMORY;
    int length = 0;
    int r = read_coded(buf.get(), MAX_VALUE, &length);
    if (r != PEM_OK)
      return r;
    KeyTransRecipientInfo& ktri = recipient->ktri;
    if ((r = readExact(ktri.rid.issuer, buf.get(), length)) != PEM_OK)
      return r;
    statePrintable();
    if ((r = expect(PEM_TOK_COMMA)) != PEM_OK)
      return r;
    if ((r = decimalSerial(ktri.rid.serialNumber)) != PEM_OK)
      return r;
    if ((r = key_info(recipient.get())) != PEM_OK)
      return r;
    ktri.version = 0ULL;
    if (!info->envelopedData.recipientInfos.AddTail(recipient.get()))
      return PEM_MEMORY;
    recipient.release();
  }
  return PEM_OK;
}

int PEManalyzer::joinWords(unsigned char* out, long maxLength, long* length, bool body)
{
  if (!isWord())
    return syntax();
  carryLength = 0;
  bool padded = false;
  long total = 0;
  char joined[4 + MAX_WORD];
  unsigned char decoded[3 * (4 + MAX_WORD) / 4];
  while (isWord()) {
    if (yyleng > MAX_WORD)
      return PEM_SYNTAX;
    const int n = carryLength + yyleng;
    if (padded || (body && n < 4))
      return PEM_SYNTAX;  // nothing may follow a padded group
    std::memcpy(joined, carry, static_cast<std::size_t>(carryLength));
    std::memcpy(joined + carryLength, yytext, static_cast<std::size_t>(yyleng));
    const int whole = n / 4 * 4;
    if (whole > 0) {
      const long got = base64_decode_buffer(joined, whole, decoded);
      if (got <= 0)
        return PEM_SYNTAX;
      padded = joined[whole - 1] == '=';
      if (out != nullptr) {
        if (total + got > maxLength)
          return PEM_SYNTAX;
        std::memcpy(out + total, decoded, static_cast<std::size_t>(got));
      }
      total += got;
    }
    carryLength = n - whole;
    std::memcpy(carry, joined + whole, static_cast<std::size_t>(carryLength));
    next();
  }
  // A value ends with a complete group; a partial one would otherwise run
  // into the next value.
  if (carryLength != 0) {
    carryLength = 0;
    return PEM_SYNTAX;
  }
  if (length != nullptr)
    *length = total;
  return PEM_OK;
}

int PEManalyzer::read_coded(unsigned char* buffer, unsigned maxLength, int* length)
{
  long total = 0;
  const int r = joinWords(buffer, static_cast<long>(maxLength), &total, false);
  if (r == PEM_OK)
    *length = static_cast<int>(total);
  return r;
}

int PEManalyzer::read_coded(PEMinfo*)
{
  return joinWords(nullptr, 0, nullptr, true);
}

int PEManalyzer::start_analize(PEMinfo* info)
{
  carryLength = 0;
  int r;
  if ((r = expect(PEM_TOK_BEGIN)) != PEM_OK)
    return r;
  int type = 0;
  if ((r = check_header(&type)) != PEM_OK)
    return r;
  procType = type;
  info->procType = type;
  if ((r = expect(PEM_TOK_CONTENT_DOMAIN)) != PEM_OK || (r = expect(PEM_TOK_COLON)) != PEM_OK ||
      (r = expect(PEM_TOK_RFC822)) != PEM_OK)
    return r;
  const bool encrypted = type != PEMinfo::PROC_MIC_ONLY;
  if (encrypted && (r = dek_info(info)) != PEM_OK)
    return r;
  do {
    std::unique_ptr<SignerInfo> signer(new (std::nothrow) SignerInfo());
    if (!signer)
      return PEM_MEMORY;
    if ((r = orig_ident(signer.get(), info)) != PEM_OK || (r = mic_info(&info->signedData, signer.get())) != PEM_OK)
      return r;
    if (!info->signedData.signerInfos.AddTail(signer.get()))
      return PEM_MEMORY;
    signer.release();
  } while (token == PEM_TOK_ORIGINATOR_CERTIFICATE || token == PEM_TOK_ORIGINATOR_ID_ASYMMETRIC);
  if (encrypted) {
    if (token != PEM_TOK_RECIPIENT_ID_ASYMMETRIC)
      return syntax();
    if ((r = rec_ident(info)) != PEM_OK)
      return r;
  }
  if ((r = expect(PEM_TOK_EMPTY_LINE)) != PEM_OK)
    return r;
  if (type == PEMinfo::PROC_ENCRYPTED || (type == PEMinfo::PROC_MIC_ONLY && token != PEM_TOK_END_BOUNDARY)) {
    if ((r = read_coded(info)) != PEM_OK)
      return r;
  }
  info->bodyStart = bodyStart;
  if (token != PEM_TOK_END_BOUNDARY)
    return syntax();
  info->bodyLength = bodyLength;
  return PEM_OK;
}
