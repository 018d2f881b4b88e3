#pragma once
// The signed attributes of one CMS signer as the interface hands them out:
// each attribute as its code and a text in the caller's language.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "asngent.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "attribute.h"
#include "signeddata.h"
#include "signerinfo.h"
#include "src/api/cades/crlcrtvalues.h"
#include "src/api/cades/signatureproperties.h"
#include "src/misc/messagedigests.h"
#include "src/src/net/timestamptoken.h"

struct MsgCtx;
class SigInfo;

class SignedAttributesPkcs7 : public SignedAttributes {
public:
  SignedAttributesPkcs7();
  ~SignedAttributesPkcs7() override;

  long getAttributesCount() override;
  // The attribute at `index` of m_attributes rendered into a new zero-filled
  // array (array new, released with the interface's buffer release) of the
  // text's length plus its terminating zero; 0, or 20 touching nothing for a
  // signer without signed attributes or an index out of range.
  int getAttribute(long index, SignedAttributeType* type, void** buffer, long* length, ml::Lang lang) override;
  std::string getSgnCertHash() const override { return m_sgnCertHash; }
  int getSgnCertHashAlgo() const override { return static_cast<int>(m_sgnCertHashAlgo); }
  ASNgenTime getSigningTime() const override { return m_signingTime; }
  int isSigningTime() const override { return m_hasSigningTime ? 1 : 0; }

  // The signer has signed attributes.
  bool m_present;
  // Copy of the signer's signed attributes.
  ASNsetList<Attribute> m_attributes;
  ASNgenTime m_signingTime;
  bool m_hasSigningTime;
  // Certificate hash of the first entry of the signing-certificate attribute.
  std::string m_sgnCertHash;
  // Its algorithm; 0 when no such attribute was read.
  LvHashAlgo m_sgnCertHashAlgo;
  // Content octets of the message-digest attribute's value.
  std::string m_messageDigest;
};

// The CMS implementation of a signature's properties: one SignerInfo of a
// SignedData, analysed by CAdES rules (algorithms, signed attributes, signer
// identifier, signing-certificate reference, unsigned attributes and the form
// they give), with the digests the verifier compares.
class SignaturePropertiesPkcs7 : public SignatureProperties {
public:
  // `msgCtx` (may be null) is the message context whose digest lists the
  // message pipe fed; without it the object digests the encapsulated content
  // (or m_content) itself. None of the pointers is owned.
  SignaturePropertiesPkcs7(MRVctx* ctx, MsgCtx* msgCtx, SignedData* signedData, SignerInfo* signerInfo,
                           bool isTimeStamp, bool ignoreDigestMismatch);
  ~SignaturePropertiesPkcs7() override;

  // 0, or 89 bad structure, 92 unknown digest algorithm, 100 out of memory,
  // 137 not available with the configured device; each failure writes one
  // error entry to the context's report with its text in `lang`.
  int analyze(ml::Lang lang) override;
  bool isXmlSignature() const override { return false; }
  bool checkMessageDigests() const override;
  SignedAttributes* getSignedAttributes() override { return m_signedAttributes; }
  void getSignatureValue(unsigned char* buf, unsigned* len) const override;
  // As above with its result: 0, or 34 when `*len` is too small (nothing changed).
  int getSignatureValueChecked(unsigned char* buf, unsigned* len) const;
  unsigned getCounterSignatureCount() const override { return static_cast<unsigned>(m_counterSigInfos.size()); }
  SigInfo* getCounterSignature(unsigned i) override;
  void getMessageDigestValue(LvHashAlgo algo, std::string& out) const override;
  void getSignatureDigestValue(TimeStampToken* token, LvHashAlgo algo, std::string& out) const override;
  void getArchiveDigestValue(TimeStampToken* token, LvHashAlgo algo, std::list<std::string>& out) override;
  IssuerAndSerialNumber* getIssuerAndSerialNumber() const override;
  void replaceTimeStampToken(const TimeStampToken* token, TimeStampType type) override;
  const ASNsetList<SignedCertificate>* getCertificates() const override;
  SignatureCrtValues* getCrtValues() const override;
  SignatureRevValues* getRevValues() const override;
  SignatureCrtValues* getTstCrtValues() const override { return nullptr; }
  SignatureRevValues* getTstRevValues() const override { return nullptr; }
  SignatureCrtRefs* getCrtRefs() const override;
  SignatureCrlOrOcspRefs* getCrlOrOcspRefs() const override;
  const std::vector<std::shared_ptr<TimeStampToken>>& getSignatureTimeStampTokens() const override
  {
    return m_signatureTimeStamps;
  }
  const std::list<std::shared_ptr<TimeStampToken>>& getArchiveTimeStampTokens() const override
  {
    return m_archiveTimeStamps;
  }
  void addSignatureTimeStampToken(std::shared_ptr<TimeStampToken> token) override;
  void addArchiveTimeStampToken(std::shared_ptr<TimeStampToken> token) override;
  // The forms (cmsforms.cpp): references (C), values (X-L) and an archive
  // time stamp (A) written into the signer's unsigned attributes; references
  // and values the signer already holds are replaced.
  void addArchiveForm(MRVctx* tsaCtx) override;
  void addRefForm(const ItemsToArchive* items) override;
  void addLongForm(const ItemsToArchive* items) override;

  // Reads the unsigned attributes: time stamps, references, values, archive
  // time stamps and counter-signatures, and raises the form to T, C, X-L or A.
  // With `countersOnly` only the counter-signatures are read. 0, 89, or the
  // code of a value copy above 10.
  int analyzeUnsignedAttributes(bool countersOnly);
  // Append shared copies of the values to m_crtValues / m_revValues; 0.
  int getCrtValues(const ASNsequenceList<SignedCertificate>& certificates);
  int getRevValues(const RevocationValues& values);
  // Checks values held apart from the signer against its references, keeps
  // the ones that match, and looks for the signer's certificate among the
  // SignedData's certificates: 0, or 89 after one error entry.
  int checkCrtCrlRefsAndValues(const ASNsequenceList<SignedCertificate>& certificates,
                               const RevocationValues& values);
  // The signer's certificate among those the SignedData carries: by key
  // identifier (else by the signing-certificate hash) for a signer so named,
  // else by issuer and serial number, of which an empty pair names none.
  // Null when none is carried.
  const SignedCertificate* findCarriedSignerCertificate() const;
  // The digest list in use: the message context's, else the object's own.
  MessageDigestCtxList* getMessageDigest() const;

  // Counter-signatures (cmscountersign.cpp). Two signers are the same
  // counter-signer when their encodings without unsigned attributes have the
  // same SHA-1 digest. The replacements rewrite the counterSignature attribute
  // of `attrs` that holds the same counter-signer as `csSignerInfo`: with the
  // stored one extended by `newAttrs` (a nested counter-signer given anew
  // there replaces the stored one), or with `csSignerInfo` as it is now. A
  // counterSignature attribute that is not one decodable SignerInfo is an
  // internal error.
  static bool hasAttributeTheSameSignerInfo(SignerInfo* a, SignerInfo* b);
  static void replaceCounterSignature(const ASNsetList<Attribute>& newAttrs, ASNsetList<Attribute>& attrs,
                                      SignerInfo* csSignerInfo);
  static void replaceCounterSignature(SignerInfo* csSignerInfo, ASNsetList<Attribute>& attrs);

  MsgCtx* m_msgCtx;
  SignedData* m_signedData;
  SignerInfo* m_signerInfo;
  IssuerAndSerialNumber m_issuerAndSerialNumber;
  MessageDigestCtxList* m_msgDigests;
  MessageDigestCtxList* m_ownMsgDigests;
  MessageDigestCtxList* m_eciDigests;
  SignedAttributesPkcs7* m_signedAttributes;
  SignatureCrlOrOcspRefs m_crlOrOcspRefs;
  SignatureCrtRefs m_crtRefs;
  SignatureCrtValues m_crtValues;
  SignatureRevValues m_revValues;
  std::vector<std::shared_ptr<TimeStampToken>> m_signatureTimeStamps;
  // Newest first.
  std::list<std::shared_ptr<TimeStampToken>> m_archiveTimeStamps;
  // Stands for the signed content of a counter-signature: the signature value
  // of the countersigned signer.
  std::string m_content;
  // m_content is digested instead of the message content; m_signerInfo is then owned.
  bool m_contentGiven;
  // One result per counter-signature, owned; each owns its properties.
  std::list<SigInfo*> m_counterSigInfos;

private:
  int analyzeSignedAttributes(ml::Lang lang);
  int readSigningCertificate(const Attribute& attribute, bool version2, ml::Lang lang);
  // Writes "Błąd podczas analizy podpisu: " and `text` as an error or warning entry.
  void reportAnalysis(const std::string& text, bool warning = false) const;
  void reportVerification(const char* text) const;
  void reportArchive(const char* text) const;
  // The unsigned attributes of rows 9 and 10 of the archive digest: the field,
  // or a copy without the archive time stamps as new as `token` or newer.
  const ASNsetList<Attribute>& archiveUnsignedAttrs(const TimeStampToken* token, ASNsetList<Attribute>& copy) const;
  // The imprint an archive time stamp v3 must carry (cmsarchivev3.cpp): the
  // content type, the content's digest, the signer's signed fields and the
  // token's hash index, after every entry of that index was found among the
  // certificates, revocation values and unsigned attribute values the
  // signature holds. False, with the cause in `fault`, when it cannot be.
  bool archiveV3Digest(const TimeStampToken& token, std::string& out, std::string& fault) const;
  void insertArchiveTimeStamp(std::shared_ptr<TimeStampToken> token);
};

// Sets an integer option of a context for the lifetime of the guard and puts
// the saved value back at its end; does nothing without a context.
class MrvOptionGuard {
public:
  MrvOptionGuard(MRVctx* ctx, long id, long value);
  ~MrvOptionGuard();
  MrvOptionGuard(const MrvOptionGuard&) = delete;
  MrvOptionGuard& operator=(const MrvOptionGuard&) = delete;

private:
  MRVctx* m_ctx;
  long m_id;
  long m_saved;
};

// Recognises a time-stamp token and decodes its token information: content
// present, encapsulated content of type TSTInfo, exactly one signer, the
// content decodes and the imprint's hash algorithm is known (then in `algo`).
// Otherwise false with the outputs unchanged.
bool recogniseTimeStampToken(ContentInfo<SignedData>* token, TimeStampTokenInfo* info, LvHashAlgo* algo);

// Sets `type` from the attribute's identifier, then appends the attribute's
// text in `lang` to `text`. Bad values are told in the text; nothing is thrown
// for them.
void signedAttributeToString(Attribute* attribute, SignedAttributeType& type, std::string& text, ml::Lang lang);
