#pragma once
// The suite's C++ side of the bulk downloads (mrvnet.h): the working forms of
// the logged entry points and the LDAP search they share.
#include "src/api/core/mrvnet.h"
#include "asnseql.h"
#include "signcert.h"

class InfoFile;
class LdapClient;
class SrvDsc;

// `crlCount` (may be null) counts the CRLs stored.
int mrvNetGetAllCRLsAPI(MRVctx* ctx, long* crlCount, long timeoutMs);
// `certCount` and `serverCount` (may be null) count the certificates
// downloaded and the servers that answered; a non-zero `incremental` asks only
// for what is newer than each server's last import.
int mrvNetGetCertificatesFromAllDCsAPI(MRVctx* ctx, int incremental, long* certCount, long* serverCount,
                                       long timeoutMs);
// One named server of the profile, or (null or empty name) the LDAP servers of
// every authority. With `certs` the certificates come back as a new list (the
// caller frees it), otherwise they are stored in the certificate database.
int mrvNetGetAllCertificatesFromLdapAPI(MRVctx* ctx, const char* serverName, const char* filter,
                                        CertificateList** certs, long* certCount, long* serverCount,
                                        int* timeLimit);
// One LDAP search appended to `certs`: 0 or an interface code.
int netLdapClientFindCerts(LdapClient& client, const SrvDsc& server, const char* filter,
                              ASNsequenceList<SignedCertificate>& certs, InfoFile& report, long* serverCount,
                              int* timeLimit);
// The search over the LDAP servers of every authority: the largest code met;
// 72 when `ctx`, `client` or `certs` is null.
int netGetAllCertsFromLdapForAllUniqueCaDn(MRVctx* ctx, LdapClient* client, const char* filter,
                                              ASNsequenceList<SignedCertificate>* certs, long* serverCount,
                                              int* timeLimit);

