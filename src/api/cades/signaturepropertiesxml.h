#pragma once
// The view of one parsed XML signature (plain XML-DSig or XAdES) that the
// signature verifier judges: the signed info's digest and the value, the
// signer's issuer and serial, the certificates of KeyInfo, the certificate and
// revocation values and the signature time stamps of the unsigned
// properties; and the C and X-L forms written back into the signature.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "asnsetl.h"
#include "issuerserial.h"
#include "signcert.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureproperties.h"
#include "src/api/cades/sigvalues.h"
#include "src/src/net/timestamptoken.h"
#include "src/xml/libxmlsignature/xadesparser.h"

class MVxmlCtx;
class XmlSigParser;

// The signed XAdES properties of one signature, at most one of each kind,
// listed in the order of their kinds: signing time, signing certificate,
// commitment type, signature policy, production place, signer role, data
// object format.
class SignedAttributesXml : public SignedAttributes {
public:
  long getAttributesCount() override { return static_cast<long>(kinds().size()); }
  int getAttribute(long index, SignedAttributeType* type, void** buffer, long* length, ml::Lang lang) override;
  std::string getSgnCertHash() const override { return sgnCertHash; }
  int getSgnCertHashAlgo() const override { return static_cast<int>(sgnCertHashAlgo); }
  ASNgenTime getSigningTime() const override { return signingTime; }
  int isSigningTime() const override { return hasSigningTime ? 1 : 0; }

  // The property's text in `lang`.
  std::string text(SignedAttributeType type, ml::Lang lang) const;

  bool hasSgnCert = false;
  std::string sgnCertHash;
  LvHashAlgo sgnCertHashAlgo = static_cast<LvHashAlgo>(0);
  ASNgenTime signingTime;
  bool hasSigningTime = false;
  // The commitment type identifier (a URI), empty when absent.
  std::string commitment;
  // The other properties as the signature carries them (XML text), each with
  // its presence.
  bool hasPolicy = false;
  std::string policy;
  bool hasProductionPlace = false;
  std::string productionPlace;
  bool hasSignerRole = false;
  std::string signerRole;
  bool hasDataObjectFormat = false;
  std::string dataObjectFormat;

private:
  std::vector<SignedAttributeType> kinds() const;
};

class SignaturePropertiesXml : public SignatureProperties {
public:
  // `parser` has processed its signature; it and `ids` (the identifiers of
  // new elements) outlive the properties.
  SignaturePropertiesXml(MRVctx* ctx, XmlSigParser& parser, MVxmlCtx& ids);
  ~SignaturePropertiesXml() override;

  // 0, or 89 for properties or values that do not read.
  int analyze(ml::Lang lang) override;
  bool isXmlSignature() const override { return true; }
  // Every reference matches, and signed properties are signed.
  bool checkMessageDigests() const override;
  SignedAttributes* getSignedAttributes() override { return &m_signedAttributes; }
  void getSignatureValue(unsigned char* buf, unsigned* len) const override;
  // The etsi:CounterSignature signatures of the unsigned properties, each a
  // result of its own (not verified until the caller asks) over its own
  // parser.
  unsigned getCounterSignatureCount() const override { return static_cast<unsigned>(m_counterSignatures.size()); }
  SigInfo* getCounterSignature(unsigned index) override
  {
    return index < m_counterSignatures.size() ? m_counterSignatures[index].get() : nullptr;
  }
  // The digest of the canonical ds:SignedInfo.
  void getMessageDigestValue(LvHashAlgo algo, std::string& out) const override;
  // The digest of the canonical ds:SignatureValue element.
  void getSignatureDigestValue(TimeStampToken* token, LvHashAlgo algo, std::string& out) const override;
  // The digest an archive time-stamp read from this signature covers: none
  // for another token, or when the referenced data were not digested with
  // `algo`.
  void getArchiveDigestValue(TimeStampToken* token, LvHashAlgo algo, std::list<std::string>& out) override;
  IssuerAndSerialNumber* getIssuerAndSerialNumber() const override;
  void replaceTimeStampToken(const TimeStampToken*, TimeStampType) override {}
  const ASNsetList<SignedCertificate>* getCertificates() const override;
  SignatureCrtValues* getCrtValues() const override;
  SignatureRevValues* getRevValues() const override;
  SignatureCrtValues* getTstCrtValues() const override { return nullptr; }
  SignatureRevValues* getTstRevValues() const override { return nullptr; }
  SignatureCrtRefs* getCrtRefs() const override { return nullptr; }
  SignatureCrlOrOcspRefs* getCrlOrOcspRefs() const override { return nullptr; }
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
  // The archive time stamp is not written through the properties: 137.
  void addArchiveForm(MRVctx* tsaCtx) override;
  void addRefForm(const ItemsToArchive* items) override;
  void addLongForm(const ItemsToArchive* items) override;

  const XadesProperties& properties() const { return m_properties; }
  // The ds:Signature element these properties describe.
  xmlNode* signatureNode() const;
  const XmlSigParser& parser() const { return m_parser; }

private:
  void readValues();
  void readTimeStamps();
  void readCounterSignatures();
  // Newest first by generation time; equal times keep the document order.
  void insertArchiveTimeStamp(std::shared_ptr<TimeStampToken> token, xmlNode* node, bool allObjects);

  // The element each archive time-stamp token was read from.
  struct ArchiveStamp {
    const TimeStampToken* token;
    xmlNode* node;
    bool allObjects;
  };

  XmlSigParser& m_parser;
  MVxmlCtx& m_ids;
  XadesProperties m_properties;
  bool m_xades = false;
  SignedAttributesXml m_signedAttributes;
  std::unique_ptr<IssuerAndSerialNumber> m_issuerSerial;
  ASNsetList<SignedCertificate> m_certificates;
  bool m_hasCertificates = false;
  SignatureCrtValues m_crtValues;
  SignatureRevValues m_revValues;
  std::vector<std::shared_ptr<TimeStampToken>> m_signatureTimeStamps;
  std::list<std::shared_ptr<TimeStampToken>> m_archiveTimeStamps;
  std::vector<ArchiveStamp> m_archiveNodes;
  // The canonicalisation each signature time-stamp names.
  std::vector<std::pair<const TimeStampToken*, std::string>> m_signatureStampMethods;
  std::vector<std::unique_ptr<SigInfo>> m_counterSignatures;
};
