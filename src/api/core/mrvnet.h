#ifndef SRC_API_CORE_MRVNET_H
#define SRC_API_CORE_MRVNET_H
// Bulk downloads of the interface: the CRLs of every authority of the trusted
// hierarchy (verified, then stored in the CRL database), every certificate of
// their directory-protocol servers, and the certificates an LDAP search gives
// (handed to the caller or stored in the certificate database). Each call
// rebuilds the context's report under "RaportOperacjiSieciowej" and counts
// what it did.
// `crlCount`, `certCount` and `serverCount` (may be null) count the CRLs
// stored, the certificates downloaded and the servers that answered; a
// non-zero `incremental` asks only for what is newer than each server's last
// import. mrvNetGetAllCertificatesFromLdap asks one named server of the
// profile, or (null or empty name) the LDAP servers of every authority; with
// `certs` the certificates come back as a new list (released with
// mrvDeleteObject), otherwise they are stored in the certificate database.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN
int mrvNetGetAllCRLs(MRVctx* ctx, long* crlCount, long timeoutMs) MRV_NOEXCEPT;
int mrvNetGetCertificatesFromAllDCs(MRVctx* ctx, int incremental, long* certCount, long* serverCount,
                                    long timeoutMs) MRV_NOEXCEPT;
int mrvNetGetAllCertificatesFromLdap(MRVctx* ctx, const char* serverName, const char* filter,
                                     CertificateList** certs, long* certCount, long* serverCount,
                                     int* timeLimit) MRV_NOEXCEPT;
MRV_EXTERN_C_END

#endif /* SRC_API_CORE_MRVNET_H */
