// MRVCfgFile: the user's configuration record, the settings of the signing core
// that travel with the user's keys. It is a DER SEQUENCE OF Attribute; every
// field is one attribute under 1.3.6.1.4.1.32473.2.5 whose SET holds exactly one
// value. A field that is absent has a default, so an empty record is complete.
//
// Two kinds of content: typed fields (policies, algorithms, trusted CAs, the
// protected-message format) and integer options addressed by the numeric option
// identifiers of the core. The option table (m_intOptMap) maps each identifier
// to its attribute type and default; it is filled once by the constructor and is
// not part of the encoding.
//
// Return conventions: setters answer 1, or -2 when the attribute could not be
// written. List getters answer 1 when the field is absent (the output is left as
// it was) or was decoded into the output, -2 when decoding ran out of memory and
// 0 for any other decoding failure. Unknown option identifiers and stored values
// that the option table makes impossible throw ZirizException.
#ifndef SRC_SRC_PCFGFILE_H
#define SRC_SRC_PCFGFILE_H

#include <map>

#include "LvHash.h"
#include "algid.h"
#include "asnoids.h"
#include "asnseql.h"
#include "attribute.h"
#include "certpol.h"
#include "signcert.h"

// One row of the option table: the attribute that stores the option and the
// value it has while that attribute is absent.
struct IntOptItem {
    IntOptItem(const ASNobjectId& type, int defaultValue);

    ASNobjectId attrType;
    int defaultValue;
};

// The call log of the C interface as the record sees it: (level, first text,
// second text). The interface library installs it; without it nothing is logged.
using CfgRecordCallLog = void (*)(int level, const char* first, const char* second);
void setCfgRecordCallLog(CfgRecordCallLog log);

class MRVCfgFile : public ASNsequenceList<Attribute> {
public:
    // An empty record with the option table filled.
    MRVCfgFile();
    ~MRVCfgFile() override;

    // The first attribute of `type`, or null.
    Attribute* findField(const ASNobjectId& type) const;
    // Writes `value` as the only value of the attribute of `type`: the values of
    // an existing attribute are replaced in place, else a new attribute is
    // appended. 1, or -2 when the value cannot be encoded or stored.
    int setField(const ASNobjectId& type, const ASNobject& value);

    int getPolicies(ASNsequenceList<PolicyIdAndNote>& policies) const;
    int setPolicies(const ASNsequenceList<PolicyIdAndNote>& policies);
    int getTrustedCAs(ASNsequenceList<SignedCertificate>& certs) const;
    int setTrustedCAs(const ASNsequenceList<SignedCertificate>& certs);
    int getQualifiedTrustedCAs(ASNsequenceList<SignedCertificate>& certs) const;
    int setQualifiedTrustedCAs(const ASNsequenceList<SignedCertificate>& certs);
    int getAcceptedKeyUsage(ASNsequenceList<PolicyIdAndNote>& usages) const;
    int setAcceptedKeyUsage(const ASNsequenceList<PolicyIdAndNote>& usages);

    // The configured symmetric cipher, one of the process-wide identifier
    // constants. An absent, undecodable or unknown code gives DES-EDE3-CBC with
    // `legacyDefault` (the hardware device family) and AES-256-CBC without.
    const ASNobjectId& getSymAlgo(bool legacyDefault) const;
    // Stores the code of `algo`; an identifier without a code throws.
    int setSymAlgo(const ASNobjectId& algo);

    // The signing hash (`seal` false) or the electronic-seal hash (`seal` true).
    // Absent or undecodable: SHA-256 with `useDefault`, else 0.
    LvHashAlgo getHashAlgo(bool useDefault, bool seal) const;
    int setHashAlgo(LvHashAlgo hash, bool seal);

    // True when the field exists and decoded into `id`.
    bool getSignatureAlgorithmIdentifier(AlgorithmIdentifier& id) const;
    int setSignaturaAlgorithmIdentifier(const AlgorithmIdentifier& id);

    // 1 while the field is absent; a stored value that is no int throws.
    int getProtMsgFmt() const;
    int setProtMsgFmt(int format);

    // True when `id` is an integer option; writes three lines to the call log.
    bool isSuchIntOpt(int id) const;
    // The stored value of option `id`, or its default while it is absent. An
    // unknown id, or a stored value that is no int, throws.
    int getIntOpt(int id) const;
    // An unknown id throws.
    int setIntOpt(int id, int value);

protected:
    void fillOptMap();
    void addIntOpt(int id, const ASNobjectId& type, int defaultValue);

    std::map<int, IntOptItem> m_intOptMap;
};

#endif
