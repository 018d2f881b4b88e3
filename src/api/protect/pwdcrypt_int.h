#pragma once
// The C++ side of password-based encryption (pwdcrypt.h): the header's ASN.1
// classes, the stream cores and the working forms behind the entry points.
#include <cstddef>

#include "GenericFile.h"
#include "LvMd5.h"
#include "LvSha1.h"
#include "MemFile.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "src/api/core/mrvlog.h"
#include "src/api/protect/pwdcrypt.h"

// A MemFile that wipes its buffer when it is released.
class SafeMemFile : public MemFile {
public:
  SafeMemFile() : MemFile() {}
};

// PBEParameter ::= SEQUENCE { salt OCTET STRING, iterationCount INTEGER }
class PBEParameter : public ASNsequenceF {
public:
  PBEParameter();
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;

  ASNoctstr salt;
  ASNinteger iterationCount;
};

// AlgoInfo ::= SEQUENCE { algorithm OBJECT IDENTIFIER, params PBEParameter }
class AlgoInfo : public ASNsequenceF {
public:
  AlgoInfo();
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;

  ASNobjectId algorithm;
  PBEParameter params;
};

// HeaderForCrypt ::= SEQUENCE { magic OCTET STRING, version INTEGER,
//                               check OCTET STRING, algoInfo AlgoInfo }
class HeaderForCrypt : public ASNsequenceF {
public:
  HeaderForCrypt();
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;

  // Magic "NCRYPT", `version`, OID_SHA1_WITH_DES, `iterations`, the 16-byte
  // check value and the 8-byte salt; 0 when an octet string cannot be
  // filled, else nonzero.
  int build(int iterations, const char* salt, const char* check, int version);
  const char* getSalt() const { return algoInfo.params.salt.getMemory(); }
  // The iteration count as a signed 32-bit value; false when the INTEGER
  // does not fit one.
  bool getIterCount(long& count) const;

  ASNoctstr magic;
  ASNinteger version;
  ASNoctstr check;
  AlgoInfo algoInfo;
};

// The stream cores. Encryption: `length` bytes of `in` from position 0 under
// a fresh random salt and 10,000 iterations; 59 when `in` holds more or
// fewer bytes. Decryption: the header from the current position, then the
// rest of `length`; 46 for a header that does not read, a wrong password,
// an iteration count above 10,000,000 or bad padding.
int pwdEncryptGenericFile(GenericFile* in, long length, GenericFile* out, Password* password);
int pwdDecryptGenericFile(GenericFile* in, long length, GenericFile* out, Password* password);

// File forms: 56 input, 57 output (also one naming the input file), 62 a
// close that fails; after a failure no output file remains (decrypted
// output is overwritten before it is removed).
int mrvEncryptFileInt(const char* inFile, const char* outFile, Password* password);
int mrvDecryptFileInt(const char* inFile, const char* outFile, Password* password);
// Memory forms: the output buffer passes to the caller (mrvDeleteBufferAPI)
// only on success.
int mrvEncryptMemInt(const char* in, long inLength, char** out, long* outLength, Password* password);
int mrvDecryptMemInt(const char* in, long inLength, char** out, long* outLength, Password* password);

// The interface forms: the password text (20 when null, checked first) as
// a local Password, released on every path.
int mrvEncryptFileAPI(const char* inFile, const char* outFile, const char* passwordText);
int mrvDecryptFileAPI(const char* inFile, const char* outFile, const char* passwordText);
int mrvEncryptMemAPI(const char* in, long inLength, char** out, long* outLength, const char* passwordText);
int mrvDecryptMemAPI(const char* in, long inLength, char** out, long* outLength, const char* passwordText);

