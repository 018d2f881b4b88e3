// The certificate database of one context as the core sees it: turns a decoded
// certificate into the lookup keys of the certificate store, stores it through
// the context's database manager, and answers queries by asking the manager for
// candidates under one key and re-checking every candidate against the query.
#ifndef SRC_CRTDB_H
#define SRC_CRTDB_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "dname.h"
#include "signcert.h"
#include "src/db/db_crt_base.h"

#include "MemFile.h"

class DbManager;
struct MRVctx;

// The lookup keys of one certificate, as `insert` hands them to the store.
struct CrtDbKeys {
  std::vector<char> serNumHash;  // SHA-1 of the serialNumber element
  std::vector<char> sbjDnHash;   // SHA-1 of the normalised subject name
  std::vector<char> crtHash;     // SHA-1 of the certificate
  std::vector<char> keyId;       // SHA-1 of the subjectPublicKey bits
  std::string email;             // last e-mail address offered, upper-cased
  std::list<DnFld> fields;       // subject fields and subjectAltName addresses
  std::vector<char> encoding;
  bool isCa = false;
};

// A summary of a certificate that `get` fills on request.
struct CertificateInfo {
  // The first e-mail address, zero-terminated; empty when there is none or it
  // is longer than 128 characters.
  char email[136] = {};
  ASNinteger serialNumber;
  // MD5 of the subject name as the certificate holds it.
  unsigned char sbjDnDigest[16] = {};
  // Set to 1 when the key may be used for encryption; `get` never clears it.
  uint32_t encryptionUsage = 0;
  // Receives the certificate's encoding.
  MemFile encoding;
};

class CrtDb {
public:
  CrtDb() = default;
  // Binds to the context's database manager (not owned).
  void init(MRVctx* ctx);

  // Cursor over all stored certificates: the manager's results (1, -1, 0).
  int top();
  int next();
  int prev();
  int getCrtId(int& id);
  int setCrtId(int id);
  int deleteCert();
  // The current certificate, and its summary when `info` is given: 1, or 0
  // when there is none or it does not decode.
  int get(SignedCertificate& cert, CertificateInfo* info = nullptr);

  // 1 stored or already stored, 0 failure (also when no manager is bound or a
  // key cannot be computed).
  int insert(SignedCertificate& cert);

  // Finds append the accepted certificates (owned by the list) and, when `ids`
  // is given, their store identifiers: 1 found, 3 nothing found, 0 failure.
  int findCaCerts(ASNsequenceList<SignedCertificate>& out);
  int find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const std::vector<char>& crtHash,
           int restrict);
  int find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const ASNinteger& serial);
  int find(SignedCertificate& out, long* id, const DistinguishedName& issuer, const ASNinteger& serial);
  int find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const DistinguishedName& issuer,
           const ASNoctstr& keyId, int restrict);
  int find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const DistinguishedName& subject,
           int restrict);
  int find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, ASNobjectId& type, const char* value,
           int restrict);
  int find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const char* email, int restrict);

  // Removes the first stored certificate with the same issuer and serial number:
  // 1 (also when none matches), 3 empty store, 0 failure.
  int removeCert(SignedCertificate& cert);
  // Deletes every certificate expired at `time` (seconds since the epoch);
  // *removed is reset, *kept only incremented. 1 or 0.
  int removeCertsOverTime(long time, int* removed, int* kept);
  // removeCertsOverTime at the current time.
  int rebuild(long unused, int* removed, int* kept);

  // The keys `insert` stores; false when one cannot be computed.
  static bool computeKeys(SignedCertificate& cert, CrtDbKeys& keys);
  // SHA-1 over the subjectPublicKey bits (unused-bits octet excluded); throws
  // when the key holds no bits.
  static std::vector<char> keyIdOf(const SignedCertificate& cert);

private:
  template <class Pred>
  int collect(int managerResult, std::list<CrtItem>& items, ASNsequenceList<SignedCertificate>& out,
              std::list<int>* ids, Pred accept);
  // Reads and decodes the current certificate: 1, else 0.
  int readCurrent(SignedCertificate& cert);
  // Deletes the current certificate and moves to the following one; `more`
  // tells whether there is one. 1 or 0.
  int deleteCurrent(bool& more);

  DbManager* m_mgr = nullptr;
};

// Free predicates of the finds (the unnamed integers are not used).
bool checkSerNumInCert(SignedCertificate& cert, const ASNinteger& serial, int, int);
bool checkCaCert(SignedCertificate& cert, int, int, int);
// With restrict 0 true; otherwise true unless a keyUsage extension allows
// neither keyEncipherment nor dataEncipherment or does not decode.
bool checkKeyUsage(SignedCertificate& cert, int restrict);
bool checkDnInCert(SignedCertificate& cert, const DistinguishedName& subject, int restrict, int);
bool checkDnFldInCert(SignedCertificate& cert, ASNobjectId& type, const char* value, int restrict);

#endif
