// Certificate directory files: what an entry says of its certificate, and
// what is taken from the certificate when it says nothing (subject, issuer,
// serial number, key identifier, public key and the hash of an RSA
// modulus), checked against certificates made by openssl and read by
// asn1crypto; certificate values written to new files from 9000.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asnpkcs15dirrecord.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15app.h"
#include "scpkcs15certificatelist.h"

namespace {

using namespace p15dir;

// An openssl certificate and, from asn1crypto, the DER of its subject,
// issuer and serial, its key identifier, public key bits and modulus hash.
struct Cert {
    Bytes der;
    std::map<std::string, std::string> want;
};

Cert makeCert(const std::string& keyOpts, const std::string& extra)
{
    Cert c;
    suitetest::ScratchDir dir;
    const std::string gen = "timeout 60 openssl req -x509 " + keyOpts +
                            " -nodes -keyout k.pem -subj '/C=DE/O=Smoke/CN=Card holder' -days 30 " + extra +
                            " -outform DER -out c.der 2>/dev/null";
    if (!suitetest::run(dir, gen))
        return c;
    c.der = suitetest::readFile(dir.file("c.der"));
    suitetest::writeFile(dir.file("show.py"), std::string(R"PY(
import hashlib, sys
from asn1crypto import x509, keys
c = x509.Certificate.load(open(sys.argv[1], 'rb').read())
t = c['tbs_certificate']
print('subject', t['subject'].dump().hex().upper())
print('issuer', t['issuer'].dump().hex().upper())
print('serial', t['serial_number'].dump().hex().upper())
ski = c.key_identifier
print('ski', ski.hex().upper() if ski else '-')
bits = t['subject_public_key_info']['public_key'].contents[1:]
print('pubkey', bits.hex().upper())
if t['subject_public_key_info'].algorithm == 'rsa':
    n = t['subject_public_key_info']['public_key'].parsed['modulus'].native
    h = hashlib.sha1(n.to_bytes((n.bit_length() + 7) // 8, 'big')).digest().lstrip(b'\0')
    print('modhash', h.hex().upper())
else:
    print('modhash', '-')
)PY"));
    std::string out;
    if (!suitetest::run(dir, "/usr/bin/python3 show.py c.der", out))
        return Cert();
    std::istringstream lines(out);
    std::string k, v;
    while (lines >> k >> v)
        c.want[k] = v == "-" ? "" : v;
    return c;
}

// An entry with the certificate held in the entry ([0] around it) and the
// given extra type attributes after the value.
Bytes certEntry(const Bytes& cert, const Bytes& extra = {})
{
    return tlv(0x30, cat({tlv(0x30, tlv(0x0C, text("Cert"))), tlv(0x30, hex("04 01 45")),
                          tlv(0xA1, tlv(0x30, cat({tlv(0xA0, cert), extra})))}));
}

std::string read(SCPkcs15PathObjectInfo& list, void* h, SCPkcs15AttributeType t, long* result)
{
    SCPkcs15ObjectAttribute a(t);
    *result = list.GetObjectAttribute(h, &a);
    if (*result != 0)
        return "";
    unsigned int n = 0;
    const unsigned char* d = a.GetStoreType() == SCPkcs15StoreType::integer ? a.GetIntegerData(&n) : a.GetData();
    if (a.GetStoreType() != SCPkcs15StoreType::integer)
        n = a.GetLength();
    return d == nullptr ? "" : suitetest::hexOf(Bytes(d, d + n));
}

TEST(Pkcs15Certificates, FallbacksToTheCertificate)
{
    const struct {
        const char* name;
        std::string key, extra;
    } kinds[] = {
        {"RSA", "-newkey rsa:1024", ""},
        {"EC with a key identifier", "-newkey ec -pkeyopt ec_paramgen_curve:P-256", ""},
        {"EC without one", "-newkey ec -pkeyopt ec_paramgen_curve:P-256", "-addext subjectKeyIdentifier=none"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const Cert c = makeCert(k.key, k.extra);
        ASSERT_FALSE(c.der.empty());
        ASSERT_EQ(c.want.size(), 6u);
        SCPkcs15CertificateList list;
        const Bytes entry = certEntry(c.der);
        ASSERT_EQ(readInto(list, entry), static_cast<long>(entry.size()));
        void* h = handles(list).at(0);
        long r = 0;
        EXPECT_EQ(read(list, h, SC_ATTR_X509_VALUE, &r), suitetest::hexOf(c.der));
        EXPECT_EQ(read(list, h, SC_ATTR_X509_SUBJECT, &r), c.want.at("subject"));
        EXPECT_EQ(read(list, h, SC_ATTR_ANY_SUBJECT, &r), c.want.at("subject"));
        EXPECT_EQ(read(list, h, SC_ATTR_X509_ISSUER, &r), c.want.at("issuer"));
        EXPECT_EQ(read(list, h, SC_ATTR_X509_SERIAL_NUMBER, &r), c.want.at("serial"));
        EXPECT_EQ(read(list, h, 0x281, &r), c.want.at("ski"));
        EXPECT_EQ(r, 0) << "no identifier: success, empty";
        EXPECT_EQ(read(list, h, SC_ATTR_CERT_PUBLIC_KEY, &r), c.want.at("pubkey"));
        EXPECT_EQ(read(list, h, SC_ATTR_CERT_PUBLIC_KEY_HASH, &r), c.want.at("modhash"));
        EXPECT_EQ(r, 0);

        // What the entry holds wins, except an empty Name.
        const Bytes otherName = hex("30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 45 6E 74 72");
        Bytes implicitIssuer = otherName;
        implicitIssuer[0] = 0xA0;
        const struct {
            const char* name;
            Bytes extra;
            SCPkcs15AttributeType type;
            std::string want;
        } held[] = {
            {"subject held", otherName, SC_ATTR_X509_SUBJECT, suitetest::hexOf(otherName)},
            {"empty subject", hex("30 00"), SC_ATTR_X509_SUBJECT, c.want.at("subject")},
            {"implicit issuer: a plain Name", implicitIssuer, SC_ATTR_X509_ISSUER, suitetest::hexOf(otherName)},
            {"explicit issuer: as held", tlv(0xA0, otherName), SC_ATTR_X509_ISSUER,
             suitetest::hexOf(tlv(0xA0, otherName))},
            {"empty explicit issuer", hex("A0 02 30 00"), SC_ATTR_X509_ISSUER, c.want.at("issuer")},
            {"serial held", hex("02 01 07"), SC_ATTR_X509_SERIAL_NUMBER, "020107"},
        };
        for (const auto& v : held) {
            SCOPED_TRACE(v.name);
            SCPkcs15CertificateList one;
            const Bytes e = certEntry(c.der, v.extra);
            ASSERT_EQ(readInto(one, e), static_cast<long>(e.size()));
            ASSERT_EQ(one.GetObjectList()->GetCount(), 1);
            EXPECT_EQ(read(one, handles(one)[0], v.type, &r), v.want);
            EXPECT_EQ(suitetest::hexOf(writeOf(one)), suitetest::hexOf(e));
        }
    }
}

TEST(Pkcs15Certificates, EntryAttributesAndTheirWrites)
{
    const Cert c = makeCert("-newkey ec -pkeyopt ec_paramgen_curve:P-256", "");
    ASSERT_FALSE(c.der.empty());
    SCPkcs15CertificateList list, trusted(nullptr, true);
    const Bytes entry = certEntry(c.der);
    ASSERT_GT(readInto(list, entry), 0);
    ASSERT_GT(readInto(trusted, entry), 0);
    void* h = handles(list)[0];
    long r = 0;
    EXPECT_EQ(read(list, h, SC_ATTR_CERT_ID, &r), "45");
    EXPECT_EQ(read(list, h, SC_ATTR_ANY_ID, &r), "45");
    SCPkcs15ObjectAttribute b(SC_ATTR_CERT_IMPLICIT_TRUST);
    bool on = true;
    ASSERT_EQ(list.GetObjectAttribute(h, &b), 0);
    ASSERT_TRUE(b.GetBoolean(&on));
    EXPECT_FALSE(on);
    ASSERT_EQ(trusted.GetObjectAttribute(handles(trusted)[0], &b), 0);
    ASSERT_TRUE(b.GetBoolean(&on));
    EXPECT_TRUE(on) << "the trusted list's entries are trusted";
    EXPECT_EQ(list.GetObjectType(h), SC_OBJ_X509_CERTIFICATE);
    SCPkcs15ObjectAttribute generic(SC_ATTR_ANY_VALUE_LENGTH);
    EXPECT_EQ(list.GetObjectAttribute(h, &generic), SC_E_PKCS15_INVALID_ATTR);

    const struct {
        const char* name;
        SCPkcs15AttributeType type;
        Bytes data;
        long result;
        SCPkcs15AttributeType readType;
        std::string readBack;
    } writes[] = {
        {"iD", SC_ATTR_CERT_ID, hex("46 47"), 0, SC_ATTR_CERT_ID, "4647"},
        {"subject", SC_ATTR_X509_SUBJECT, hex("30 00"), 0, SC_ATTR_X509_SUBJECT, c.want.at("subject")},
        {"issuer that is no Name", SC_ATTR_X509_ISSUER, hex("04 01 00"), SC_E_PKCS15_INVALID_ATTR_VALUE,
         SC_ATTR_X509_ISSUER, c.want.at("issuer")},
        {"serial", SC_ATTR_X509_SERIAL_NUMBER, hex("02 01 09"), 0, SC_ATTR_X509_SERIAL_NUMBER, "020109"},
        {"serial removed", SC_ATTR_X509_SERIAL_NUMBER, {}, 0, SC_ATTR_X509_SERIAL_NUMBER, c.want.at("serial")},
        {"public key is computed", SC_ATTR_CERT_PUBLIC_KEY, hex("00"), SC_E_PKCS15_UNSUPPORTED_ATTR,
         SC_ATTR_CERT_PUBLIC_KEY, c.want.at("pubkey")},
        {"an id of another group", SC_ATTR_KEY_ID, hex("00"), SC_E_PKCS15_INVALID_ATTR, SC_ATTR_CERT_ID, "4647"},
        // identifiers [2] { { subjectKeyId, 01020304 } } and trustedUsage [1].
        {"identifiers", SC_ATTR_CERT_IDENTIFIERS, hex("A2 0B 30 09 02 01 02 04 04 01 02 03 04"), 0,
         SC_ATTR_CERT_IDENTIFIERS, "A20B3009020102040401020304"},
        {"identifiers without their tag", SC_ATTR_CERT_IDENTIFIERS, hex("30 09 02 01 02 04 04 01 02 03 04"),
         SC_E_PKCS15_INVALID_ATTR_VALUE, SC_ATTR_CERT_IDENTIFIERS, ""},
        {"identifiers again", SC_ATTR_CERT_IDENTIFIERS, hex("A2 0B 30 09 02 01 02 04 04 01 02 03 04"), 0,
         SC_ATTR_CERT_IDENTIFIERS, "A20B3009020102040401020304"},
        {"certHash", SC_ATTR_CERT_HASH, hex("30 03 02 01 05"), 0, SC_ATTR_CERT_HASH, "3003020105"},
        {"trustedUsage", SC_ATTR_CERT_TRUSTED_USAGE, hex("A1 04 03 02 07 80"), 0, SC_ATTR_CERT_TRUSTED_USAGE,
         "A10403020780"},
        {"trustedUsage removed", SC_ATTR_CERT_TRUSTED_USAGE, {}, 0, SC_ATTR_CERT_TRUSTED_USAGE, ""},
        {"trustedUsage by generic id", SC_ATTR_ANY_TRUSTED_USAGE, hex("A1 04 03 02 07 80"), 0,
         SC_ATTR_CERT_TRUSTED_USAGE, "A10403020780"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        SCPkcs15ObjectAttribute a(w.type);
        a.SetData(w.data.empty() ? nullptr : w.data.data(), static_cast<unsigned int>(w.data.size()));
        EXPECT_EQ(list.SetObjectAttribute(&a, h), w.result);
        EXPECT_EQ(read(list, h, w.readType, &r), w.readBack);
    }
    {
        SCOPED_TRACE("an issuer written is held as the implicit [0] and read as a Name");
        const Bytes name = hex("30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 45 6E 74 72");
        SCPkcs15ObjectAttribute a(SC_ATTR_X509_ISSUER);
        a.SetData(name.data(), static_cast<unsigned int>(name.size()));
        ASSERT_EQ(list.SetObjectAttribute(&a, h), 0);
        EXPECT_EQ(read(list, h, SC_ATTR_X509_ISSUER, &r), suitetest::hexOf(name));
        const Bytes out = writeOf(list);
        Bytes implicitName = name;
        implicitName[0] = 0xA0;
        EXPECT_NE(suitetest::hexOf(out).find(suitetest::hexOf(implicitName)), std::string::npos);
        expectOpensslWalksToTheEnd(out);
    }
    {
        SCOPED_TRACE("authority and trust: false removes them");
        for (SCPkcs15AttributeType t : {SC_ATTR_CERT_AUTHORITY, SC_ATTR_CERT_IMPLICIT_TRUST}) {
            SCPkcs15ObjectAttribute set(t);
            set.SetBoolean(true);
            ASSERT_EQ(list.SetObjectAttribute(&set, h), 0);
            SCPkcs15ObjectAttribute get(t);
            ASSERT_EQ(list.GetObjectAttribute(h, &get), 0);
            ASSERT_TRUE(get.GetBoolean(&on));
            EXPECT_TRUE(on);
            set.SetBoolean(false);
            ASSERT_EQ(list.SetObjectAttribute(&set, h), 0);
        }
        const auto* rec = static_cast<const SCPkcs15CertificateRecord*>(h);
        EXPECT_FALSE(rec->classAttributes.wasAuthority);
        EXPECT_FALSE(rec->classAttributes.wasImplicitTrust);
    }
}

TEST(Pkcs15Certificates, NewCertificateFileOnTheCard)
{
    const Cert c = makeCert("-newkey rsa:1024", "");
    ASSERT_FALSE(c.der.empty());
    OnCard oc;
    oc.card.freeId = [](unsigned short start) -> long { return start; };
    ASNPkcs15DIRRecord record;
    record.build(oc.dir.data(), 2, "App");
    SCPkcs15App app(&oc.card, &record);
    SCPkcs15CertificateList list;
    oc.attach(list);
    list.SetPkcs15AppPointer(&app);
    void* h = nullptr;
    ASSERT_EQ(list.CreateNewObject(&h, 0), 0);
    ASSERT_EQ(list.CreateNewIndirectCertObjectValue(h, SC_FLS_ACTIVATED, 0x80F1, oc.security), 0);
    // The value under the generic id is decoded as DER too: a truncated
    // certificate is refused, the whole one taken.
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL), id(SC_ATTR_CERT_ID), value(SC_ATTR_ANY_VALUE);
    label.SetString("New cert", 8);
    id.SetBinary(hex("45").data(), 1);
    value.SetData(c.der.data(), static_cast<unsigned int>(c.der.size() - 1));
    ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
    ASSERT_EQ(list.SetObjectAttribute(&id, h), 0);
    EXPECT_EQ(list.SetObjectAttribute(&value, h), SC_E_PKCS15_INVALID_ATTR_VALUE);
    value.SetData(c.der.data(), static_cast<unsigned int>(c.der.size()));
    ASSERT_EQ(list.SetObjectAttribute(&value, h), 0);
    long r = 0;
    EXPECT_EQ(read(list, h, SC_ATTR_X509_SUBJECT, &r), c.want.at("subject")) << "from the value not yet written";
    ASSERT_EQ(list.UpdateObject(h), 0);
    const FakeCard::File* f = oc.card.file({0x3F00, 0x5015, 0x9000});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(suitetest::hexOf(f->data), suitetest::hexOf(c.der));
    expectOpensslWalksToTheEnd(oc.onCard());

    // Read back by a fresh list from the card: the value and the fallbacks.
    SCPkcs15CertificateList again;
    oc.attach(again);
    again.SetPkcs15AppPointer(&app);
    ASSERT_EQ(again.ReadFromFile(false), 0);
    void* g = handles(again).at(0);
    EXPECT_EQ(read(again, g, SC_ATTR_X509_VALUE, &r), suitetest::hexOf(c.der));
    EXPECT_EQ(read(again, g, SC_ATTR_CERT_PUBLIC_KEY_HASH, &r), c.want.at("modhash"));
    EXPECT_EQ(read(again, g, SC_ATTR_X509_SERIAL_NUMBER, &r), c.want.at("serial"));
    EXPECT_EQ(again.GetObjectSize(g), static_cast<long>(writeOf(again).size() + c.der.size()));

    // A file that is not there reads as an empty value, and nothing falls back.
    oc.card.fs.erase({0x3F00, 0x5015, 0x9000});
    SCPkcs15CertificateList gone;
    oc.attach(gone);
    ASSERT_EQ(gone.ReadFromFile(false), 0);
    EXPECT_EQ(read(gone, handles(gone).at(0), SC_ATTR_X509_VALUE, &r), "");
    EXPECT_EQ(r, 0);
    read(gone, handles(gone).at(0), SC_ATTR_X509_SUBJECT, &r);
    EXPECT_EQ(r, SC_E_PKCS15_ATTR_NOT_FOUND);
}

}  // namespace
