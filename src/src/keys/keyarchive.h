// Key-archive queries: the SOAP envelopes sent to a CA's key-archive service
// and the readers of its replies. The network side (the walk over the CA's
// archive servers and the HTTPS POST) is in the NetworkManager members
// queryForArchivedKey, queryForArchivedKeyCerts and queryForArchivedKeyCertsIds
// (keyarchive.cpp). Results are CommonError codes: 14 no user certificate,
// 27 the service refused (non-zero status), 28 malformed reply, 33 not an
// HTTPS URL, or those of the HTTP POST.
#ifndef SRC_KEYARCHIVE_H
#define SRC_KEYARCHIVE_H

#include <cstddef>
#include <list>
#include <string>

#include "asnseql.h"
#include "commonerror.h"

class ASNinteger;
class RSAPrivateKey;
class SignedCertificate;

// The namespace URI of the key-archive service (prefix ns1 in the envelopes).
// Process-wide setting; a default applies until it is set.
void setKeyArchiveNamespace(const std::string& uri);
std::string keyArchiveNamespace();

// The serial number as the service expects it: upper-case hexadecimal of the
// content octets without leading zero octets, "0" for zero.
std::string keyArchiveSerialHex(const ASNinteger& serial);

// The request envelopes. Text values are escaped for XML. `userId` and
// `domainId` are sent only when both are given.
std::string keyArchiveKeyEnvelope(const std::string& serialHex, bool getCert, const std::string& caName,
                                  const long* userId, const long* domainId);
std::string keyArchiveCertsEnvelope(const std::string& caName);
std::string keyArchiveCertIdsEnvelope(const std::string& caName);

// The reply readers: 0, 27 for a non-zero status or 28 for a malformed reply.
// Every buffer that held key material is cleared before it is released.
CommonError parseArchivedKeyReply(const char* reply, size_t length, bool getCert, RSAPrivateKey& key,
                                  SignedCertificate* cert);
CommonError parseArchivedKeyCertsReply(const char* reply, size_t length, ASNsequenceList<SignedCertificate>& certs);
CommonError parseArchivedKeyCertIdsReply(const char* reply, size_t length, std::list<std::string>& ids);

#endif
