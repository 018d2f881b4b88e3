// Pieces of the RFC 1421 header writer that message creation checks before it
// writes anything (PEMinfo::writePEMheader is declared in peminfo.h).
#ifndef SRC_PEMWRITER_H
#define SRC_PEMWRITER_H

#include <cstdint>
#include <string>

#include "algid.h"
#include "asnint.h"
#include "asnobjid.h"

// Result of the writer when an originator's certificate or a name cannot be
// encoded (EMRV_WR_OUTFILE).
enum { PEM_ERR_ENCODE = 62 };

// The whole non-negative INTEGER in decimal, of any length; a negative one
// raises the assertion exception.
std::string pemSerialToDecimal(const ASNinteger& serial);
// The DEK-Info name of a content cipher; null for one the format cannot name.
const char* pemCipherName(const ASNobjectId& oid);
// The MIC-Info algorithm and key type ("RSA-SHA256,RSA,") of a signer's
// signature and digest algorithms; null for a pair the format cannot name.
const char* pemMicName(const AlgorithmIdentifier& signatureAlgorithm, const AlgorithmIdentifier& digestAlgorithm);

class GenericFile;
class PEMinfo;

// The MIC-ONLY form of a message into out2: the same originators (info with
// its processing type switched for the call) over the Base64 of src from
// `start` on. 0, the writer's result, 62 on a write failure, 59 on a read
// failure, positionError when src cannot be positioned.
int pemWriteMicOnlyCopy(PEMinfo& info, GenericFile* src, std::int64_t start, GenericFile* out2, int positionError);

#endif
