// Certificate revocation list (RFC 5280, 5): CertificateList with its
// TBSCertList and the revoked-certificate entries. Reads DER or Base64 text
// between "-----BEGIN X509 CRL-----" lines through a process-wide read hook,
// writes DER, signs and verifies with the certificate's family of operations
// and looks a serial number up among the revoked entries.
#ifndef LIBX509_CRL_H
#define LIBX509_CRL_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnbitst.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnseql.h"
#include "dname.h"
#include "x509ext.h"
#include "x509time.h"
#if defined(SUITE_MODULE_BUILD)
#include <list>

#include "isigned.h"
#ifndef LV_ISIGNED_BASE
#define LV_ISIGNED_BASE , public ISigned
#endif
#else
#ifndef LV_ISIGNED_BASE
#define LV_ISIGNED_BASE
#endif
#endif

class DSAParameters;
class DSAPrivateKey;
class DSAPublicKey;
class ECDomainParameters;
class ECPrivateKey;
class ECPublicKey;
class ECSpecifiedDomain;
class IECDSAPrivateKey;
class IRSAPrivateKey;
class LvRbg;
class RSAPrivateKey;
class RSAPublicKey;
class SignedCertificate;
class SubPubKeyInfo;

// CRLReason of RFC 5280, 5.3.1; any 32-bit value read is kept as it is.
enum CRLReasonEnum : std::uint32_t {
    CRLR_UNSPECIFIED = 0,
    CRLR_KEY_COMPROMISE = 1,
    CRLR_CA_COMPROMISE = 2,
    CRLR_AFFILIATION_CHANGED = 3,
    CRLR_SUPERSEDED = 4,
    CRLR_CESSATION_OF_OPERATION = 5,
    CRLR_CERTIFICATE_HOLD = 6,
    CRLR_REMOVE_FROM_CRL = 8,
    CRLR_PRIVILEGE_WITHDRAWN = 9,
    CRLR_AA_COMPROMISE = 10
};

// One revoked certificate: SEQUENCE { userCertificate CertificateSerialNumber,
// revocationDate Time, crlEntryExtensions Extensions OPTIONAL }.
class CRLentry : public ASNsequenceF {
public:
    CRLentry();
    ~CRLentry() override;

    // Deep copy; an extension that cannot be appended empties the list and
    // throws std::bad_alloc.
    CRLentry& operator=(const CRLentry& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // The value of the reasonCode entry extension; 0 when there is none or its
    // value is not a DER ENUMERATED in 0..2^32-1.
    CRLReasonEnum getReason() const;

    ASNinteger userCertificate;
    X509time revocationDate;
    Extensions crlEntryExtensions;
};

// revokedCertificates: an owning SEQUENCE OF CRLentry with an ordered lookup.
// Read by itself with the read flag that keeps the encoding (or as part of a
// CRL read lazily), the entries stay unparsed: GetCount() is 0 and lookups,
// sort() and forEachEntry() decode them one at a time from the kept octets.
class RevokedCertificates : public ASNsequenceList<CRLentry> {
public:
    struct SimpleCRLentry {
        X509time revocationDate;
        CRLReasonEnum reason = CRLR_UNSPECIFIED;
    };

    // Key order: octet by octet as signed 8-bit values, a proper prefix first.
    struct SerialLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    // The ordered lookup that sort() builds: the serials' keys (serialKey) in
    // SerialLess order in one contiguous array, each with the date and reason
    // of the last entry that lists it. A search is a binary search over an
    // 8-octet head of every key that keeps that order; whole keys are compared
    // only where heads are equal.
    class Lookup {
    public:
        std::size_t size() const { return heads.size(); }
        bool empty() const { return heads.empty(); }
        // 1 when the key is listed, else 0.
        std::size_t count(const std::string& key) const { return find(key.data(), key.size()) != nullptr ? 1 : 0; }
        // The stored date and reason of the key, or null when it is not listed.
        const SimpleCRLentry* find(const std::string& key) const { return find(key.data(), key.size()); }
        const SimpleCRLentry* find(const char* key, std::size_t length) const;
        void clear();

    private:
        friend class RevokedCertificates;
        struct Slot {
            std::uint32_t keyOffset;
            std::uint32_t keyLength;
            std::uint32_t value;
        };
        // Room for n entries, so that the dates are not copied as they grow.
        void reserve(std::size_t n);
        // Adds one entry while the lookup is being built; finish() orders them.
        void append(const char* key, std::size_t length, const X509time& date, CRLReasonEnum reason);
        // Sorts the appended entries; of equal keys the one appended last stays.
        void finish();
        const char* keyOf(const Slot& s) const { return keys.data() + s.keyOffset; }

        std::vector<std::uint64_t> heads;  // sorted, one per listed key
        std::vector<Slot> slots;           // parallel to heads
        std::string keys;                  // every key's octets, back to back
        std::vector<SimpleCRLentry> values;  // in entry order
    };
    typedef Lookup LookupMap;

    RevokedCertificates();
    ~RevokedCertificates() override;

    // Deep copy of the entries (or of the kept unparsed encoding) and of the
    // lookup map; throws std::bad_alloc when an element cannot be appended.
    RevokedCertificates& operator=(const RevokedCertificates& other);

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    unsigned char getDefaultTag() const override { return 0x30; }
    void digestOfBody(LvHash* hash) const override;

    // 1 when `serial` is listed (date and reason filled), 0 when not (both
    // untouched), -1 when an unparsed entry before any match does not decode.
    // Serials are compared as integers. Before sort() the first matching entry
    // counts, after it the last.
    int findRevocation(const ASNinteger& serial, X509time& revocationDate, CRLReasonEnum& reason) const;
    // The date and reason stored for `serial` by sort(), without a copy; null
    // when the serial is not listed or no lookup is built (findRevocation then
    // walks the entries). Valid until the list changes or is assigned.
    const SimpleCRLentry* findSorted(const ASNinteger& serial) const;
    // Builds the lookup once; an entry of kept octets that does not decode
    // leaves it empty.
    void sort() const;
    // Appends a deep copy of the entry; throws std::runtime_error for a list
    // that keeps a read encoding.
    void add(const CRLentry& entry);

    // Calls fn(entry) for each entry in order, parsed or decoded from the kept
    // octets; fn returning false stops early. False when an unparsed entry does
    // not decode (the entries before it were passed), else true.
    bool forEachEntry(const std::function<bool(const CRLentry&)>& fn) const;

    bool isUnparsed() const { return unparsed; }
    const LookupMap& getLookupMap() const { return lookup; }

    // The serial's content octets in minimal two's-complement form, the key of
    // the lookup.
    static std::string serialKey(const ASNinteger& serial);

private:
    // Calls fn(entry) for each entry decoded from the kept octets; false when
    // an entry does not decode (fn returning false stops early, giving true).
    template <class Fn>
    bool forEachKeptEntry(Fn fn) const;

    mutable LookupMap lookup;
    bool unparsed;
};

// TBSCertList.
class TBSCertRevList : public ASNsequenceF {
public:
    TBSCertRevList();
    ~TBSCertRevList() override;

    // Throws std::bad_alloc when an element cannot be appended.
    TBSCertRevList& operator=(const TBSCertRevList& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool isDefault_version() const;
    // version, signature, issuer and thisUpdate only; 1 on success.
    long readMandatoryFields(GenericFile* file, long length);

    // When set, a read that keeps the encoding (ASN_FLAG_CONST) leaves the
    // entries of revokedCertificates unparsed, as when the list is read by
    // itself; malformed entries then show only when a lookup reaches them.
    // A read option: assignment does not copy it.
    bool keepRevokedUnparsed;

    ASNinteger version;
    AlgorithmIdentifier signature;
    DistinguishedName issuer;
    X509time thisUpdate;
    std::int32_t nextUpdatePresent;
    X509time nextUpdate;
    std::int32_t revokedCertificatesPresent;
    RevokedCertificates revokedCertificates;
    ASNexpl<Extensions> crlExtensions;

private:
    long readHead(GenericFile* file, long length, long* consumed);
};

// CertificateList.
class SignedCertRevList : public ASNsequenceF LV_ISIGNED_BASE {
public:
    typedef long (*ReadCallback)(SignedCertRevList* crl, GenericFile* file, long maxLen, unsigned char readFlags);

    SignedCertRevList();
    ~SignedCertRevList() override;

    // A source that keeps its read encoding is re-read from those octets
    // (read flags 3, through the read hook; lazily when the source's revoked
    // entries are unparsed); otherwise the fields are copied.
    SignedCertRevList& operator=(const SignedCertRevList& other);

    // Read flags 0 are taken as 3 (keep a private copy of the encoding); the
    // read goes to the hook when one is set.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    // As read() with flags 3, but the revoked entries stay unparsed (see
    // TBSCertRevList::keepRevokedUnparsed) when the CRL is read from its
    // octets; one read from Base64 text through the hook is parsed whole.
    long readLazy(GenericFile* file, long maxLen);
    long readFromVectorLazy(const std::vector<char>& v);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Reads the two outer headers and the mandatory fields of tbsCertList; the
    // rest stays unread.
    long readMandatoryHeaderFields(GenericFile* file);

    static int setReadCallback(ReadCallback fn);
    static int setReadBinAndBase64Callback();
    // DER or BER, else one CRL of Base64 text between the BEGIN and END lines
    // (explanatory text before them is skipped).
    static long readBinAndB64Callback(SignedCertRevList* crl, GenericFile* file, long maxLen,
                                      unsigned char readFlags);

    // The digest of tbsCertList's DER as a vector of the hash's length.
    std::vector<char> createVectorDataToBeSigned(LvHashAlgo hash);

    // Signing with keys in memory: integer results as for certificates.
    int signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                   unsigned long saltLength);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

    // Signing through key interfaces: both identifiers are set alike; failures
    // throw std::runtime_error.
    void signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash);
    void signECDSA(const IECDSAPrivateKey& key, LvHashAlgo hash);
    void signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, unsigned long saltLength);
    void signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash);

    // Verification: 1 valid, other values as for certificates.
    int verify(SubPubKeyInfo& key) const;
    int verify(SignedCertificate& issuer) const;
    int verifyRSA(RSAPublicKey& key) const;
    int verifyDSA(DSAPublicKey& key, const DSAParameters& params) const;
    int verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const;
    int verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const;
    int verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const;

#if defined(SUITE_MODULE_BUILD)
    // ISigned: the main signature covers tbsCertList; the alternative-signature
    // data is SEQUENCE { tbsCertList without altSignatureValue, signatureAlgorithm }.
    const ASNobject* getObjectToBeSigned() const override;
    ASNbitstr* getSignatureField() const override;
    std::list<AlgorithmIdentifier*> getAlgorithmIdentifierFields() const override;
    std::vector<char> getObjectToBeSignedWithoutSignatureAndAddSignatureField() const override;
    std::vector<char> getPreTbsDataToBeSigned() const override;
    Extensions* getExtensionField() const override;
#endif

    TBSCertRevList tbsCertList;
    AlgorithmIdentifier signatureAlgorithm;
    ASNbitstr signatureValue;

    static ReadCallback readCallback;

private:
    // The CRL of the first armour in the text from `p0`; EASN_NOMATCH when
    // there is none.
    static long readArmour(SignedCertRevList* crl, GenericFile* file, std::int64_t p0, long maxLen);
};

#endif
