// PEMinfo: the description of one RFC 1421 message. The originators live in a
// CMS SignedData (one SignerInfo per originator, the certificates, one digest
// algorithm per MIC) and the encryption in a CMS EnvelopedData (cipher and IV,
// one key-transport RecipientInfo per recipient), so that signing,
// verification and key transport reuse the CMS structures.
#ifndef SRC_PEMINFO_H
#define SRC_PEMINFO_H

#include <cstdint>

#include "GenericFile.h"
#include "envdata.h"
#include "signeddata.h"

class PEMinfo {
public:
  // Processing types: the character that names them.
  enum : std::int32_t {
    PROC_MIC_ONLY = 77,        // 'M': Base64 of the plaintext
    PROC_ENCRYPTED = 69,       // 'E': Base64 of the ciphertext
    PROC_ENCRYPTED_BIN = 83,   // 'S': binary ciphertext of announced length
  };

  PEMinfo();
  ~PEMinfo();
  PEMinfo(const PEMinfo&) = delete;
  PEMinfo& operator=(const PEMinfo&) = delete;

  // Writes the opening boundary and every header field, ending with the empty
  // line (pemwriter.cpp). `length` is the plaintext length, used for type 83
  // only. 0, or 62 when an originator's certificate or name cannot be
  // encoded; a cipher, digest or signature algorithm the format cannot name
  // raises the assertion exception. Write errors of `out` show when the
  // caller flushes and closes it.
  int writePEMheader(GenericFile* out, long length);
  // CR LF and the closing boundary line with its CR LF; 0.
  int writePEMtrailer(GenericFile* out);
  // The closing boundary line with its CR LF, after a CR LF only when the
  // body's last line is still open, so that exactly one line break precedes
  // it (also after an empty body or one that ends a full line); 0.
  int writePEMtrailer(GenericFile* out, bool lineOpen);

  SignedData signedData;
  EnvelopedData envelopedData;
  // 0 while not yet known.
  std::int32_t procType;
  // Input offset of the first character after the header's empty line.
  std::int64_t bodyStart;
  // Type 83: the announced ciphertext length; 77 and 69: the characters from
  // bodyStart to the end of the last Base64 word of the body.
  std::int64_t bodyLength;
};

// The first certificate of the set with the serial number and issuer of
// `id`; null when none has them.
SignedCertificate* findCertificate(ASNsetList<SignedCertificate>& certificates, const IssuerAndSerialNumber& id);

#endif
