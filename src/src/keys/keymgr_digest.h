#pragma once
// The digest framing the key manager signs with: a hash's digest length and
// the DER DigestInfo around a digest.
#include <vector>

#include "LvHash.h"

class ASNobjectId;

namespace keymgr_digest {

// The length of a hash's digest (also its object identifier into `oid` when
// given), 0 for a hash without an object identifier.
int digestLength(LvHashAlgo hash, ASNobjectId* oid = nullptr);

// SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING } around a digest of the
// hash's own length; false for a hash without an object identifier.
bool digestInfo(LvHashAlgo hash, const unsigned char* digest, std::vector<unsigned char>& out);

}  // namespace keymgr_digest
