#pragma once
// The verifier of one signature, CMS or XML, in every ETSI form: it finds the
// signer's certificate and builds its path, checks the signature value and the
// signed attributes, verifies the path with CRLs and OCSP at the right times,
// verifies signature and archive time stamps, and reports status, reason,
// form and signing time into the result. It also checks single certificates
// for the interface and collects what a verification used for the long-term
// forms.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "LvMgf.h"
#include "asngent.h"
#include "asnint.h"
#include "asnsetl.h"
#include "continfo/continfo.h"
#include "dname.h"
#include "dsapukey.h"
#include "ecpubkey.h"
#include "rsapukey.h"
#include "signcert.h"
#include "signeddata.h"
#include "tsp.h"
#include "src/api/messages/certinfo.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureproperties.h"
#include "src/api/cades/sigvalues.h"
#include "src/src/validation/certpath.h"
#include "src/src/certstore/certstore.h"
#include "src/src/validation/ltvitems.h"

struct MRVctx;
class TimeStampToken;

class SignatureVerifier {
public:
  // Throws MrvApiException 20 for a null context.
  explicit SignatureVerifier(MRVctx* ctx);
  ~SignatureVerifier();
  SignatureVerifier(const SignatureVerifier&) = delete;
  SignatureVerifier& operator=(const SignatureVerifier&) = delete;

  // ---- the entry and the form procedures
  // Analyses the properties and verifies them by their form; the outcome is in
  // `result`. Either time may be null (no timemark; now).
  void verifySignatureETSI(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                           const ASNgenTime* verificationTime);
  void verify_S(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                const ASNgenTime* verificationTime);
  void verify_T(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                const ASNgenTime* verificationTime);
  void verify_LONG(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                   const ASNgenTime* verificationTime);
  void verify_A(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                const ASNgenTime* verificationTime);
  // The verdict lines of `result` (status, reason) as the entry writes them
  // at its end, for a caller that reports them itself.
  static void reportVerdict(MRVctx* ctx, const SigInfo& result, bool isTimeStamp);

  // ---- the signer's certificate and path
  bool buildPath(SigInfo* result, SignatureProperties* props);
  bool buildPathInt(const DistinguishedName& issuer, const ASNinteger& serial, bool isTimeStamp,
                    CertificatePath* path, long* signatureType, SignatureCrtRefs* refs, bool* certificateFound);
  bool buildPathInt(SignedCertificate& cert, bool isTimeStamp, CertificatePath* path, long* signatureType,
                    SignatureCrtRefs* refs);
  bool buildPathAndCheckSignature(SigInfo* result, SignatureProperties* props);

  // ---- extending the signature from what the verification collected
  void addRefForm(SignatureProperties* props);
  void addLongForm(SignatureProperties* props);
  void addArchiveForm(SignatureProperties* props, MRVctx* tsaCtx);

  // ---- signature value and signed attributes
  bool verifySignatureValue(SigInfo* result, SignatureProperties* props);
  bool verifySignedAttributes(SigInfo* result, SignatureProperties* props);
  // The single checks. On false `*reason` is 3 (value does not verify), 4
  // (malformed or empty value) or 1 (the key cannot be used).
  static bool verifySignaturePkcs1Rsa(MRVctx* ctx, RSAPublicKey& key, const unsigned char* sig, unsigned sigLen,
                                      const unsigned char* digest, unsigned digestLen, LvHashAlgo hash,
                                      int* reason);
  static bool verifySignatureRsaPss(MRVctx* ctx, RSAPublicKey& key, const unsigned char* sig, unsigned sigLen,
                                    const unsigned char* digest, unsigned digestLen, LvHashAlgo hash, LvMgfAlgo mgf,
                                    LvHashAlgo mgfHash, unsigned saltLen, int* reason);
  static bool verifySignaturePkcs1Dsa(MRVctx* ctx, DSAPublicKey& key, DSAParameters& params,
                                      const unsigned char* sig, unsigned sigLen, const unsigned char* digest,
                                      unsigned digestLen, LvHashAlgo hash, int* reason);
  static bool verifySignaturePkcs1ECDsa(MRVctx* ctx, ECPublicKey& key, const unsigned char* sig, unsigned sigLen,
                                        const unsigned char* digest, unsigned digestLen, LvHashAlgo hash,
                                        int* reason);
  // RSA keys to the PKCS#1 v1.5 check, every other key to the DSA check.
  bool verifySignaturePkcs1(SignedCertificate& cert, const unsigned char* sig, unsigned sigLen,
                            const unsigned char* digest, unsigned digestLen, LvHashAlgo hash, int* reason);
  // The signer's path first: on a Vorta profile (unless skipDevice) the path
  // is checked on the device within a sequence of its own and the device
  // checks the RSA value (a failed check leaves the sequence open; the
  // device's failures throw 39, 100 or 135); otherwise the certificate form
  // on the path's first certificate.
  bool verifySignaturePkcs1(CertificatePath& path, const unsigned char* sig, unsigned sigLen,
                            const unsigned char* digest, unsigned digestLen, LvHashAlgo hash, int* reason);

  // ---- path and revocation
  // Verifies a built path and lowers `*status` and `*reason`.
  void verifyPath(CertificatePath* path, long long* status, long long* reason, const ASNgenTime* timemark,
                  const ASNgenTime* verificationTime, bool isTimeStamp, long unused = 0,
                  const SignatureCrlOrOcspRefs* refs = nullptr);
  // Builds and verifies the path of one certificate into `info`.
  void verifyCrtStatus(CertInfo* info, const SignedCertificate* cert, const ASNgenTime* timemark,
                       const ASNgenTime* verificationTime);

  // ---- time stamps
  static bool checkTimeStamp(ContentInfo<SignedData>* token, TimeStampTokenInfo* info, LvHashAlgo* algo);
  // The imprint algorithm of an archive time-stamp attribute (any version)
  // holding one token that reads, in an algorithm the digests know; 0 for any
  // other attribute (an unreadable token is reported by the analysis).
  static LvHashAlgo archiveStampImprintAlgo(const Attribute& attr);
  static void verifyTimeStamp(MRVctx* ctx, ContentInfo<SignedData>* token, TimeStampTokenInfo* info,
                              SigInfo* result, SignatureProperties* owner, const std::list<std::string>& digests,
                              LvHashAlgo algo, const ASNgenTime* timemark, const ASNgenTime* verificationTime,
                              bool localPathOnly, bool collectArchiveItems, ItemsToArchive* items);
  bool verifySignatureTimeStamps(SigInfo* result, SignatureProperties* props,
                                 const std::vector<std::shared_ptr<TimeStampToken>>& tokens,
                                 const ASNgenTime* timemark, const ASNgenTime* verificationTime);

  // Weight order of the reasons that leave the revocation status unsettled:
  // above 0 when `a` is more serious than `b`, 0 when either has no weight.
  static int reasonCmp(long long a, long long b);

  bool signatureChecked = false;
  // The entry leaves the verdict lines to its caller, which may still lower
  // the result (a PDF changed after signing) and reports the final one.
  bool verdictByCaller = false;
  unsigned vortaSequence = 0;
  bool skipDevice = false;
  bool collectArchiveItems = false;
  bool localPathOnly = false;
  // Set for the TLS check of a peer: the revocation check is not held to
  // evidence issued after the time checked.
  bool ignoreRevocationTime = false;
  bool pathFromCache = false;
  // Use the system's certificates while building paths (option 54 by default;
  // the TLS caller sets it from option 55).
  bool includeSystemCerts = false;
  MRVctx* ctx;
  ItemsToArchive items;
  LCertificateStore tmpStore;
  // Offered besides the signature's own data; not owned.
  const SignatureCrtValues* extraCrtValues = nullptr;
  const SignatureRevValues* extraRevValues = nullptr;
  const ASNsetList<SignedCertificate>* extraCertificates = nullptr;

private:
  // Runs one check of the time-stamp token into the token's fields.
  void checkOneTimeStamp(TimeStampToken& token, SignatureProperties* props, const std::list<std::string>& digests,
                         const ASNgenTime* verificationTime);
  int findPathTwice(CertificatePath* path, SignedCertificate* cert, const DistinguishedName* issuer,
                    const ASNinteger* serial, PATH_TYPE type, SignatureCrtRefs* refs, bool* found);
  void reportSignatureType(long type, bool isTimeStamp);
  void setResult(SigInfo* result, long long status, long long reason);
};

