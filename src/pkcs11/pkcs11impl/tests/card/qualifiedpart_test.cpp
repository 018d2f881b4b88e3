// Card-less tables of the qualified-part recognisers over in-memory PKCS#15
// applications: the qualified PIN by path and reference or by label, the PIN
// search, the qualified key and certificate per card operating system, and
// the attributes the token answers itself for such objects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "libpkcs15/tests/pkcs15_fakecard.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Ids = std::vector<unsigned short>;

// App stores one of these in FakeCard::cardType. The recognisers choose their rules by it, so the
// same record can be qualified on one card and ordinary on another.
constexpr int kGeneric = 0, kSetCos441 = 1, kCosmopolIC = 3, kIasEcc = 7;

// Wraps body in a one-byte tag and the shortest DER length. 5 bytes give the length 05, 200 bytes
// give 81 C8 and 300 bytes give 82 01 2C. At most two length bytes are written, so a body has to
// stay below 65536 bytes.
Bytes tlv(unsigned char tag, const Bytes& body)
{
  Bytes out{tag};
  if (body.size() < 0x80) {
    out.push_back(static_cast<unsigned char>(body.size()));
  } else if (body.size() < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(body.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(body.size() >> 8));
    out.push_back(static_cast<unsigned char>(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// An empty part adds nothing, so callers can pass an optional field as an empty Bytes; keyRecord
// relies on this for a key without identifiers.
Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes hex(const std::string& h) { return suitetest::unhex(h); }

// PIN flags as a BIT STRING: case-sensitive and initialized, plus SO or
// unblocking.
enum class PinKind { User, So, Unblocking };
// The byte after 03 02 counts the unused bits at the end, and flag 0 is the highest bit of the
// last byte. 0x89 is 1000 1001, which sets flags 0, 4 and 7 (case-sensitive, initialized, SO).
// 0x8A sets 0, 4 and 6 (unblocking), and 0x88 sets just 0 and 4.
Bytes pinFlags(PinKind k)
{
  switch (k) {
  case PinKind::So: return hex("03020089");
  case PinKind::Unblocking: return hex("0302018A");
  default: return hex("03020388");
  }
}

// Builds one AODF entry. A negative reference or an empty pathHex leaves that field out
// altogether, which is a different case from a zero or empty value. The reference is cut to one
// byte, so it has to lie in 0 to 255 when given. Keys name their PIN by the authId given here.
Bytes pinRecord(const std::string& label, unsigned char authId, PinKind kind, int reference,
                const std::string& pathHex)
{
  // PKCS#15 fixes the order of these fields: flags, PIN type, then the minimum, stored and maximum
  // lengths (4, 8 and 8). The optional reference and path may only follow them.
  Bytes attrs = cat({pinFlags(kind), hex("0A0101"), hex("020104"), hex("020108"), hex("020108")});
  if (reference >= 0) attrs = cat({attrs, tlv(0x80, Bytes{static_cast<unsigned char>(reference)})});
  if (!pathHex.empty()) attrs = cat({attrs, tlv(0x30, tlv(0x04, hex(pathHex)))});
  return tlv(0x30, cat({tlv(0x30, tlv(0x0C, text(label))), tlv(0x30, tlv(0x04, Bytes{authId})),
                        tlv(0xA1, tlv(0x30, attrs))}));
}

// An RSA (or, with ec, an EC) private key at a path; userConsent < 0 omits
// it. A public key given is recorded among the key identifiers.
Bytes keyRecord(const std::string& label, unsigned char id, unsigned char authId, int userConsent,
                const std::string& pathHex, bool local, bool ec = false, const Bytes& publicKey = Bytes())
{
  // The authId ties the key to the PIN record with the same authId. A consent of 0 is still
  // written out, so a test can tell "consent 0" from "no consent field".
  Bytes common = cat({tlv(0x0C, text(label)), tlv(0x04, Bytes{authId})});
  if (userConsent >= 0) common = cat({common, tlv(0x02, Bytes{static_cast<unsigned char>(userConsent)})});
  Bytes key = cat({tlv(0x04, Bytes{id}), hex("03020520")});  // usage: sign
  if (local) key = cat({key, hex("03020308")});              // access flags: local
  // The key reference, fixed at 1. It must come after the access flags, since the fields are
  // positional and several of them are optional.
  key = cat({key, hex("020101")});
  Bytes type = tlv(0x30, tlv(0x04, hex(pathHex)));
  // The modulus length in bits, 0x0400 = 1024. It belongs to RSA attributes only, so EC records
  // end after the path.
  if (!ec) type = cat({type, hex("02020400")});
  Bytes sub;
  // The identifier list is a SEQUENCE of pairs, here a single one: an integer and the public key
  // itself. Without a key the whole [0] wrapper stays out instead of being written empty.
  if (!publicKey.empty())
    sub = tlv(0xA0, tlv(0x30, tlv(0xA0, tlv(0x30, cat({hex("0202270F"), publicKey})))));
  // The outer tag alone tells the key type: a plain SEQUENCE is an RSA key and [0] an EC key. Both
  // carry the same four parts in the same order.
  return tlv(ec ? 0xA0 : 0x30, cat({tlv(0x30, common), tlv(0x30, key), sub, tlv(0xA1, tlv(0x30, type))}));
}

// The record holds only the path of the certificate. Its contents have to be put on the card under
// that path by a separate addFile call, or reading the certificate fails.
Bytes certRecord(const std::string& label, unsigned char id, const std::string& pathHex)
{
  return tlv(0x30, cat({tlv(0x30, tlv(0x0C, text(label))), tlv(0x30, tlv(0x04, Bytes{id})),
                        tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, hex(pathHex)))))}));
}

// App writes this into file 5032 unchanged, so every application in these tests has the same token
// information.
const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
// ODF: PrKDF 4402, CDF 4404, AODF 4401.
const char* kOdf = "A0 06 30 04 04 02 44 02 A4 06 30 04 04 02 44 04 A8 06 30 04 04 02 44 01";

// One application under 3F00 5015 of a card of the type given.
struct App {
  // The order of the members matters: app is constructed from the addresses of card and dir, and
  // members are initialised in the order of their declaration.
  p15test::FakeCard card;
  ASNPkcs15DIRRecord dir;
  SCPkcs15App app;

  // Puts the whole application on the card and then loads it. The three directory files must sit
  // at the identifiers kOdf names, 4401, 4402 and 4404. An empty Bytes makes an empty directory
  // file, not an absent one.
  App(int cardType, const Bytes& aodf, const Bytes& prkdf, const Bytes& cdf) : app(&card, &dir)
  {
    card.cardType = cardType;
    const Ids appPath{0x3F00, 0x5015};
    dir.build(appPath.data(), 2, "App");
    card.addDir({0x3F00, 0x5015});
    card.addFile({0x3F00, 0x5015, 0x5032}, hex(kTokenInfo));
    card.addFile({0x3F00, 0x5015, 0x5031}, hex(kOdf));
    card.addFile({0x3F00, 0x5015, 0x4401}, aodf);
    card.addFile({0x3F00, 0x5015, 0x4402}, prkdf);
    card.addFile({0x3F00, 0x5015, 0x4404}, cdf);
    // Has to come last, since the profile is read from the files added above. The default value of
    // loaded is applied before this body runs, so it doesn't overwrite the result. Tests assert
    // loaded before they look anything up.
    loaded = app.ReadProfile(false) == 0;
  }

  // The object of a label, or null.
  void* byLabel(const std::string& wanted)
  {
    // A search without a type leaves the PIN objects out: they are asked apart.
    PointerList all(8);
    // Both searches add to the same list, so one loop covers PINs and all other objects. An
    // attribute list with no entries sets no condition.
    SCPkcs15ObjectAttributeList none, pins;
    app.FindObjects(&none, all, false);
    pins.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01000700);
    app.FindObjects(&pins, all, false);
    for (__ListPosition* p = all.GetHeadPosition(); p;) {
      // GetNext returns the current element and moves p on, so the continue below can't repeat an
      // element.
      void* h = PointerList::GetNext(p);
      SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
      if (app.GetObjectAttribute(h, &a) != 0) continue;
      // The length is returned apart from the pointer, and the comparison uses exactly n bytes. If
      // two objects share a label, the first in the list is returned, so the tables give distinct
      // labels to the objects they look up.
      unsigned n = 0;
      const char* s = a.GetString(&n);
      if (s && std::string(s, n) == wanted) return h;
    }
    return nullptr;
  }
  bool loaded = false;
};

// Gives "none" for a null pin, the word the search table uses for "nothing found". The string is
// built from pointer and length, without relying on a terminating zero.
std::string labelOfPin(SCPkcs15AuthObject* pin)
{
  if (!pin) return "none";
  const ASNUtf8String& l = pin->commonObjectAttributes.label;
  return std::string(l.getMemory(), static_cast<std::size_t>(l.getContentsLength()));
}

// ---------------------------------------------------------------- the qualified PIN

TEST(QualifiedPin, RulesPerCardType)
{
  // A reference of -1 and an empty path mean that pinRecord leaves the field out.
  struct Case {
    const char* name;
    int cardType;
    std::string label;
    PinKind kind;
    int reference;
    std::string path;
    bool qualified;
  };
  // Two ways to qualify are covered. By path, the PIN must sit exactly at 3F00DF01 with a local
  // reference: 0x81 has the bit 0x80 set, while 0x01 does not and leaves the decision to the
  // label. By label, the word may stand anywhere and in any case, but not on SetCOS 4.4.1. SO and
  // unblocking PINs fail both ways.
  const Case cases[] = {
      {"label with Kwalifikowany on CosmopolIC", kCosmopolIC, "PIN Kwalifikowany", PinKind::User, 1, "", true},
      {"same label on SetCOS 4.4.1", kSetCos441, "PIN Kwalifikowany", PinKind::User, 1, "", false},
      {"label beginning with Qualified", kCosmopolIC, "Qualified signature", PinKind::User, -1, "", true},
      {"upper-case label", kCosmopolIC, "QUALIFIED", PinKind::User, -1, "", true},
      {"six letters of the word", kCosmopolIC, "Qualif PIN", PinKind::User, -1, "", false},
      {"ordinary label", kCosmopolIC, "User PIN", PinKind::User, 1, "", false},
      {"qualified label on a generic card", kGeneric, "qualified", PinKind::User, -1, "", true},
      {"SO PIN with a qualified label", kCosmopolIC, "qualified", PinKind::So, -1, "", false},
      {"unblocking PIN with a qualified label", kCosmopolIC, "kwalifikowany", PinKind::Unblocking, -1, "", false},
      {"SigG path and local reference 0x81", kGeneric, "PIN", PinKind::User, 0x81, "3F00DF01", true},
      {"SigG path and local reference on SetCOS", kSetCos441, "PIN", PinKind::User, 0x81, "3F00DF01", true},
      {"SO PIN at the SigG path", kSetCos441, "PIN", PinKind::So, 0x81, "3F00DF01", false},
      {"global reference 0x01 falls to the label", kCosmopolIC, "qualified", PinKind::User, 0x01, "3F00DF01",
       true},
      {"global reference 0x01, plain label", kCosmopolIC, "PIN", PinKind::User, 0x01, "3F00DF01", false},
      {"local reference at another path", kSetCos441, "PIN", PinKind::User, 0x81, "3F005015", false},
      {"local reference under the SigG directory", kSetCos441, "PIN", PinKind::User, 0x81, "3F00DF014401", false},
      {"path without a reference", kSetCos441, "PIN", PinKind::User, -1, "3F00DF01", false},
  };
  for (const Case& c : cases) {
    App a(c.cardType, pinRecord(c.label, 1, c.kind, c.reference, c.path), Bytes(), Bytes());
    ASSERT_TRUE(a.loaded) << c.name;
    // The PIN is looked up again after parsing, so IsQualifiedPin gets a handle of the loaded
    // application and not the raw record.
    void* pin = a.byLabel(c.label);
    ASSERT_NE(pin, nullptr) << c.name;
    EXPECT_EQ(SCardManager::IsQualifiedPin(&a.app, pin), c.qualified) << c.name;
  }
}

TEST(QualifiedPin, SearchOrderAndFallback)
{
  struct Case {
    const char* name;
    int cardType;
    Bytes aodf;
    long rv;
    const char* found;
  };
  // The labels are chosen so that each PIN can qualify in one way at most. "Sign PIN" qualifies
  // only by its path and reference, and "SO qualified" has a fitting label that its SO flag must
  // cancel.
  const Bytes plain = pinRecord("User PIN", 1, PinKind::User, 1, "");
  const Bytes soQualified = pinRecord("SO qualified", 2, PinKind::So, -1, "");
  const Bytes first = pinRecord("Kwalifikowany 1", 3, PinKind::User, 2, "");
  const Bytes second = pinRecord("Qualified 2", 4, PinKind::User, 3, "");
  const Bytes sigg = pinRecord("Sign PIN", 5, PinKind::User, 0x81, "3F00DF01");
  // The search is stricter than IsQualifiedPin: a generic card accepts a qualified label there,
  // but here labels count on CosmopolIC only. In the second row the PIN at 3F00DF01 wins although
  // a qualified label stands before it in the directory.
  const Case cases[] = {
      {"first qualified label in directory order", kCosmopolIC, cat({plain, soQualified, first, second}), 0,
       "Kwalifikowany 1"},
      {"the PIN under 3F00 DF01 comes first", kCosmopolIC, cat({first, sigg}), 0, "Sign PIN"},
      {"under 3F00 DF01 on SetCOS", kSetCos441, cat({plain, sigg}), 0, "Sign PIN"},
      {"labels are not searched on SetCOS", kSetCos441, cat({plain, first}), SC_E_PKCS15_PIN_NOT_FOUND, "none"},
      {"labels are not searched on a generic card", kGeneric, cat({first}), SC_E_PKCS15_PIN_NOT_FOUND, "none"},
      {"no user PIN qualifies", kCosmopolIC, cat({plain, soQualified}), SC_E_PKCS15_PIN_NOT_FOUND, "none"},
  };
  for (const Case& c : cases) {
    App a(c.cardType, c.aodf, Bytes(), Bytes());
    ASSERT_TRUE(a.loaded) << c.name;
    // Starts as a non-null dummy, so the rows expecting "none" also check that a failed search
    // sets the result to null. If it were left alone, labelOfPin would follow the dummy pointer.
    SCPkcs15AuthObject* pin = reinterpret_cast<SCPkcs15AuthObject*>(0x1);
    EXPECT_EQ(SCardManager::FindPinForQualifiedPrivateKey(&a.app, &pin), c.rv) << c.name;
    EXPECT_EQ(labelOfPin(pin), c.found) << c.name;
  }
}

// ---------------------------------------------------------------- key and certificate

TEST(QualifiedObjects, KeyAndCertificatePerCardType)
{
  struct Case {
    const char* name;
    int cardType;
    Bytes aodf, prkdf, cdf;
    const char* object;
    int kind;  // IsQualifiedObject: 1 key, 2 certificate, 0 none
  };
  // This key and siggEc below share the path and the PIN, so the key type decides between them.
  const Bytes siggKey = keyRecord("Sigg key", 1, 5, -1, "3F00DF01EFD5", true);
  const Bytes otherKey = keyRecord("Other key", 2, 1, -1, "3F0050154B01", false);
  const Bytes siggEc = keyRecord("EC key", 3, 5, -1, "3F00DF01EFD5", true, true);
  // The value held in the record itself, not at a path.
  const Bytes directKey = tlv(0x30, cat({tlv(0x30, cat({tlv(0x0C, text("Direct key")), hex("040107"), hex("020101")})),
                                          tlv(0x30, cat({hex("040109"), hex("03020520")})),
                                          tlv(0xA1, tlv(0x30, cat({hex("A004800200C1"), hex("02020400")})))}));
  const Bytes siggCert = certRecord("Sigg cert", 1, "3F00DF01C000");
  const Bytes otherCert = certRecord("Other cert", 2, "3F0050154C01");
  // The authId 7 is what the CosmopolIC rows turn on: keys naming 7 belong to this PIN, and keys
  // naming 1 belong to plainPin.
  const Bytes qualifiedPin = pinRecord("PIN kwalifikowany", 7, PinKind::User, 2, "");
  const Bytes plainPin = pinRecord("User PIN", 1, PinKind::User, 1, "");
  // This key and the next three differ in one condition at a time: consent 1 under PIN 7, no
  // consent, consent 0, and consent 1 under PIN 1. Only the first is expected to qualify.
  const Bytes consentKey = keyRecord("Consent key", 4, 7, 1, "3F0050154B04", true);
  const Bytes noConsentKey = keyRecord("No consent", 5, 7, -1, "3F0050154B05", true);
  const Bytes zeroConsentKey = keyRecord("Zero consent", 6, 7, 0, "3F0050154B06", true);
  const Bytes otherPinKey = keyRecord("Other PIN key", 8, 1, 1, "3F0050154B08", true);
  // SetCOS goes by path alone: an RSA key at 3F00DF01EFD5 or a certificate at 3F00DF01C000.
  // CosmopolIC ignores those paths and asks for a key with consent under the qualified PIN.
  // "Direct key" has consent 1 and authId 7 but no path, and it is expected to fail on both.
  const Case cases[] = {
      {"SetCOS key at EFD5", kSetCos441, plainPin, cat({siggKey, otherKey}), Bytes(), "Sigg key", 1},
      {"SetCOS key elsewhere", kSetCos441, plainPin, cat({siggKey, otherKey}), Bytes(), "Other key", 0},
      {"SetCOS EC key at EFD5", kSetCos441, plainPin, cat({siggEc}), Bytes(), "EC key", 0},
      {"SetCOS key held in its record", kSetCos441, plainPin, cat({directKey, siggKey}), Bytes(), "Direct key", 0},
      {"CosmopolIC consent key held in its record", kCosmopolIC, cat({qualifiedPin}), cat({directKey}), Bytes(),
       "Direct key", 0},
      {"SetCOS certificate at C000", kSetCos441, plainPin, Bytes(), cat({siggCert, otherCert}), "Sigg cert", 2},
      {"SetCOS certificate elsewhere", kSetCos441, plainPin, Bytes(), cat({siggCert, otherCert}), "Other cert",
       0},
      {"EFD5 key on CosmopolIC", kCosmopolIC, plainPin, cat({siggKey}), Bytes(), "Sigg key", 0},
      {"EFD5 key on IAS-ECC", kIasEcc, plainPin, cat({siggKey}), cat({siggCert}), "Sigg key", 0},
      {"C000 certificate on a generic card", kGeneric, plainPin, Bytes(), cat({siggCert}), "Sigg cert", 0},
      {"CosmopolIC key with consent under the qualified PIN", kCosmopolIC, cat({plainPin, qualifiedPin}),
       cat({noConsentKey, consentKey}), Bytes(), "Consent key", 1},
      {"CosmopolIC key without consent", kCosmopolIC, cat({plainPin, qualifiedPin}), cat({noConsentKey}), Bytes(),
       "No consent", 0},
      {"CosmopolIC key with consent 0", kCosmopolIC, cat({qualifiedPin}), cat({zeroConsentKey}), Bytes(),
       "Zero consent", 0},
      {"CosmopolIC key of another PIN", kCosmopolIC, cat({plainPin, qualifiedPin}), cat({otherPinKey}), Bytes(),
       "Other PIN key", 0},
      {"CosmopolIC without a qualified PIN", kCosmopolIC, cat({plainPin}), cat({otherPinKey}), Bytes(),
       "Other PIN key", 0},
      {"CosmopolIC certificate whose public key cannot be read", kCosmopolIC, cat({qualifiedPin}),
       cat({consentKey}), cat({otherCert}), "Other cert", 0},
      {"a PIN is neither key nor certificate", kSetCos441, plainPin, cat({siggKey}), Bytes(), "User PIN", 0},
  };
  for (const Case& c : cases) {
    App a(c.cardType, c.aodf, c.prkdf, c.cdf);
    ASSERT_TRUE(a.loaded) << c.name;
    void* h = a.byLabel(c.object);
    ASSERT_NE(h, nullptr) << c.name;
    // The combined answer and the separate recognisers must agree: kind 1 makes only the key test
    // true, kind 2 only the certificate test, and kind 0 neither. No object here may pass as a
    // root public key.
    EXPECT_EQ(SCardManager::IsQualifiedObject(&a.app, h), c.kind) << c.name;
    EXPECT_EQ(SCardManager::IsQualifiedPrivateKey(&a.app, h), c.kind == 1) << c.name;
    EXPECT_EQ(SCardManager::IsQualifiedCertificate(&a.app, h), c.kind == 2) << c.name;
    EXPECT_FALSE(SCardManager::IsQualifiedRootPublicKey(&a.app, h)) << c.name;
  }
  // The key held in its record is an RSA private key all the same.
  App a(kSetCos441, plainPin, directKey, Bytes());
  void* direct = a.byLabel("Direct key");
  ASSERT_NE(direct, nullptr);
  // Shows that the answer 0 for this key in the table isn't owed to the record being parsed as
  // some other type.
  EXPECT_EQ(a.app.GetObjectType(direct), 0x01010100);
}

// On CosmopolIC the certificate goes by the public key recorded with the
// qualified key; the certificates and keys come from the openssl command line.
TEST(QualifiedObjects, CosmopolICCertificateByPublicKey)
{
  // Holds the generated files. The test needs an openssl program that the shell can find.
  suitetest::ScratchDir dir;
  for (const char* n : {"a", "b"}) {
    const std::string k = n;
    // Makes a self-signed DER certificate and its private key. With -nodes the key is not
    // encrypted, so the next command can read it without asking for a passphrase.
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=" + k + " -keyout " + k +
                                        ".pem -outform DER -out " + k + ".der 2>/dev/null"));
    // -RSAPublicKey_out writes the bare modulus and exponent sequence, without the algorithm
    // identifier that -pubout would add. These bytes go into the key record as they are.
    ASSERT_TRUE(suitetest::run(dir, "openssl rsa -in " + k + ".pem -RSAPublicKey_out -outform DER -out " + k +
                                        ".pub 2>/dev/null"));
  }
  // With the exponent 65537 such a 1024-bit key takes 140 bytes. keyRecord adds a 4-byte integer
  // before it, giving 144 = 0x90, so the sequence around them takes the two-byte length 81 90 in
  // tlv.
  const Bytes pubA = suitetest::readFile(dir.file("a.pub")), pubB = suitetest::readFile(dir.file("b.pub"));
  const Bytes qualifiedPin = pinRecord("Podpis kwalifikowany", 7, PinKind::User, 2, "");
  const Bytes plainPin = pinRecord("User PIN", 1, PinKind::User, 1, "");
  struct Case {
    const char* name;
    Bytes aodf, prkdf;
    const char* cert;
    bool qualified;
  };
  // The qualified key is the first one with consent under the qualified PIN, and only its recorded
  // public key counts. In the third row "First" carries key b and "Second" key a, so certificate A
  // is refused. In the first row "Plain" is passed over, as it belongs to PIN 1.
  const Case cases[] = {
      {"certificate of the qualified key", qualifiedPin,
       cat({keyRecord("Plain", 1, 1, 1, "3F0050154B01", true, false, pubB),
            keyRecord("Qualified", 2, 7, 1, "3F0050154B02", true, false, pubA)}),
       "A", true},
      {"certificate of another key", qualifiedPin, keyRecord("Qualified", 2, 7, 1, "3F0050154B02", true, false, pubA),
       "B", false},
      {"the first consent key of the PIN decides", qualifiedPin,
       cat({keyRecord("First", 2, 7, 1, "3F0050154B02", true, false, pubB),
            keyRecord("Second", 3, 7, 1, "3F0050154B03", true, false, pubA)}),
       "A", false},
      {"qualified key without a recorded public key", qualifiedPin,
       keyRecord("Qualified", 2, 7, 1, "3F0050154B02", true), "A", false},
      {"no qualified PIN", plainPin, keyRecord("Key", 2, 1, 1, "3F0050154B02", true, false, pubA), "A", false},
  };
  for (const Case& c : cases) {
    App a(kCosmopolIC, c.aodf, c.prkdf,
          cat({certRecord("A", 1, "3F0050154C01"), certRecord("B", 2, "3F0050154C02"),
               certRecord("Missing", 3, "3F0050154C03")}));
    // Added after App has loaded the profile: loading needs only the directory records, and a
    // certificate file is read when a recogniser asks for it.
    a.card.addFile({0x3F00, 0x5015, 0x4C01}, suitetest::readFile(dir.file("a.der")));
    a.card.addFile({0x3F00, 0x5015, 0x4C02}, suitetest::readFile(dir.file("b.der")));
    ASSERT_TRUE(a.loaded) << c.name;
    void* cert = a.byLabel(c.cert);
    ASSERT_NE(cert, nullptr) << c.name;
    EXPECT_EQ(SCardManager::IsQualifiedCertificate(&a.app, cert), c.qualified) << c.name;
    EXPECT_EQ(SCardManager::IsQualifiedObject(&a.app, cert), c.qualified ? 2 : 0) << c.name;
    // Its record is in the directory, but no file 4C03 was added. A certificate that can't be read
    // must give false and not an error.
    void* missing = a.byLabel("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(SCardManager::IsQualifiedCertificate(&a.app, missing)) << c.name;
  }
}

TEST(QualifiedObjects, NullArgumentsAreAssertions)
{
  // A valid application, so each call below has just one null argument and can trip only the
  // assertion it names.
  App a(kSetCos441, pinRecord("PIN", 1, PinKind::User, 1, ""), Bytes(), Bytes());
  ASSERT_TRUE(a.loaded);
  void* pin = a.byLabel("PIN");
  SCPkcs15AuthObject* found = nullptr;
  struct Case {
    const char* text;
    std::function<void()> call;
  };
  // The lambdas capture by reference, so a, pin and found must outlive this table. They are
  // declared before it for that reason.
  const Case cases[] = {
      {"Assertion pApp != NULL failed in src/pkcs11/pkcs11impl/scardmgr",
       [&] { SCardManager::IsQualifiedPin(nullptr, pin); }},
      {"Assertion hPin != NULL failed in src/pkcs11/pkcs11impl/scardmgr",
       [&] { SCardManager::IsQualifiedPin(&a.app, nullptr); }},
      {"Assertion hPrvKey != NULL failed in src/pkcs11/pkcs11impl/scardmgr",
       [&] { SCardManager::IsQualifiedPrivateKey(&a.app, nullptr); }},
      {"Assertion hCert != NULL failed in src/pkcs11/pkcs11impl/scardmgr",
       [&] { SCardManager::IsQualifiedCertificate(&a.app, nullptr); }},
      {"Assertion ppAuthInfo != NULL failed in src/pkcs11/pkcs11impl/scardmgr",
       [&] { SCardManager::FindPinForQualifiedPrivateKey(&a.app, nullptr); }},
      {"Assertion pApp != NULL failed in src/pkcs11/pkcs11impl/scardmgr",
       [&] { SCardManager::FindPinForQualifiedPrivateKey(nullptr, &found); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call returns normally. An exception of another type isn't caught
      // here and fails the test through the framework.
      ADD_FAILURE() << "no assertion: " << c.text;
    } catch (const ZirizException& e) {
      // Compares a part of the message only, so whatever follows the quoted text may change
      // freely.
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

TEST(QualifiedPin, CopyPinFlagsUnderMask)
{
  // Destination: case-sensitive, local, initialized (0x13); source: SO PIN
  // flags with initialized clear (0x83).
  ASNPkcs15PinAttributes dst, src;
  // build returns 1 on success. These values count flag 0 as the lowest bit, the reverse of the
  // BIT STRING bytes in pinFlags: SO is 0x80 here but the lowest bit of 0x89 there.
  ASSERT_EQ(dst.pinFlags.build(0x13ul), 1);
  ASSERT_EQ(src.pinFlags.build(0x83ul), 1);
  // Only the bits in the mask are taken from src. Mask 0x10 gives (0x13 & ~0x10) | (0x83 & 0x10) =
  // 0x03, so a clear source bit clears the destination as well.
  ASSERT_TRUE(SCardManager::CopyPinFlags(&dst, &src, 0x10));
  EXPECT_EQ(dst.pinFlags.getBitFlags(), 0x03);
  // Works on the 0x03 left by the step before: the SO bit is added and the result is 0x83. The
  // steps build on each other and can't be reordered.
  ASSERT_TRUE(SCardManager::CopyPinFlags(&dst, &src, 0x80));
  EXPECT_EQ(dst.pinFlags.getBitFlags(), 0x83);
  // An empty mask copies nothing and still counts as success.
  ASSERT_TRUE(SCardManager::CopyPinFlags(&dst, &src, 0));
  EXPECT_EQ(dst.pinFlags.getBitFlags(), 0x83);
}

// ---------------------------------------------------------------- attributes the token answers

TEST(TokenOwnAttributes, ClassTypesMechanismAndQualifiedMark)
{
  // The two keys differ in what the table asks about: "Sigg key" has the local access flag and the
  // qualified path, and "Imported" has neither.
  App a(kSetCos441, pinRecord("User PIN", 1, PinKind::User, 1, ""),
        cat({keyRecord("Sigg key", 1, 1, -1, "3F00DF01EFD5", true), keyRecord("Imported", 2, 1, -1, "3F0050154B02", false)}),
        certRecord("Cert", 1, "3F0050154C01"));
  ASSERT_TRUE(a.loaded);
  struct Case {
    const char* object;
    CK_ATTRIBUTE_TYPE attr;
    CK_RV rv;
    CK_ULONG value;  // CK_ULONG answers; for one-byte answers the byte
    CK_ULONG length;
  };
  // The length PKCS#11 reports for an attribute that the object doesn't have: all bits set, that
  // is, (CK_ULONG)-1.
  const CK_ULONG ones = ~0UL;
  // The lengths of 8 assume a 64-bit CK_ULONG. Attribute 0x166 depends on the local flag: the
  // generation mechanism for "Sigg key", unavailable information for "Imported".
  const Case cases[] = {
      {"Sigg key", CKA_CLASS, CKR_OK, CKO_PRIVATE_KEY, 8},
      {"Sigg key", CKA_KEY_TYPE, CKR_OK, CKK_RSA, 8},
      {"Sigg key", CKA_TOKEN, CKR_OK, CK_TRUE, 1},
      {"Sigg key", 0x166, CKR_OK, CKM_RSA_PKCS_KEY_PAIR_GEN, 8},
      {"Imported", 0x166, CKR_OK, CK_UNAVAILABLE_INFORMATION, 8},
      {"Sigg key", 0x200, CKR_OK, CK_FALSE, 1},
      {"Sigg key", CKA_AUTH_PIN_FLAGS, CKR_OK, 0, 8},
      {"Sigg key", CKA_KARVEN_QUALIFIED_OBJECT, CKR_OK, CK_TRUE, 1},
      {"Imported", CKA_KARVEN_QUALIFIED_OBJECT, CKR_OK, CK_FALSE, 1},
      {"Sigg key", CKA_CERTIFICATE_TYPE, CKR_ATTRIBUTE_TYPE_INVALID, 0, ones},
      {"Cert", CKA_CERTIFICATE_TYPE, CKR_OK, CKC_X_509, 8},
      {"Cert", CKA_CLASS, CKR_OK, CKO_CERTIFICATE, 8},
      {"Cert", CKA_KEY_TYPE, CKR_ATTRIBUTE_TYPE_INVALID, 0, ones},
      {"Cert", CKA_LABEL, CKR_OK, 0xEE, 0x77},  // not the token's: untouched
  };
  for (const Case& c : cases) {
    void* h = a.byLabel(c.object);
    ASSERT_NE(h, nullptr) << c.object;
    unsigned char buf[8];
    // The fill byte 0xEE and the odd length 0x77 are markers. The label row keeps both and expects
    // them back, which shows that the call left the entry alone. All other rows pass the true
    // buffer size.
    std::memset(buf, 0xEE, sizeof buf);
    CK_ATTRIBUTE t{c.attr, buf, 0x77};
    if (c.attr != CKA_LABEL) t.ulValueLen = sizeof buf;
    EXPECT_EQ(CPkcs15Token::GetPkcs11SpecificObjectAttributes(&a.app, h, &t, 1), c.rv)
        << c.object << std::hex << " 0x" << c.attr;
    EXPECT_EQ(t.ulValueLen, c.length) << c.object << std::hex << " 0x" << c.attr;
    // The length selects the check: 8 bytes are compared as a CK_ULONG, copied out because buf
    // need not be aligned for it, and otherwise the first byte is compared. Rows expecting an
    // invalid type are checked by return value and length only.
    if (c.length == 8) {
      CK_ULONG v;
      std::memcpy(&v, buf, 8);
      EXPECT_EQ(v, c.value) << c.object << std::hex << " 0x" << c.attr;
    } else if (c.length == 1 || c.length == 0x77) {
      EXPECT_EQ(buf[0], c.value) << c.object << std::hex << " 0x" << c.attr;
    }
  }
  // Every attribute is processed; the first error is the answer.
  void* key = a.byLabel("Sigg key");
  CK_ULONG cls = 0, certType = 0;
  CK_BBOOL token = 0;
  // The attribute that fails stands first on purpose. If processing stopped at the error, cls and
  // token would keep their zeros and the two checks below would fail.
  CK_ATTRIBUTE many[] = {{CKA_CERTIFICATE_TYPE, &certType, 8}, {CKA_CLASS, &cls, 8}, {CKA_TOKEN, &token, 1}};
  EXPECT_EQ(CPkcs15Token::GetPkcs11SpecificObjectAttributes(&a.app, key, many, 3), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(cls, CKO_PRIVATE_KEY);
  EXPECT_EQ(token, CK_TRUE);
  // A null application is answered with a return code, unlike the recognisers in SCardManager,
  // which throw an assertion for it.
  EXPECT_EQ(CPkcs15Token::GetPkcs11SpecificObjectAttributes(nullptr, key, many, 3), CKR_TOKEN_NOT_PRESENT);
}

}  // namespace
