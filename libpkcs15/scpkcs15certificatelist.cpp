/*
 * Answers and changes the attributes of certificate entries, and manages the files that hold the
 * certificates. An entry carries its certificate directly or names a file by path; such a file is
 * represented by a value object that is created on demand, owned through m_connectedObjects and
 * reached through the entry's indirectDataPointer. Reads go to the entry first and fall back on
 * the decoded certificate, which certificateBytes fetches from either place. STATE_CHANGED on a
 * value object means that its bytes in memory, not those on the card, are the current certificate.
 */
#include "scpkcs15certificatelist.h"

#include <memory>
#include <new>
#include <algorithm>
#include <vector>

#include "libfmtasn/libx509/signcert.h"
#include "libfmtasn/libx509/x509ext.h"
#include "LvHashFactory.h"

#include "scpkcs15app.h"

namespace {

// True only when the first TLV fills the buffer exactly: 30 03 02 01 05 passes with n = 5 and
// fails with n = 6. Decoder exceptions count as no.
bool isOneElement(const unsigned char* p, long n)
{
    if (p == nullptr || n < 2)
        return false;
    MemFile in(const_cast<unsigned char*>(p), n, 0, 0);
    ASNany e(TAG_ANY);
    try {
        return e.read(&in, n, 0) == n;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---- the certificate file -----------------------------------------------------------------

long SCPkcs15X509CertificateObject::ReadObjects(GenericFile* file, unsigned int size)
{
    // Also resets m_decoded, so a failed read does not leave the mark of an earlier certificate.
    ClearObjects();
    try {
        m_bytes.resize(size);
        std::uint64_t got = 0;
        // A short read is a failure, and no partial content is kept.
        if (size != 0 && (file->read(size, m_bytes.data(), &got) != 0 || got != size)) {
            m_bytes.clear();
            return SC_E_NO_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        m_bytes.clear();
        return SC_E_NO_MEMORY;
    }
    // A file longer than its certificate (padding) hands out the certificate.
    if (size >= 2) {
        MemFile in(m_bytes.data(), static_cast<long>(size), 0, 0);
        ASNany e(TAG_ANY);
        long n = 0;
        try {
            n = e.read(&in, static_cast<long>(size), 0);
        } catch (const std::exception&) {
            n = 0;
        }
        // For a 2048-byte file with a certificate of 900 bytes, e.read gives 900 and the rest is
        // dropped. If no element can be read, all bytes stay and m_decoded remains false.
        if (n > 0) {
            m_bytes.resize(static_cast<size_t>(n));
            m_decoded = true;
        }
    }
    // The size read from the file, not the trimmed length: 2048 in the example above.
    return static_cast<long>(size);
}

void SCPkcs15X509CertificateObject::ClearObjects()
{
    m_bytes.clear();
    m_decoded = false;
}

long SCPkcs15X509CertificateObject::WriteObjects(GenericFile* file) const
{
    if (m_bytes.empty())
        return 0;
    return file->write(m_bytes.size(), m_bytes.data()) == 0 ? static_cast<long>(m_bytes.size()) : SC_E_NO_MEMORY;
}

// Copies the bytes without looking at them, so the caller has to decode them first, as
// SetTypedAttribute does. Setting STATE_CHANGED is also left to the caller.
void SCPkcs15X509CertificateObject::SetCertificate(const unsigned char* der, size_t length)
{
    m_bytes.assign(der, der + length);
    m_decoded = true;
}

// ---- the list -----------------------------------------------------------------------------

SCPkcs15CertificateList::SCPkcs15CertificateList(SCCard* card, bool trusted)
    : SCPkcs15ObjectList<SCPkcs15CertificateRecord>(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0xFF),
      m_trusted(trusted)
{
}

// The list accepts entries of any tag; those other than the X.509 SEQUENCE stay in it but are
// reported as unsupported.
long SCPkcs15CertificateList::TypeOf(const SCPkcs15CertificateRecord& record) const
{
    return record.tag == 0x30 ? static_cast<long>(SC_OBJ_X509_CERTIFICATE) : SC_E_PKCS15_UNSUPPORTED_OBJECT;
}

const ASNPkcs15CommonObjectAttributes* SCPkcs15CertificateList::CommonOf(const SCPkcs15CertificateRecord& record) const
{
    return &record.commonObjectAttributes;
}

// Null for an entry that holds its certificate directly, which IsPrivateObject and
// IsReadOnlyObject use to tell the two cases apart.
const ASNPkcs15Path* SCPkcs15CertificateList::GetObjectValuePath(const SCPkcs15CertificateRecord* record) const
{
    if (record == nullptr)
        return nullptr;
    const ASNPkcs15ObjectValue<ASNany>& v = record->typeAttributes.value;
    return v.getChosen() == &v.indirect ? &v.indirect : nullptr;
}

// The entry's pointer is untyped, so it is looked up in this list's own objects before the cast; a
// pointer this list does not own gives null.
SCPkcs15X509CertificateObject* SCPkcs15CertificateList::valueObjectOf(const SCPkcs15CertificateRecord& record) const
{
    void* p = record.typeAttributes.value.indirectDataPointer;
    return p != nullptr && m_connectedObjects.Find(p) != nullptr ? static_cast<SCPkcs15X509CertificateObject*>(p)
                                                                  : nullptr;
}

// Makes the value object for an entry whose value is a path. The entry must be in this list; a
// second call finds the existing object and returns 0 without changing it.
long SCPkcs15CertificateList::CreateIndirectCertObject(SCPkcs15CertificateRecord* record)
{
    if (record == nullptr || Lookup(record) == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    ASNPkcs15ObjectValue<ASNany>& v = record->typeAttributes.value;
    if (v.getChosen() != &v.indirect)
        return SC_E_BAD_USAGE;
    if (valueObjectOf(*record) != nullptr)
        return 0;
    auto* value = new (std::nothrow) SCPkcs15X509CertificateObject(nullptr);
    if (value == nullptr)
        return SC_E_NO_MEMORY;
    try {
        // From here on the list holds the object, so later failures remove it through
        // m_connectedObjects.Delete instead of a plain delete.
        if (m_connectedObjects.AddTail(value) == nullptr) {
            delete value;
            return SC_E_NO_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        delete value;
        return SC_E_NO_MEMORY;
    }
    // An empty path is accepted: ChangeObjectValuePath can supply one afterwards.
    if (v.indirect.path.getContentsLength() != 0 && !value->SetPath(&v.indirect)) {
        m_connectedObjects.Delete(value);
        return SC_E_INVALID_DATA_FORMAT;
    }
    // The value's path is taken relative to the directory of the list's own file, so the last
    // identifier is left off: 3F00 5015 4404 gives 3F00 5015. Without a usable absolute path, the
    // list's current path serves.
    SCPath abs;
    if (GetAbsolutePath(abs) && abs.GetLength() > 1)
        value->SetCurrentPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1));
    else
        value->SetCurrentPath(m_currentPath);
    value->SetCard(m_pCard);
    value->SetPkcs15AppPointer(m_pPkcs15App);
    value->SetCreationParams(SC_FLS_ACTIVATED, SCPkcs15PathObjectInfo::kNoCreationTemplate, m_creationSecurityInfo);
    // The list's authentication object is the default. An entry with its own authId uses the
    // object the application finds for it; if none is found the default stays, and only lack of
    // memory stops the work.
    SCPkcs15AuthObject* protecting = m_pProtectingAuthObject;
    if (m_pPkcs15App != nullptr && record->commonObjectAttributes.wasAuthId) {
        SCPkcs15AuthObject* found = nullptr;
        const long f = m_pPkcs15App->FindProtectingAuthObject(record, &found, false);
        if (f == SC_E_NO_MEMORY) {
            m_connectedObjects.Delete(value);
            return f;
        }
        if (f == 0 && found != nullptr)
            protecting = found;
    }
    value->SetProtectingAuthObjectPointer(protecting);
    // Linked last, so that no failure above leaves the entry pointing at a deleted object.
    v.indirectDataPointer = value;
    return 0;
}

long SCPkcs15CertificateList::GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create)
{
    if (valueFile != nullptr)
        *valueFile = nullptr;
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    // A certificate held directly has no file: the result is 0 with *valueFile null, so success
    // alone does not promise an object. The same holds for a path without an object when `create`
    // is false.
    if (r->typeAttributes.value.getChosen() != &r->typeAttributes.value.indirect)
        return 0;
    SCPkcs15X509CertificateObject* value = valueObjectOf(*r);
    if (value == nullptr && create) {
        const long c = CreateIndirectCertObject(r);
        if (c < 0)
            return c;
        value = valueObjectOf(*r);
    }
    if (valueFile != nullptr)
        *valueFile = value;
    return 0;
}

// Moves the value to a given path or, with a null path, to an unused file in the list's directory.
// The value object must exist already, so CreateIndirectCertObject comes first.
long SCPkcs15CertificateList::ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path)
{
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr || r->typeAttributes.value.getChosen() != &r->typeAttributes.value.indirect)
        return SC_E_BAD_USAGE;
    SCPkcs15X509CertificateObject* value = valueObjectOf(*r);
    if (value == nullptr)
        return SC_E_BAD_USAGE;
    ASNPkcs15Path& p = r->typeAttributes.value.indirect;
    try {
        if (path != nullptr) {
            if (p.copyObject(path, 0) != 1)
                return SC_E_NO_MEMORY;
            // The entry and the value object each hold the path, and both have to change together.
            return value->SetPath(&p) ? 0 : SC_E_INVALID_DATA_FORMAT;
        }
        SCPath abs;
        // At least a directory and a file identifier are needed, since the directory is what
        // remains when the last one is taken off.
        if (!GetAbsolutePath(abs) || abs.GetLength() < 2)
            return SC_E_BAD_USAGE;
        const long f =
            value->FindUnusedIdAndSetPath(0x9000, abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1));
        if (f < 0)
            return f;
        // The search leaves its choice in the value object. It is read back as an absolute path
        // and replaces everything the entry's old path held.
        SCPath chosen;
        if (!value->GetAbsolutePath(chosen))
            return SC_E_NO_MEMORY;
        p.clean();
        return p.setPath(chosen.GetIds(), chosen.GetLength()) ? 0 : SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15CertificateList::CreateNewIndirectCertObjectValue(void* handle, SCFileLifeStatus lifeStatus,
                                                               unsigned long long creationCode,
                                                               const SCSecurityObjectInfo& securityInfo)
{
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    r->typeAttributes.value.clean();
    long c = CreateIndirectCertObject(r);
    if (c < 0)
        return c;
    // The null path asks for an unused file; the object made just before is what receives it.
    c = ChangeObjectValuePath(r, nullptr);
    if (c < 0)
        return c;
    SCPkcs15X509CertificateObject* value = valueObjectOf(*r);
    value->SetCreationParams(lifeStatus, creationCode, securityInfo);
    // The value counts as changed although it has no bytes yet, so certificateBytes will not try
    // to read a file for it. The list is marked as well because the entry's path is new.
    value->SetStateFlags(value->GetStateFlags() | STATE_CHANGED | STATE_IN_STEP);
    m_stateFlags |= STATE_CHANGED;
    return 0;
}

// Gives the complete DER of the certificate. A result of 0 with `out` empty means there is no
// certificate to be had; a negative result is an error.
long SCPkcs15CertificateList::certificateBytes(SCPkcs15CertificateRecord& record, std::vector<unsigned char>& out)
{
    out.clear();
    ASNPkcs15ObjectValue<ASNany>& v = record.typeAttributes.value;
    if (v.getChosen() == &v.direct) {
        const auto* body = reinterpret_cast<const unsigned char*>(v.direct.getMemory());
        const long n = v.direct.lenOfBody();
        if (body == nullptr || n <= 0)
            return 0;
        // The body tells the two taggings apart. Under an explicit [0] it is one element. Under an
        // implicit [0] it is the content of the certificate, three elements: with 600, 15 and 261
        // bytes, n is 876 but the first element ends at 600, so the SEQUENCE header has to be put
        // back.
        if (isOneElement(body, n)) {
            out.assign(body, body + n);  // [0] around the certificate
            return 0;
        }
        // [0] in place of the certificate's SEQUENCE.
        MemFile w;
        ASNany cert(0x30);
        if (cert.build(0x30, reinterpret_cast<const char*>(body), n) != 1 || cert.write(&w) < 1)
            return SC_E_NO_MEMORY;
        out.assign(w.pBuf, w.pBuf + w.length());
        return 0;
    }
    if (v.getChosen() != &v.indirect)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    SCPkcs15PathObjectInfo* file = nullptr;
    const long g = GetObjectValue(&record, &file, true);
    if (g < 0)
        return g;
    auto* value = static_cast<SCPkcs15X509CertificateObject*>(file);
    // Bytes set here and not yet written are the value.
    if ((value->GetStateFlags() & STATE_CHANGED) == 0) {
        // The file is read once and the outcome reused, failures included. Denied access is the
        // exception: it is tried again each time, because a PIN may have been verified since.
        long rr = value->GetLastReadResult();
        if ((value->GetStateFlags() & STATE_READ_ATTEMPTED) == 0 || rr == SC_E_ACCESS_DENIED)
            rr = value->ReadFromFile(true);
        if (rr < 0) {
            // A file that is missing or of an unsuitable kind counts as no certificate, not as an
            // error. Other failures, such as denied access, go to the caller.
            if (rr == SC_E_FILE_NOT_FOUND || rr == SC_E_NOT_FILE || rr == SC_E_FILE_STATUS_UNKNOWN ||
                rr == SC_E_INVALID_FILE_TYPE || rr == SC_E_UNSUPPORTED_FEATURE || rr == SC_E_INVALID_FILE_OFFSET)
                return 0;
            return rr;
        }
    }
    out = value->Bytes();
    return 0;
}

long SCPkcs15CertificateList::GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15AttributeType t = attribute->GetType();
    // Requests that fit any object class have FF in the top byte and are mapped to their
    // certificate counterpart.
    if ((t >> 24) == 0xFF) {
        switch (t) {
        case SC_ATTR_ANY_ID: t = SC_ATTR_CERT_ID; break;
        case SC_ATTR_ANY_VALUE: t = SC_ATTR_X509_VALUE; break;
        case SC_ATTR_ANY_TRUSTED_USAGE: t = SC_ATTR_CERT_TRUSTED_USAGE; break;
        case SC_ATTR_ANY_TRUSTED: t = SC_ATTR_CERT_IMPLICIT_TRUST; break;
        case SC_ATTR_ANY_SUBJECT: t = SC_ATTR_X509_SUBJECT; break;
        case SC_ATTR_ANY_PUBLIC_KEY_HASH: t = SC_ATTR_CERT_PUBLIC_KEY_HASH; break;
        case SC_ATTR_ANY_PUBLIC_KEY: t = SC_ATTR_CERT_PUBLIC_KEY; break;
        default: return SC_E_PKCS15_INVALID_ATTR;
        }
        // The lookup goes by the attribute's type, so it runs on a local attribute; the result is
        // then copied into the one the caller passed.
        SCPkcs15ObjectAttribute own(t);
        const long g = GetObjectAttribute(handle, &own);
        if (g != 0)
            return g;
        return attribute->CopyDataFrom(own) ? 0 : SC_E_NO_MEMORY;
    }
    // A zero second byte marks an attribute that the base list answers for its entries. For 0x281
    // that byte is 2, so it is handled here.
    if (((t >> 8) & 0xFF) == 0)
        return SCPkcs15ObjectList<SCPkcs15CertificateRecord>::GetObjectAttribute(handle, attribute);
    try {
        if (t == SC_ATTR_X509_VALUE) {
            std::vector<unsigned char> der;
            const long c = certificateBytes(*r, der);
            if (c < 0)
                return c;
            // No certificate gives an empty value with result 0, not an error.
            return attribute->SetData(der.empty() ? nullptr : der.data(), static_cast<unsigned int>(der.size()))
                       ? 0
                       : SC_E_NO_MEMORY;
        }
        // TypedAttribute has no case for these two; they can only be worked out from the
        // certificate.
        if (t == SC_ATTR_CERT_PUBLIC_KEY_HASH || t == SC_ATTR_CERT_PUBLIC_KEY)
            return fromCertificate(*r, attribute, SC_E_PKCS15_ATTR_NOT_FOUND);
        const long k = TypedAttribute(*r, attribute);
        // Only "not found" leads to the certificate. If that does not help either, the same code
        // comes back.
        if (k == SC_E_PKCS15_ATTR_NOT_FOUND)
            return fromCertificate(*r, attribute, k);
        // An empty Name, plain or explicitly tagged, is as good as none.
        if (k == 0 && (t == SC_ATTR_X509_SUBJECT || t == SC_ATTR_X509_ISSUER)) {
            using Der = std::vector<unsigned char>;
            const Der empty = t == SC_ATTR_X509_SUBJECT ? Der{0x30, 0x00} : Der{0xA0, 0x02, 0x30, 0x00};
            if (attribute->GetLength() == empty.size() &&
                std::equal(empty.begin(), empty.end(), attribute->GetData())) {
                // A separate attribute is filled, so that the entry's empty Name remains the
                // answer when the certificate cannot supply a better one.
                SCPkcs15ObjectAttribute fresh(t);
                if (fromCertificate(*r, &fresh, SC_E_PKCS15_ATTR_NOT_FOUND) == 0)
                    return attribute->CopyDataFrom(fresh) ? 0 : SC_E_NO_MEMORY;
            }
        }
        return k;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Answers from the entry alone and never touches the value file. SC_E_PKCS15_ATTR_NOT_FOUND tells
// GetObjectAttribute that the certificate may still have the answer; SC_E_PKCS15_UNSUPPORTED_ATTR
// does not.
long SCPkcs15CertificateList::TypedAttribute(const SCPkcs15CertificateRecord& record,
                                             SCPkcs15ObjectAttribute* attribute) const
{
    const ASNPkcs15CommonCertificateAttributes& c = record.classAttributes;
    const ASNPkcs15X509CertificateAttributes& x = record.typeAttributes;
    bool ok;
    switch (attribute->GetType()) {
    case SC_ATTR_CERT_ID:
        ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(c.iD.getMemory()),
                                  static_cast<unsigned int>(c.iD.getContentsLength()));
        break;
    case SC_ATTR_CERT_AUTHORITY:
        // An absent authority field reads as false, so this attribute is always answered by the
        // entry.
        ok = attribute->SetBoolean(c.wasAuthority && static_cast<int>(c.authority) != 0);
        break;
    case SC_ATTR_CERT_IMPLICIT_TRUST:
        // A list built with `trusted` reports true for each of its certificates, whatever the
        // entry says.
        ok = attribute->SetBoolean((c.wasImplicitTrust && static_cast<int>(c.implicitTrust) != 0) || m_trusted);
        break;
    case SC_ATTR_CERT_HASH:
        if (!c.wasCertHash)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(c.certHash.getMemory()),
                                  static_cast<unsigned int>(c.certHash.lenOfBody()));
        break;
    case SC_ATTR_CERT_TRUSTED_USAGE:
        if (!c.wasTrustedUsage)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetAsnDer(c.trustedUsage);
        break;
    case SC_ATTR_CERT_IDENTIFIERS:
        if (!c.wasIdentifiers)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetAsnDer(c.identifiers);
        break;
    case 0x281:
        // The entry's own key identifiers come from the certificate here.
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    case SC_ATTR_X509_SUBJECT:
        if (!x.wasSubject)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetAsnDer(x.subject);
        break;
    case SC_ATTR_X509_ISSUER: {
        if (!x.wasIssuer)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        MemFile w;
        if (x.issuer.write(&w) < 1)
            return SC_E_NO_MEMORY;
        std::vector<unsigned char> der(w.pBuf, w.pBuf + w.length());
        // An implicit [0] becomes the plain Name it stands for.
        if (!x.issuerIsExplicit() && !der.empty())
            der[0] = 0x30;
        ok = attribute->SetData(der.data(), static_cast<unsigned int>(der.size()));
        break;
    }
    case SC_ATTR_X509_SERIAL_NUMBER:
        if (!x.wasSerialNumber)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetAsnDer(x.serialNumber);
        break;
    default:
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
    return ok ? 0 : SC_E_NO_MEMORY;
}

// Fills the attribute from the certificate itself. `kept` is the result whenever that is
// impossible: a type not served here, no readable certificate, or bytes that do not decode. Errors
// from reading the file are folded into it too.
long SCPkcs15CertificateList::fromCertificate(SCPkcs15CertificateRecord& record, SCPkcs15ObjectAttribute* attribute,
                                              long kept)
{
    const SCPkcs15AttributeType t = attribute->GetType();
    if (t != SC_ATTR_X509_SUBJECT && t != SC_ATTR_X509_ISSUER && t != SC_ATTR_X509_SERIAL_NUMBER && t != 0x281 &&
        t != SC_ATTR_CERT_PUBLIC_KEY && t != SC_ATTR_CERT_PUBLIC_KEY_HASH)
        return kept;
    std::vector<unsigned char> der;
    if (certificateBytes(record, der) < 0 || der.empty())
        return kept;
    SignedCertificate cert;
    try {
        MemFile in(der.data(), static_cast<long>(der.size()), 0, 0);
        // The certificate must use up all the bytes; anything left over counts as undecodable.
        if (cert.read(&in, static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
            return kept;
    } catch (const std::exception&) {
        return kept;
    }
    const TBSCertificate& tbs = cert.tbsCertificate;
    bool ok = true;
    switch (t) {
    case SC_ATTR_X509_SUBJECT: ok = attribute->SetAsnDer(tbs.subject); break;
    case SC_ATTR_X509_ISSUER: ok = attribute->SetAsnDer(tbs.issuer); break;
    case SC_ATTR_X509_SERIAL_NUMBER: ok = attribute->SetAsnDer(tbs.serialNumber); break;
    case 0x281: {
        const Extension* ski = tbs.extensions.inner.findExtension("2.5.29.14");
        ASNoctstr id(0x04);
        if (ski != nullptr) {
            const long n = ski->extnValue.getContentsLength();
            MemFile in(const_cast<char*>(ski->extnValue.getMemory()), n, 0, 0);
            try {
                if (n <= 0 || id.read(&in, n, 0) != n)
                    id.clean();
            } catch (const std::exception&) {
                id.clean();
            }
        }
        ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(id.getMemory()),
                                  static_cast<unsigned int>(id.getContentsLength()));
        break;
    }
    case SC_ATTR_CERT_PUBLIC_KEY: {
        const ASNbitstr& bits = tbs.subjectPublicKeyInfo.subjectPublicKey;
        // The first content byte of a BIT STRING counts its unused bits and is not part of the
        // key. With fewer than two bytes there is no key to return.
        if (bits.getContentsLength() < 2)
            return kept;
        ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(bits.getMemory()) + 1,
                                  static_cast<unsigned int>(bits.getContentsLength() - 1));
        break;
    }
    default: {
        // SHA-1 of an RSA modulus without its leading zero bytes.
        const ASNbitstr& bits = tbs.subjectPublicKeyInfo.subjectPublicKey;
        const long n = bits.getContentsLength() - 1;
        ASNinteger modulus(0), exponent(0);
        bool rsa = false;
        if (n > 2) {
            try {
                MemFile in(const_cast<char*>(bits.getMemory()) + 1, n, 0, 0);
                ASNany seq(TAG_ANY);
                // An RSA key is a SEQUENCE of modulus and exponent, and it has to fill the bit
                // string exactly. An elliptic curve point is not a SEQUENCE and fails here.
                if (seq.read(&in, n, 0) == n && seq.tag == 0x30) {
                    MemFile body(const_cast<char*>(seq.getMemory()), seq.lenOfBody(), 0, 0);
                    const long a = modulus.read(&body, seq.lenOfBody(), 0);
                    // `a` is the encoded size of the modulus, so the exponent must take exactly
                    // what remains.
                    rsa = a > 0 && exponent.read(&body, seq.lenOfBody() - a, 0) == seq.lenOfBody() - a &&
                          modulus.getContentsLength() > 0 && exponent.getContentsLength() > 0;
                }
            } catch (const std::exception&) {
                rsa = false;
            }
        }
        if (!rsa) {
            // Keys that are not RSA get an empty hash and result 0.
            ok = attribute->SetBinary(nullptr, 0);
            break;
        }
        const auto* m = reinterpret_cast<const unsigned char*>(modulus.getMemory());
        long len = modulus.getContentsLength();
        // DER puts a zero byte before a positive number whose top bit is set: a 2048-bit modulus
        // usually takes 257 bytes, of which 256 are hashed.
        while (len > 0 && *m == 0) {
            ++m;
            --len;
        }
        std::unique_ptr<LvHash> sha1(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
        sha1->process(m, static_cast<unsigned int>(len));
        unsigned char digest[20];
        sha1->getHash(20, digest);
        ok = attribute->SetInteger(digest, 20);
        break;
    }
    }
    return ok ? 0 : SC_E_NO_MEMORY;
}

// Changes the entry or its certificate. The result is 0 when the entry changed, 1 when only the
// value file did, and negative on error. For the optional fields an empty value removes the field.
long SCPkcs15CertificateList::SetTypedAttribute(SCPkcs15CertificateRecord& record,
                                                const SCPkcs15ObjectAttribute* attribute)
{
    ASNPkcs15CommonCertificateAttributes& c = record.classAttributes;
    ASNPkcs15X509CertificateAttributes& x = record.typeAttributes;
    const SCPkcs15AttributeType t = attribute->GetType();
    const unsigned char* data = attribute->GetData();
    const unsigned int length = attribute->GetLength();
    // The data must be exactly one element of the target's type; trailing bytes make the value
    // invalid.
    auto decodeInto = [&](ASNobject& target) -> long {
        MemFile in(const_cast<unsigned char*>(data), static_cast<long>(length), 0, 0);
        const long n = target.read(&in, static_cast<long>(length), 0);
        if (n == EASN_MEM)
            return SC_E_NO_MEMORY;
        return n == static_cast<long>(length) ? 0 : SC_E_PKCS15_INVALID_ATTR_VALUE;
    };
    switch (t) {
    case SC_ATTR_CERT_ID:
        c.iD.clean();
        return length == 0 || c.iD.build(reinterpret_cast<const char*>(data), length) == 1 ? 0 : SC_E_NO_MEMORY;
    case SC_ATTR_CERT_AUTHORITY:
    case SC_ATTR_CERT_IMPLICIT_TRUST: {
        bool on = false;
        if (!attribute->GetBoolean(&on))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        ASNbool& b = t == SC_ATTR_CERT_AUTHORITY ? c.authority : c.implicitTrust;
        bool& was = t == SC_ATTR_CERT_AUTHORITY ? c.wasAuthority : c.wasImplicitTrust;
        // False is stored by leaving the field out, which TypedAttribute reads back as false.
        was = on;
        if (on)
            b = true;
        return 0;
    }
    case SC_ATTR_CERT_IDENTIFIERS:
    case SC_ATTR_CERT_TRUSTED_USAGE: {
        // The DER carries the element's own tag, [2] or [1].
        const bool ids = t == SC_ATTR_CERT_IDENTIFIERS;
        bool& was = ids ? c.wasIdentifiers : c.wasTrustedUsage;
        // Cleared before decoding, so the field is absent if the new value is refused.
        was = false;
        if (length == 0)
            return 0;
        long d;
        if (ids) {
            // Decoding goes into a fresh object with the same tag, and the stored one is replaced
            // only after success.
            ASNPkcs15KeyIdentifiers fresh(c.identifiers.tag);
            d = decodeInto(fresh);
            if (d == 0)
                c.identifiers = fresh;
        } else {
            ASNPkcs15Usage fresh(c.trustedUsage.tag);
            d = decodeInto(fresh);
            if (d == 0)
                c.trustedUsage = fresh;
        }
        if (d != 0)
            return d;
        was = true;
        return 0;
    }
    case SC_ATTR_CERT_HASH:
        c.wasCertHash = false;
        if (length == 0)
            return 0;
        // The data is the content for the [0] element, without a tag of its own.
        if (c.certHash.build(0xA0, reinterpret_cast<const char*>(data), static_cast<long>(length)) != 1)
            return SC_E_NO_MEMORY;
        c.wasCertHash = true;
        return 0;
    case SC_ATTR_X509_SUBJECT:
    case SC_ATTR_X509_ISSUER:
    case SC_ATTR_X509_SERIAL_NUMBER: {
        bool& was = t == SC_ATTR_X509_SUBJECT ? x.wasSubject : t == SC_ATTR_X509_ISSUER ? x.wasIssuer : x.wasSerialNumber;
        // As above, the field counts as absent until the new value has been accepted.
        was = false;
        if (length == 0)
            return 0;
        long d;
        if (t == SC_ATTR_X509_SUBJECT) {
            ASNany name(TAG_ANY);
            d = decodeInto(name);
            // Any single element would decode into ASNany, so the SEQUENCE tag of a Name is
            // checked separately.
            if (d == 0 && name.tag != 0x30)
                d = SC_E_PKCS15_INVALID_ATTR_VALUE;
            if (d == 0)
                x.subject = name;
        } else if (t == SC_ATTR_X509_ISSUER) {
            // A Name, held as the implicit [0].
            ASNany name(TAG_ANY);
            d = decodeInto(name);
            if (d == 0 && name.tag != 0x30)
                d = SC_E_PKCS15_INVALID_ATTR_VALUE;
            // The reverse of the issuer case in TypedAttribute: 30 0B is stored as A0 0B with the
            // same content.
            if (d == 0 && x.issuer.build(0xA0, name.getMemory(), name.lenOfBody()) != 1)
                d = SC_E_NO_MEMORY;
        } else {
            // Decoded in place; after a failure the cleared flag hides whatever was left in the
            // number.
            d = decodeInto(x.serialNumber);
        }
        if (d != 0)
            return d;
        was = true;
        return 0;
    }
    case SC_ATTR_X509_VALUE: {
        // Decoded first, so that only one complete element can become the certificate.
        ASNany cert(TAG_ANY);
        const long d = decodeInto(cert);
        if (d != 0)
            return d;
        ASNPkcs15ObjectValue<ASNany>& v = x.value;
        if (v.getChosen() == &v.direct) {
            MemFile w;
            // The whole certificate goes inside the [0] tag. When it is read back, isOneElement
            // recognises this form and returns it unchanged.
            if (cert.write(&w) < 1 || v.direct.build(v.direct.tag, reinterpret_cast<const char*>(w.pBuf),
                                                      static_cast<long>(w.length())) != 1)
                return SC_E_NO_MEMORY;
            return 0;
        }
        if (v.getChosen() != &v.indirect)
            return SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
        SCPkcs15PathObjectInfo* file = nullptr;
        const long g = GetObjectValue(&record, &file, true);
        if (g < 0)
            return g;
        auto* value = static_cast<SCPkcs15X509CertificateObject*>(file);
        value->SetCertificate(data, length);
        // Without this mark certificateBytes could read the file again and lose the new bytes.
        value->SetStateFlags(value->GetStateFlags() | STATE_CHANGED);
        return 1;  // the entry itself does not change
    }
    default:
        // The two ranges hold certificate attributes that cannot be set here: 0x281 shifted by 8
        // is 0x02, so it is unsupported, while a type outside them is invalid.
        return (t >> 8) == 0x02 || (t >> 8) == 0x10002 ? SC_E_PKCS15_UNSUPPORTED_ATTR : SC_E_PKCS15_INVALID_ATTR;
    }
}

// ---- privacy, writability and existing value files -------------------------------------------

unsigned short SCPkcs15CertificateList::pinReferenceForWrites() const
{
    // The list's authentication object decides if there is one, even when it has no reference; the
    // application's user PIN is asked only without it.
    unsigned long long ref = 0;
    if (m_pProtectingAuthObject != nullptr) {
        if (m_pProtectingAuthObject->typeAttributes.wasPinReference)
            ref = GetPinReferenceFromPkcs15AuthObject(m_pProtectingAuthObject);
    } else if (m_pPkcs15App != nullptr) {
        ref = m_pPkcs15App->GetSecurityInfo().getUserPinRef();
    }
    if (ref == 0xFF || ref > 0xFF)
        ref = 0;
    // A reference of 0x81 becomes 0xC081. Zero stands for no reference, which also covers 0xFF and
    // values that do not fit in one byte.
    return ref == 0 ? 0 : static_cast<unsigned short>(ref | 0xC000);
}

// Returns 1 for private, 0 for not private, or a negative error. Flags in the entry settle the
// question without looking at any file.
long SCPkcs15CertificateList::IsPrivateObject(void* handle)
{
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes& c = r->commonObjectAttributes;
    if (c.wasFlags)
        return (c.flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE) != 0 ? 1 : 0;
    // Without flags the card's access conditions answer, which needs the
    // application the list belongs to.
    if (m_pPkcs15App == nullptr)
        return SC_E_BAD_USAGE;
    // If the list's own file cannot be read with reference 0, its entries are private, wherever
    // their certificates lie.
    if (!IsReadable(0))
        return 1;
    // A certificate without a path has no file of its own, so the check above has already covered
    // it.
    if (GetObjectValuePath(r) == nullptr)
        return 0;
    SCPkcs15PathObjectInfo* value = nullptr;
    const long g = GetObjectValue(r, &value, true);
    if (g < 0)
        return g;
    // A file that does not exist yet cannot restrict reading.
    if (value == nullptr || !value->FileExists())
        return 0;
    return value->IsReadable(0) ? 0 : 1;
}

long SCPkcs15CertificateList::IsReadOnlyObject(void* handle)
{
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes& c = r->commonObjectAttributes;
    // The flag says modifiable and the result says read-only, so the sense is turned round; flags
    // without that bit mean 1.
    if (c.wasFlags)
        return (c.flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE) != 0 ? 0 : 1;
    if (m_pPkcs15App == nullptr)
        return SC_E_BAD_USAGE;
    // The same reference is used for the list's file and the certificate's file. Both must be
    // writable with it, or the entry is read-only.
    const unsigned short ref = pinReferenceForWrites();
    if (!IsWritable(ref, nullptr))
        return 1;
    if (GetObjectValuePath(r) == nullptr)
        return 0;
    SCPkcs15PathObjectInfo* value = nullptr;
    const long g = GetObjectValue(r, &value, true);
    if (g < 0)
        return g;
    // With no file present, only the list's own file limits changes.
    if (value == nullptr || !value->FileExists())
        return 0;
    return value->IsWritable(ref, nullptr) ? 0 : 1;
}

// Points an entry at a certificate file that is already on the card, where
// CreateNewIndirectCertObjectValue prepares a new one.
long SCPkcs15CertificateList::AddNewIndirectCertObjectValue(const SCPath* path, void* handle)
{
    SCPkcs15CertificateRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_BAD_USAGE;
    if (path == nullptr || path->GetLength() == 0)
        return SC_E_BAD_PARAMS;
    try {
        ASNPkcs15ObjectValue<ASNany>& v = r->typeAttributes.value;
        // An entry that held something other than a path is emptied and switched, since
        // CreateIndirectCertObject accepts only the path form.
        if (v.getChosen() != &v.indirect) {
            v.clean();
            v.setChosen(&v.indirect);
        }
        // Has to come before ChangeObjectValuePath, which refuses an entry without a value object.
        const long c = CreateIndirectCertObject(r);
        if (c < 0)
            return c;
        ASNPkcs15Path where;
        if (!where.setPath(path->GetIds(), path->GetLength()))
            return SC_E_NO_MEMORY;
        const long p = ChangeObjectValuePath(r, &where);
        if (p < 0)
            return p;
        // An existing file: the first read of the value reads it.
        SCPkcs15X509CertificateObject* value = valueObjectOf(*r);
        // With STATE_CHANGED still set, certificateBytes would return the bytes in memory and
        // never read the file.
        value->SetStateFlags(value->GetStateFlags() & ~static_cast<std::uint32_t>(STATE_CHANGED | STATE_IN_STEP));
        // The entry has a new path, so the list itself is what has to be written.
        m_stateFlags |= STATE_CHANGED;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}
