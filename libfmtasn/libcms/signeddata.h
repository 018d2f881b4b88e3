// SignedData: the digest algorithms of the signers, the encapsulated content
// (absent for a detached signature), the certificates and revocation
// information that travel with the signature, and one SignerInfo per
// signer. Read whole, with indefinite lengths, or chunk by chunk while a
// large content passes between two streams; written whole or streaming.
// RevocationInfoChoice and OtherRevocationInfoFormat are the elements of its
// revocation information.
#ifndef LIBCMS_SIGNEDDATA_H
#define LIBCMS_SIGNEDDATA_H

#include "algid.h"
#include "asnany.h"
#include "asnchoice.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"
#include <string>
#include <vector>

#include "LvHash.h"
#include "LvMgf.h"
#include "continfo/continfo.h"
#include "crl.h"
#include "keyiface.h"
#include "signcert.h"
#include "signerinfo.h"

// SEQUENCE { otherRevInfoFormat OBJECT IDENTIFIER, otherRevInfo ANY DEFINED
// BY otherRevInfoFormat }, the value held undecoded.
class OtherRevocationInfoFormat : public ASNsequenceF {
public:
    explicit OtherRevocationInfoFormat(unsigned char tag = 0x30);
    ~OtherRevocationInfoFormat() override;

    OtherRevocationInfoFormat& operator=(const OtherRevocationInfoFormat& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId otherRevInfoFormat;
    ASNany otherRevInfo;
};

// RevocationInfoChoice: a CRL, or another format under [1].
class RevocationInfoChoice : public ASNchoice {
public:
    explicit RevocationInfoChoice(unsigned char tag = 0);
    ~RevocationInfoChoice() override;

    // The chosen alternative copied (ASNchoice::operator=).
    RevocationInfoChoice& operator=(const RevocationInfoChoice& other);

    // crl, other [1], then null.
    ASNobject** getAllowedList() const override;

    SignedCertRevList crl;
    OtherRevocationInfoFormat other;

private:
    ASNobject* m_list[3];
};

// Streaming state of a SignedData: the phases of the chunk-by-chunk read and
// of the streaming write, and the contents octets read so far.
class SignedDataStreamCtx : public ASNStreamCtx {
public:
    SignedDataStreamCtx();
    ~SignedDataStreamCtx() override;

    // Reading: 0 version, 1 digestAlgorithms, 2 encapContentInfo, 3 header
    // after it, 4 certificates, 5 header after them, 6 crls, 7 header after
    // them, 8 signerInfos, 9 done.
    int phase;
    // Writing: 0 version, 1 digestAlgorithms, 2 encapContentInfo,
    // 3 certificates, 4 crls, 5 signerInfos, 6 done.
    int writePhase;
    long length;
};

class SignedData : public ASNsequenceF {
public:
    explicit SignedData(unsigned char tag = 0x30);
    // Deep copy; throws std::bad_alloc, leaving the set concerned empty,
    // when an element cannot be appended.
    SignedData(const SignedData& other);
    ~SignedData() override;

    // Empties the four sets and clears the version and both present flags;
    // the encapsulated content stays.
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    void digestOfBody(LvHash* hash) const override;
    void allocateStreamCtx() override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;
    long doWriteContents(GenericFile* in, bool isLast, GenericFile* out) override;

    // ---- signing (signeddata_sign.cpp); failures raise std::runtime_error ----
    // digestAlgorithms holds the digest identifier of `hash` afterwards.
    void addDigestAlgorithmToSignedData(LvHashAlgo hash);
    // The signer's signatureAlgorithm for the hash and scheme; PSS takes the
    // restrictions of a certificate's RSASSA-PSS key into account.
    void attrForPkcs(SignerInfo* signer, LvHashAlgo hash);
    void attrForECDsa(SignerInfo* signer, LvHashAlgo hash);
    void attrForPss(SignerInfo* signer, LvHashAlgo hash, const SignedCertificate* certificate, LvMgfAlgo mgf);
    // Identifier, digest algorithm and signed attributes of a signer named by
    // issuer and serial number (with the ESS signing certificate over
    // `certDigest` and the signing time), or by subject key identifier.
    void newSignerInfo(SignerInfo* signer, LvHashAlgo hash, const DistinguishedName& issuer,
                       std::vector<char> certDigest, const ASNinteger& serial);
    void newSignerInfo(SignerInfo* signer, LvHashAlgo hash, const ASNoctstr& subjectKeyId);
    // Signs the signer's signed attributes (put into DER order first).
    void createSignaturePkcs(const IRSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash);
    void createSignaturePss(const IRSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash, LvMgfAlgo mgf);
    void createSignatureECDsa(const IECDSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash);
    void createSignaturePkcs(const IECDSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash);
    // One complete signer for `certificate`, which joins the certificates;
    // either attribute list may be null.
    void signPkcs(const IRSAPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                  ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);
    void signPss(const IRSAPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate, LvMgfAlgo mgf,
                 ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);
    void signECDsa(const IECDSAPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                   ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);
    // An ECDSA signer named by subject key identifier, without certificate.
    void signPkcs(const IECDSAPrivateKey& key, LvHashAlgo hash, const ASNoctstr& subjectKeyId,
                  ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);

#if defined(SUITE_MODULE_BUILD)
    // Through any IPrivateKey: the key hashes the signed attributes itself and
    // names the signature algorithm (getAlgorithmIdentifier with `hash`).
    void createSignature(IPrivateKey& key, SignerInfo* signer, LvHashAlgo hash);
    void signPkcs(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                  ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);
    void signPss(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                 ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);
    void signECDsa(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                   ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);
    // A signer named by subject key identifier, without certificate.
    void signPkcs(IPrivateKey& key, LvHashAlgo hash, const ASNoctstr& keyIdentifier,
                  ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes);

private:
    void signWithKey(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                     const std::vector<char>& certDigest, ASNsetList<Attribute>* signedAttributes,
                     ASNsetList<Attribute>* unsignedAttributes);

public:
#endif

    // ---- verifying ----
    // 1 a signer verifies and the content matches its message digest; 0 none
    // verifies or the structure is wrong; -1 no key; -2 an EC signature that
    // cannot be parsed (memory, stream); -4 unknown EC signature algorithm;
    // -5 content absent or digest algorithm unknown; -6 content digest
    // mismatch. `messageDigest` receives the verified signer's message digest.
    int verify(SignedCertificate* certificate, std::string& messageDigest);
    int verify(ECPublicKey* key, std::string& messageDigest);
    // The first `digestLength` octets of the digest of `length` octets into
    // the buffer that begins at `digest`; crypto failures raise ZirizException.
    static void countHash(LvHashAlgo hash, unsigned char* data, unsigned int length, unsigned char& digest,
                          unsigned int& digestLength);

    ASNinteger version;
    ASNsetList<AlgorithmIdentifier> digestAlgorithms;
    ContentInfo<ASNoctstr> encapContentInfo;
    ASNsetList<SignedCertificate> certificates;
    bool certificatesPresent;
    ASNsetList<RevocationInfoChoice> crls;
    bool crlsPresent;
    ASNsetList<SignerInfo> signerInfos;

private:
    // Dispatches one element read whole after the encapsulated content.
    long takeElement(const ASNany& element, ASNsetList<class CertificateChoices>& choices, bool& certsRead,
                     bool& crlsRead, bool& signersRead, bool ndef);
    // The X.509 certificates of the certificate choices into `certificates`.
    long takeCertificates(const ASNsetList<class CertificateChoices>& choices);
};

#endif
