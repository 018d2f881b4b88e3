/*
 * Reads and writes the settings of a configuration record, which is a list of ASN.1 attributes
 * looked up by object identifier. Getters find the attribute and decode its first value, and
 * mostly answer with a default when it is absent. Setters encode the new value and hand it to
 * setField, which leaves one value in the attribute and makes the record encode itself afresh. The
 * constructor fills the map that ties integer option numbers to attributes and defaults, so the
 * integer option calls accept only numbers from that table. Separate from the record, one log
 * callback is shared by the whole process.
 */
#include "src/src/config/pcfgfile.h"

#include <atomic>
#include <string>

#include <cstdint>
#include <memory>
#include <new>

#include "ZirizException.h"
#include "asnany.h"
#include "asnint.h"

namespace {

// The integer options of the record: option identifier, attribute, default.
struct IntOptRow {
    int id;
    const ASNobjectId* type;
    int defaultValue;
};

// Identifiers have gaps (15, 21 and 25, for instance), and a gap is an unknown option: getIntOpt
// and setIntOpt assert on it. Identifiers must stay unique, because the map built from this table
// keeps the first row for a number and silently drops a later one.
constexpr IntOptRow kIntOpts[] = {
    {2, &OID_MRV_CONFIG_ADD_SIGNER_MODE, 1},
    {3, &OID_MRV_CONFIG_TIME_STAMP_SIGN_REQ_INFO, 1},
    {4, &OID_MRV_CONFIG_IGNORE_TS_ERRORS, 0},
    {5, &OID_MRV_CONFIG_REMEMBER_PIN_INFO, 0},
    {6, &OID_MRV_CONFIG_ENC_CRT_FROM_NET, 0},
    {7, &OID_MRV_CONFIG_PKCS7_ONLY, 0},
    {8, &OID_MRV_CONFIG_BASE_64, 0},
    {9, &OID_MRV_CONFIG_MIME_ATTACH, 0},
    {10, &OID_MRV_CONFIG_MIME_MULTIPART, 0},
    {11, &OID_MRV_CONFIG_DONT_REMOVE_MIMESINGLEPART, 0},
    {12, &OID_MRV_CONFIG_VERIFY_ALL_TIMESTAMPS, 0},
    {13, &OID_MRV_CONFIG_ALLOW_FULL_REZEDEIFICATION, 0},
    {14, &OID_MRV_CONFIG_CONTENTINFO_DETACHED, 0},
    {16, &OID_MRV_CONFIG_DONT_GET_CRL_FROM_NET, 0},
    {17, &OID_MRV_CONFIG_CONNECT_TIMEOUT, 30},
    {18, &OID_MRV_CONFIG_NO_NET, 0},
    {19, &OID_MRV_CONFIG_DECRYPT_ONLY, 0},
    {20, &OID_MRV_CONFIG_ENCRYPT_WITHOUT_INSIDE_MIME, 0},
    {22, &OID_MRV_CONFIG_DONT_CHECK_EMAIL_IN_ENC_NET_CRT, 0},
    {23, &OID_MRV_CONFIG_CRT_CACHE, 0},
    {24, &OID_MRV_CONFIG_SIGN_WITHOUT_INSIDE_MIME, 0},
    {27, &OID_MRV_CONFIG_NEW_ARL_NEEDED, 1},
    {28, &OID_MRV_CONFIG_COMMITMENT_TYPE_INDICATION, 0},
    {29, &OID_MRV_CONFIG_XML_CHECK_X509DATA_INCONSISTENCY, 1},
    {30, &OID_MRV_CONFIG_IGNORE_RECIPIENT_ERRORS, 0},
    {32, &OID_MRV_CONFIG_NET_CERT_TIMEOUT, 0},
    {33, &OID_MRV_CONFIG_CADES_ARCHIVE_DIGEST_METHOD, 0},
    {34, &OID_MRV_CONFIG_CREATE_REF_ARCHIVE_FORM, 0},
    {35, &OID_MRV_CONFIG_ARCHIVE_NEW_CRL_NEEDED, 1},
    {37, &OID_MRV_CONFIG_VERIFY_ONLY_MATH, 0},
    {38, &OID_MRV_CONFIG_USE_OCSP, 1},
    {39, &OID_MRV_CONFIG_TSL_NET_LOAD_DAYS, 7},
    {40, &OID_MRV_CONFIG_TSL_NET_LOAD_TIMEOUT_SEC, 300},
    {41, &OID_MRV_AUTO_CRL_CRT_DOWNLOAD, 0},
    {44, &OID_MRV_CONFIG_TSL_DOWNLOAD_WITH_WGET, 0},
    {45, &OID_MRV_USE_SIGNING_CERTIFICATE_V2, 1},
    {46, &OID_MRV_CONFIG_LOGIN_DURING_AUTHENTICATE, 0},
    {47, &OID_MRVOPT_CHECK_MATH_AFTER_BUILD_PATH_ERROR, 0},
    {48, &OID_MRVOPT_ARCHIVE_ANY_VALID_SIGNATURE, 0},
    {49, &OID_MRVOPT_ADD_CERT_TO_NET_STORE, 0},
    {50, &OID_MRVOPT_TIME_BEFORE_SESSION_EXPIRED, 0},
    {51, &OID_MRVOPT_TOLVO_MAX_SESSION_TIME, 86400},
    {52, &OID_MRVOPT_USE_SIGNING_TIME_ATTRIBUTE, 1},
    {54, &OID_MRVOPT_USE_SYSTEM_CERTS_WHILE_SIGNATURE_VERIFICATION, 0},
    {55, &OID_MRVOPT_USE_SYSTEM_CERTS_WHILE_BUILDING_TLS_CERTIFICATION_PATH, 1},
};

// The ENUMERATED codes of the symmetric cipher field. DES-EDE3-CBC has two
// codes; `written` marks the one the record stores.
struct SymAlgoRow {
    int code;
    const ASNobjectId* algo;
    bool written;
};

// Several rows may share an algorithm for reading, but only one of them may be marked as written,
// since setSymAlgo searches by algorithm among the written rows.
constexpr SymAlgoRow kSymAlgos[] = {
    {1, &OID_DES_CBC, true},
    {2, &OID_DES_EDE3_CBC, false},
    {3, &OID_DES_EEE3_CBC, true},
    {4, &OID_DES_EDE3_CBC, true},
    {5, &OID_DESX_EEE3_CBC, true},
    {9, &OID_IDEA_CBC, true},
    {11, &OID_RC2_CBC, true},
    {12, &OID_NASZ1, true},
    {13, &OID_AES128_CBC, true},
    {14, &OID_AES192_CBC, true},
    {15, &OID_AES256_CBC, true},
};

// An octet that only repeats the sign of the next one.
bool redundantSignOctet(unsigned char octet, unsigned char next)
{
    // 00 before 7F is redundant, but 00 before 80 is not: dropping it would turn 128 into -128.
    return (octet == 0x00 && (next & 0x80) == 0) || (octet == 0xFF && (next & 0x80) != 0);
}

// The two's-complement value of an INTEGER or ENUMERATED; false for empty
// contents or a value outside int.
bool intOf(const ASNinteger& i, int& out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(i.getMemory());
    const long n = i.getContentsLength();
    if (p == nullptr || n <= 0)
        return false;
    long k = 0;
    // Padding is skipped before the size check, so a value encoded with extra octets is still
    // accepted: 00 00 00 01 00 shrinks to 01 00, which is 256. At least one octet stays, so zero
    // survives as 00.
    while (n - k > 1 && redundantSignOctet(p[k], p[k + 1]))
        ++k;
    // 00 80 00 00 00 (2147483648) keeps its leading zero, counts five octets and is refused here.
    if (n - k > 4)
        return false;
    // Seeding with the sign extends short negative values: FF 38 starts from all ones and ends as
    // FFFFFF38, which is -200. Unsigned arithmetic keeps the shifts well defined.
    std::uint32_t u = (p[k] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
    for (; k < n; ++k)
        u = (u << 8) | p[k];
    out = static_cast<std::int32_t>(u);
    return true;
}

// Sets the contents to the shortest two's-complement form of `v`.
bool setInt(ASNinteger& i, int v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    int k = 0;
    // 200 is 00 00 00 C8 and is stored as 00 C8, because the last zero carries the sign; -1
    // shrinks to a single FF. Stopping at 3 leaves one octet for 0.
    while (k < 3 && redundantSignOctet(b[k], b[k + 1]))
        ++k;
    return i.build(reinterpret_cast<const char*>(b + k), static_cast<unsigned long>(4 - k)) == 1;
}

// The first value of the attribute decoded into `i` and read as an int.
bool firstValueAsInt(const Attribute& a, ASNinteger& i, int& out)
{
    // `out` is written only on success, so a caller's initial value survives a failed read.
    return a.getValue(i, 0) && intOf(i, out);
}

// A value read with its encoding kept writes those octets again; once it has
// changed it must be written from what it holds.
void dropKeptEncoding(ASNobject& o) { o.flags &= ~(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY); }

}  // namespace

IntOptItem::IntOptItem(const ASNobjectId& type, int def) : attrType(type), defaultValue(def) {}

MRVCfgFile::MRVCfgFile() { fillOptMap(); }

MRVCfgFile::~MRVCfgFile() {}

void MRVCfgFile::fillOptMap()
{
    for (const IntOptRow& row : kIntOpts)
        addIntOpt(row.id, *row.type, row.defaultValue);
}

void MRVCfgFile::addIntOpt(int id, const ASNobjectId& type, int defaultValue)
{
    // emplace does not overwrite: a second call with the same id leaves the first attribute and
    // default in force.
    m_intOptMap.emplace(id, IntOptItem(type, defaultValue));
}

// Null when the record lacks the attribute. The pointer refers into the record and is not const
// even though the method is, which setField relies on to change the attribute in place.
Attribute* MRVCfgFile::findField(const ASNobjectId& type) const { return findAttribute(*this, type); }

// Returns 1 or EASN_MEM. The value is encoded into a fresh ASNany first, so the record holds no
// reference to the caller's object.
int MRVCfgFile::setField(const ASNobjectId& type, const ASNobject& value)
{
    try {
        std::unique_ptr<ASNany> v(new ASNany(TAG_ANY));
        *v = value;  // throws std::bad_alloc when the value cannot be encoded
        Attribute* a = findField(type);
        if (a != nullptr) {
            // The new value goes in before the old ones leave, so a failure
            // keeps the field as it was.
            if (a->attrValues.Add(v.get()) != 1)
                return EASN_MEM;
            // The list owns the value only once Add has returned 1; until then the unique_ptr
            // frees it on an early return.
            v.release();
            // Old values leave from the head until the new one remains: with two old values the
            // list grows to three and two are deleted.
            while (a->attrValues.GetCount() > 1)
                delete static_cast<ASNany*>(a->attrValues.RemoveHead());
            // The encodings nest, so all three levels must be dropped. A kept encoding at the
            // attribute or record level would still write out the old value.
            dropKeptEncoding(a->attrValues);
            dropKeptEncoding(*a);
            dropKeptEncoding(*this);
            return 1;
        }
        std::unique_ptr<Attribute> added(new Attribute(0x30));
        added->attrType = type;
        if (added->attrValues.Add(v.get()) != 1)
            return EASN_MEM;
        v.release();
        AddTail(added.get());
        added.release();
        // The new attribute was never decoded and has no kept encoding; only the record around it
        // does.
        dropKeptEncoding(*this);
        return 1;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
}

namespace {

// Decodes the (first) value of a list field into `out`.
int getListField(const MRVCfgFile& record, const ASNobjectId& type, ASNobject& out)
{
    // An absent field gives 1 and leaves `out` untouched, so callers should pass an empty list if
    // they need absent to read as empty.
    const Attribute* a = record.findField(type);
    if (a == nullptr)
        return 1;
    // An attribute that is present but has no value counts as malformed (0), unlike an absent one.
    if (a->getValueCount() == 0)
        return 0;
    try {
        const int r = out << *a->attrValues.GetAt(a->attrValues.GetHeadPosition());
        if (r == 1)
            return 1;
        // The decoder's 0 is reported as a memory error, and its other failures become 0, the code
        // for an undecodable field.
        return r == 0 ? EASN_MEM : 0;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
}

}  // namespace

int MRVCfgFile::getPolicies(ASNsequenceList<PolicyIdAndNote>& policies) const
{
    return getListField(*this, OID_MRV_CONFIG_POLICIES, policies);
}

int MRVCfgFile::setPolicies(const ASNsequenceList<PolicyIdAndNote>& policies)
{
    return setField(OID_MRV_CONFIG_POLICIES, policies);
}

int MRVCfgFile::getTrustedCAs(ASNsequenceList<SignedCertificate>& certs) const
{
    return getListField(*this, OID_MRV_CONFIG_TRUSTED_CA, certs);
}

int MRVCfgFile::setTrustedCAs(const ASNsequenceList<SignedCertificate>& certs)
{
    return setField(OID_MRV_CONFIG_TRUSTED_CA, certs);
}

int MRVCfgFile::getQualifiedTrustedCAs(ASNsequenceList<SignedCertificate>& certs) const
{
    return getListField(*this, OID_MRV_CONFIG_QUALIFIED_TRUSTED_CA, certs);
}

int MRVCfgFile::setQualifiedTrustedCAs(const ASNsequenceList<SignedCertificate>& certs)
{
    return setField(OID_MRV_CONFIG_QUALIFIED_TRUSTED_CA, certs);
}

int MRVCfgFile::getAcceptedKeyUsage(ASNsequenceList<PolicyIdAndNote>& usages) const
{
    return getListField(*this, OID_MRV_CONFIG_ACCEPTED_KEY_USAGE, usages);
}

int MRVCfgFile::setAcceptedKeyUsage(const ASNsequenceList<PolicyIdAndNote>& usages)
{
    return setField(OID_MRV_CONFIG_ACCEPTED_KEY_USAGE, usages);
}

// Never fails: an absent, undecodable or unlisted code gives the default. Codes 2 and 4 both give
// DES-EDE3-CBC, while 7 is in no row and gives AES-256-CBC, or DES-EDE3-CBC with legacyDefault.
const ASNobjectId& MRVCfgFile::getSymAlgo(bool legacyDefault) const
{
    const Attribute* a = findField(OID_MRV_CONFIG_SYM_ALGO);
    ASNenum e;
    int code = 0;
    if (a != nullptr && firstValueAsInt(*a, e, code))
        for (const SymAlgoRow& row : kSymAlgos)
            if (row.code == code)
                return *row.algo;
    return legacyDefault ? OID_DES_EDE3_CBC : OID_AES256_CBC;
}

int MRVCfgFile::setSymAlgo(const ASNobjectId& algo)
{
    const SymAlgoRow* found = nullptr;
    for (const SymAlgoRow& row : kSymAlgos)
        if (row.written && *row.algo == algo)
            found = &row;
    // An algorithm outside the table is a caller error and trips the assertion instead of
    // returning a code.
    ZIRIZ_ASSERT(found != nullptr);
    ASNenum e;
    if (!setInt(e, found->code))
        return EASN_MEM;
    return setField(OID_MRV_CONFIG_SYM_ALGO, e);
}

// Signing and sealing hashes are separate attributes, and a missing sealing hash does not fall
// back to the signing one. Without useDefault, 0 tells the caller that the record gives no hash.
LvHashAlgo MRVCfgFile::getHashAlgo(bool useDefault, bool seal) const
{
    const Attribute* a = findField(seal ? OID_MRV_CONFIG_SEAL_HASH_ALGO : OID_MRV_CONFIG_HASH_ALGO);
    ASNinteger i;
    int code = 0;
    if (a != nullptr && firstValueAsInt(*a, i, code))
        return static_cast<LvHashAlgo>(code);
    return useDefault ? LV_HASH_DHF_ALGO_SHA256 : static_cast<LvHashAlgo>(0);
}

int MRVCfgFile::setHashAlgo(LvHashAlgo hash, bool seal)
{
    ASNinteger i;
    if (!setInt(i, static_cast<int>(hash)))
        return EASN_MEM;
    return setField(seal ? OID_MRV_CONFIG_SEAL_HASH_ALGO : OID_MRV_CONFIG_HASH_ALGO, i);
}

bool MRVCfgFile::getSignatureAlgorithmIdentifier(AlgorithmIdentifier& id) const
{
    const Attribute* a = findField(OID_MRV_CONFIG_SIGNATURE_ALGO);
    try {
        return a != nullptr && a->getValue(id, 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory looks the same to the caller as a missing or undecodable field.
        return false;
    }
}

int MRVCfgFile::setSignaturaAlgorithmIdentifier(const AlgorithmIdentifier& id)
{
    return setField(OID_MRV_CONFIG_SIGNATURE_ALGO, id);
}

int MRVCfgFile::getProtMsgFmt() const
{
    const Attribute* a = findField(OID_MRV_CONFIG_PROT_MSG_FMT);
    if (a == nullptr)
        return 1;
    ASNinteger i;
    int format = 0;
    // Only absence gives the default of 1. A field that is present but unreadable trips the
    // assertion, whereas getHashAlgo would fall back.
    ZIRIZ_ASSERT(firstValueAsInt(*a, i, format));
    return format;
}

int MRVCfgFile::setProtMsgFmt(int format)
{
    ASNinteger i;
    if (!setInt(i, format))
        return EASN_MEM;
    return setField(OID_MRV_CONFIG_PROT_MSG_FMT, i);
}

namespace {

std::atomic<CfgRecordCallLog>& callLog()
{
    // A function-local static is initialised on first use, so the log can be set or used even
    // while other static objects are being constructed.
    static std::atomic<CfgRecordCallLog> log{nullptr};
    return log;
}

void logLine(const char* first, const std::string& second)
{
    // The pointer is loaded once, so clearing the log on another thread between the test and the
    // call cannot lead to a null call. The text passed lives only for the duration of the call.
    if (CfgRecordCallLog log = callLog().load())
        log(0, first, second.c_str());
}

}  // namespace

// Null turns logging off. A call already under way on another thread may still reach the previous
// callback after this returns.
void setCfgRecordCallLog(CfgRecordCallLog log) { callLog().store(log); }

bool MRVCfgFile::isSuchIntOpt(int id) const
{
    logLine("BEGIN", "MRVCfgFile::isSuchIntOpt: " + std::to_string(id));
    logLine("MRVCfgFile::isSuchIntOpt", "m_intOptMap size: " + std::to_string(m_intOptMap.size()));
    const bool known = m_intOptMap.count(id) != 0;
    logLine("END ", known ? "MRVCfgFile::isSuchIntOpt return true" : "MRVCfgFile::isSuchIntOpt return false");
    return known;
}

// The id must be one that isSuchIntOpt accepts. With no attribute in the record, id 17 gives its
// table default of 30; a stored value wins even when it equals the default.
int MRVCfgFile::getIntOpt(int id) const
{
    const auto opt = m_intOptMap.find(id);
    ZIRIZ_ASSERT(opt != m_intOptMap.end());
    const Attribute* a = findField(opt->second.attrType);
    if (a == nullptr)
        return opt->second.defaultValue;
    ASNinteger i;
    int value = 0;
    ZIRIZ_ASSERT(firstValueAsInt(*a, i, value));
    return value;
}

// The value is stored even when it equals the default, so the attribute then exists and later
// reads no longer consult the table. The value's range is not checked here.
int MRVCfgFile::setIntOpt(int id, int value)
{
    const auto opt = m_intOptMap.find(id);
    ZIRIZ_ASSERT(opt != m_intOptMap.end());
    ASNinteger i;
    if (!setInt(i, value))
        return EASN_MEM;
    return setField(opt->second.attrType, i);
}
