#pragma once
// The abstract view of one signature that the verifier, the interface and the
// operations extending a signature work on, whether it is a CMS signer or an
// XML signature; the vocabulary of signature forms and the document digest
// algorithms met while analysing it.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "algid.h"
#include "asngent.h"
#include "asnsetl.h"
#include "issuerserial.h"
#include "signcert.h"
#include "src/api/cades/sigrefs.h"
#include "src/api/cades/sigvalues.h"
#include "src/pkcs11/pkcs11ErrorTranslations.h"
#include "src/api/core/mrvenums.h"

struct MRVctx;
class SigInfo;
class TimeStampToken;
class ItemsToArchive;

// Form of a signature; the numbers are part of the interface and of stored
// results: 2 raw signature value, 3 plain CMS or XML signature, 4 BES,
// 5 T, 6 C, 7 and 8 X types 1 and 2, 9 X-L, 10 and 11 X-L types 1 and 2,
// 12 A; 0 before analysis.
typedef int SignatureForm;

// Kind of a time-stamp token of a signature: 0 signature time stamp, 5 archive
// time stamp.
typedef int TimeStampType;

// The text of the ETSI commitment type k (1 proof of origin, 2 of receipt,
// 3 of delivery, 4 of sender, 5 of approval, 6 of creation) in `lang`; ""
// for another k. CMS and XML signatures show the same texts.
const char* commitmentTypeText(int k, ml::Lang lang);

// The signed attributes of one signature.
class SignedAttributes {
public:
  virtual ~SignedAttributes() = default;

  // Number of signed attributes; 0 when the signature has none.
  virtual long getAttributesCount() = 0;
  // The attribute at `index` as its code and its text in `lang`, in a new
  // zero-terminated buffer of `*length` octets; 0, or 20 for a bad index.
  virtual int getAttribute(long index, SignedAttributeType* type, void** buffer, long* length, ml::Lang lang) = 0;
  // Certificate hash of the signing-certificate attribute and its algorithm
  // (an LvHashAlgo; 0 when there is no such attribute).
  virtual std::string getSgnCertHash() const = 0;
  virtual int getSgnCertHashAlgo() const = 0;
  virtual ASNgenTime getSigningTime() const = 0;
  // 1 when a signing time was found, else 0.
  virtual int isSigningTime() const = 0;
};

class SignatureProperties {
public:
  SignatureProperties(MRVctx* ctx, bool isTimeStamp, bool ignoreDigestMismatch);
  SignatureProperties(const SignatureProperties&) = delete;
  SignatureProperties& operator=(const SignatureProperties&) = delete;
  virtual ~SignatureProperties();

  // Display name of a form; the CMS or the XML family by `isXml`.
  static const char* signatureFormToString(SignatureForm form, bool isXml);
  // Appends a document digest algorithm unless it is listed already.
  void addMsgDgstAlgorithm(LvHashAlgo algo);
  // New zero-terminated text (array new): the names of the document digest
  // algorithms in list order, joined by commas; "nieznana" for none.
  char* getDocHashAlgoNames() const;

  // Parses the signature and fills the fields and lists: 0 or an error code.
  virtual int analyze(ml::Lang lang) = 0;
  virtual bool isXmlSignature() const = 0;
  // The document digests match those the signature carries.
  virtual bool checkMessageDigests() const = 0;
  // Null when the signature has no signed attributes.
  virtual SignedAttributes* getSignedAttributes() = 0;
  // With a null `buf` stores the length of the signature value in `*len`;
  // with a buffer of that size copies the value.
  virtual void getSignatureValue(unsigned char* buf, unsigned* len) const = 0;
  virtual unsigned getCounterSignatureCount() const = 0;
  // Null when `i` is out of range.
  virtual SigInfo* getCounterSignature(unsigned i) = 0;
  // The digest over which the signature value was computed.
  virtual void getMessageDigestValue(LvHashAlgo algo, std::string& out) const = 0;
  // The digest a signature time stamp of this signature must cover.
  virtual void getSignatureDigestValue(TimeStampToken* token, LvHashAlgo algo, std::string& out) const = 0;
  // The candidate digests the archive time stamp may cover.
  virtual void getArchiveDigestValue(TimeStampToken* token, LvHashAlgo algo, std::list<std::string>& out) = 0;
  virtual IssuerAndSerialNumber* getIssuerAndSerialNumber() const = 0;
  virtual void replaceTimeStampToken(const TimeStampToken* token, TimeStampType type) = 0;
  // The getters below return null when the signature has no such data; what
  // they return stays valid until the object is destroyed or changed.
  virtual const ASNsetList<SignedCertificate>* getCertificates() const = 0;
  virtual SignatureCrtValues* getCrtValues() const = 0;
  virtual SignatureRevValues* getRevValues() const = 0;
  virtual SignatureCrtValues* getTstCrtValues() const = 0;
  virtual SignatureRevValues* getTstRevValues() const = 0;
  virtual SignatureCrtRefs* getCrtRefs() const = 0;
  virtual SignatureCrlOrOcspRefs* getCrlOrOcspRefs() const = 0;
  // In the order of the signature.
  virtual const std::vector<std::shared_ptr<TimeStampToken>>& getSignatureTimeStampTokens() const = 0;
  // Newest first.
  virtual const std::list<std::shared_ptr<TimeStampToken>>& getArchiveTimeStampTokens() const = 0;
  virtual void addSignatureTimeStampToken(std::shared_ptr<TimeStampToken> token) = 0;
  virtual void addArchiveTimeStampToken(std::shared_ptr<TimeStampToken> token) = 0;
  virtual void addArchiveForm(MRVctx* tsaCtx) = 0;
  virtual void addRefForm(const ItemsToArchive* items) = 0;
  virtual void addLongForm(const ItemsToArchive* items) = 0;

  // 0 RSA PKCS#1 v1.5, 1 DSA, 2 ECDSA, 3 RSA-PSS.
  int signatureScheme;
  // Document digest algorithms, without duplicates, in order of appearance.
  std::list<LvHashAlgo> msgDgstAlgorithms;
  // Digest algorithm of the signature value; 0 when not known.
  LvHashAlgo digestAlgorithm;
  SignatureForm form;
  // The signature inside a time-stamp token rather than a document signature.
  bool isTimeStamp;
  // Set by path building to the signer's certificate in the result's path; not owned.
  SignedCertificate* signerCertificate;
  AlgorithmIdentifier signatureAlgorithm;
  // Not owned.
  MRVctx* ownerCtx;
  // A document digest that does not match does not fail the signed-attribute check.
  bool ignoreDigestMismatch;
  // 1 for a signer of the message, one more per level of counter-signature.
  int nestingLevel;
};
