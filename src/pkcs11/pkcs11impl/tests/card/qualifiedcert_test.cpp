// The qualified certificate file of SetCOS 4.4.1 cards and the
// characteristics of a card's qualified part, over an in-memory card with
// the SigG directory: the blank-file rule, the access word, writing by the
// access word and the write errors, the creation walk (with a certificate
// made by the openssl command line), destroy and update of the qualified
// objects, and the part's flags on SetCOS 4.4.1 and CosmopolIC cards,
// also when the card is pulled half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15certificatelist.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/tests/card/qualified_card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Path = p15test::FakeCard::Path;
using qualtest::QualCard;

// These values go into QualCard::cardType. The same entry is judged differently under each: a key
// at EFD5 is qualified with type 1, but with 3 or 7 the manager declines to handle it.
constexpr int kSetCos441 = 1, kCosmopolIC = 3, kClassIC = 2, kIasEcc = 7;
// Not an error code: the tests expect it where the manager leaves an object to the ordinary path,
// and they pair it with an untouched SigG file.
constexpr CK_RV kNotHandled = SCardManager::kQualifiedNotHandled;

// The references the tests give the application: user PIN 0x81, system key 1.
constexpr std::uint16_t kUser = 0xC081, kSys = 0x8001, kOtherPin = 0xC002;

// Paths start at 3F00 and serve as keys for the card's files, life states and access rules. They
// have to agree with the hex paths inside the PIN, key and certificate records below, or an object
// and its file no longer meet.
const Path kSigg{0x3F00, 0xDF01};
const Path kKeyFile{0x3F00, 0xDF01, 0xEFD5};
const Path kCertFile{0x3F00, 0xDF01, 0xC000};
const Path kRootFile{0x3F00, 0xDF01, 0xB000};
const Path kCdf{0x3F00, 0x5015, 0x4404};

// Wraps a body in tag and DER length. Bodies below 0x80 bytes get one length byte, 200 bytes give
// 81 C8, and 500 bytes give 82 01 F4. Two length bytes are the maximum, so a body has to stay
// below 0x10000 bytes.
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
// An empty part adds nothing to the result; the record builders use that to leave out optional
// fields.
Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes hex(const std::string& h) { return suitetest::unhex(h); }

// A user PIN (case-sensitive, initialized), with a reference and a path
// when given.
Bytes pinRecord(const std::string& label, unsigned char authId, int reference, const std::string& pathHex)
{
  // The bit string 88 with three unused bits sets bits 0 and 4, the two flags named above. Then
  // come the PIN type and the minimum, stored and maximum lengths 4, 8 and 8, in the order PKCS#15
  // demands.
  Bytes attrs = cat({hex("03020388"), hex("0A0101"), hex("020104"), hex("020108"), hex("020108")});
  // A negative reference leaves the field out; otherwise it has to fit in one byte, as the cast
  // keeps no more.
  if (reference >= 0) attrs = cat({attrs, tlv(0x80, Bytes{static_cast<unsigned char>(reference)})});
  // Without a path the PIN does not point into the SigG directory. That is what separates kUserPin
  // from kSignPin in the SetCOS 4.4.1 tests.
  if (!pathHex.empty()) attrs = cat({attrs, tlv(0x30, tlv(0x04, hex(pathHex)))});
  return tlv(0x30, cat({tlv(0x30, tlv(0x0C, text(label))), tlv(0x30, tlv(0x04, Bytes{authId})),
                        tlv(0xA1, tlv(0x30, attrs))}));
}

// An RSA private key at a path; userConsent < 0 omits it.
Bytes keyRecord(const std::string& label, unsigned char id, unsigned char authId, int userConsent,
                const std::string& pathHex)
{
  // authId ties the key to the PIN record with the same value: kSiggKey carries 5, as kSignPin
  // does.
  Bytes common = cat({tlv(0x0C, text(label)), tlv(0x04, Bytes{authId})});
  if (userConsent >= 0) common = cat({common, tlv(0x02, Bytes{static_cast<unsigned char>(userConsent)})});
  // Usage 20 with five unused bits sets bit 2, which is signing in PKCS#15; the access flags 08
  // with three unused bits set bit 4, a key generated on the card. The last integer is key
  // reference 1.
  const Bytes key = cat({tlv(0x04, Bytes{id}), hex("03020520"), hex("03020308"), hex("020101")});
  // The path comes first, then the modulus length 0x0400, that is 1024 bits.
  const Bytes type = cat({tlv(0x30, tlv(0x04, hex(pathHex))), hex("02020400")});
  return tlv(0x30, cat({tlv(0x30, common), tlv(0x30, key), tlv(0xA1, tlv(0x30, type))}));
}

// A certificate belongs to the key with the same id, so 0x45 pairs kSiggCert with kSiggKey, while
// 0x46 belongs to the ordinary key.
Bytes certRecord(const std::string& label, unsigned char id, const std::string& pathHex, bool modifiable = false)
{
  // The value 40 with six unused bits sets bit 1, the PKCS#15 modifiable flag. When not
  // modifiable, the flags field is missing altogether rather than present with zero bits.
  const Bytes flags = modifiable ? hex("03020640") : Bytes();
  return tlv(0x30, cat({tlv(0x30, cat({tlv(0x0C, text(label)), flags})), tlv(0x30, tlv(0x04, Bytes{id})),
                        tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, hex(pathHex)))))}));
}

const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
// ODF: PrKDF 4402, CDF 4404, AODF 4401.
const char* kOdf = "A0 06 30 04 04 02 44 02 A4 06 30 04 04 02 44 04 A8 06 30 04 04 02 44 01";

// The qualified part as SetCOS 4.4.1 personalisation leaves it.
const Bytes kSignPin = pinRecord("Sign PIN", 5, 0x81, "3F00DF01");
// Has reference 1 and no path, so a card whose sole PIN is this one has no qualified PIN.
const Bytes kUserPin = pinRecord("User PIN", 1, 1, "");
const Bytes kSiggKey = keyRecord("Sigg key", 0x45, 5, -1, "3F00DF01EFD5");
// Its path lies under 5015 and its id differs from the SigG key's, so neither lookup by path nor
// by id may take it for the qualified key.
const Bytes kOtherKey = keyRecord("Other key", 0x46, 1, -1, "3F0050154B01");
const Bytes kSiggCert = certRecord("Sigg cert", 0x45, "3F00DF01C000");
// Used where the entry itself must not forbid a change, so that the outcome depends on the access
// conditions of C000.
const Bytes kModifiableSiggCert = certRecord("Sigg cert", 0x45, "3F00DF01C000", true);

// One application under 3F00 5015 and, unless left out, the SigG
// directory with its three files; C000 is 1024 blank bytes.
struct Card {
  // The order of the members matters: app is built with the addresses of card and dir, so both
  // have to be declared before it and outlive it. A copied Card would leave its app pointing into
  // the source object.
  QualCard card;
  ASNPkcs15DIRRecord dir;
  SCPkcs15App app;
  bool loaded = false;

  Card(int cardType, const Bytes& aodf, const Bytes& prkdf, const Bytes& cdf, bool sigg = true) : app(&card, &dir)
  {
    card.cardType = cardType;
    const Path appPath{0x3F00, 0x5015};
    // The 2 counts path elements, not bytes.
    dir.build(appPath.data(), 2, "App");
    // One of the maker's profiles: the application may be written.
    dir.wasDdo = true;
    // wasOid and wasDdo mark the optional parts as present, so they have to be set along with the
    // value. Writes that end in CKR_OK below need the application to count as writable.
    dir.ddo.oid = "1.3.6.1.4.1.32473.9.2.7.1";
    dir.ddo.wasOid = true;
    card.addDir(appPath);
    // 5032 and 5031 are the fixed PKCS#15 identifiers of the token information and the object
    // directory. The object directory then names 4401, 4402 and 4404, so those identifiers have to
    // match kOdf.
    card.addFile({0x3F00, 0x5015, 0x5032}, hex(kTokenInfo));
    card.addFile({0x3F00, 0x5015, 0x5031}, hex(kOdf));
    card.addFile({0x3F00, 0x5015, 0x4401}, aodf);
    card.addFile({0x3F00, 0x5015, 0x4402}, prkdf);
    card.addFile(kCdf, cdf);
    // Leaving the directory out does not remove the records: a PIN, key or certificate entry may
    // still point into DF01, and some cases depend on exactly that mismatch.
    if (sigg) {
      card.addDir(kSigg);
      card.addFile(kKeyFile, Bytes(522, 0x00));
      // 1024 bytes leave room for the 500-byte and 260-byte test certificates, so the size
      // afterwards tells a write in place (still 1024) from a resize.
      card.addFile(kCertFile, Bytes(1024, 0xFF));
      // The root file is 2 + 18 = 20 bytes long, shorter than the 32 bytes that are read at most.
      // Its read is logged as READ 0 20, which lets the tests tell it from the READ 0 32 of the
      // certificate file.
      card.addFile(kRootFile, cat({hex("3081"), Bytes(18, 0x11)}));
    }
    // The result is kept in a member because a fatal gtest assertion cannot be used in a
    // constructor; the tests assert it themselves. The files have to be on the card before this
    // call.
    loaded = app.ReadProfile(false) == 0;
    // The two references are the low bytes of kUser and kSys, so conditions with those values
    // count for the user and for the system key. kOtherPin ends in 02 and matches neither.
    app.SetDefaultUserPinReference(0x81);
    app.SetDefaultSysKeyReference(0x01);
  }

  // The first object with the label, PINs included; null when none.
  void* byLabel(const std::string& wanted)
  {
    // Two searches fill one list: the first without any filter, the second by the object type of
    // PINs. With equal labels the object found first wins.
    PointerList all(8);
    SCPkcs15ObjectAttributeList none, pins;
    app.FindObjects(&none, all, false);
    pins.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01000700);
    app.FindObjects(&pins, all, false);
    for (__ListPosition* p = all.GetHeadPosition(); p;) {
      void* h = PointerList::GetNext(p);
      SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
      // An object that cannot give a label is passed over instead of ending the search.
      if (app.GetObjectAttribute(h, &a) != 0) continue;
      unsigned n = 0;
      const char* s = a.GetString(&n);
      // The string is built from pointer and length, so no terminating zero is needed.
      if (s && std::string(s, n) == wanted) return h;
    }
    return nullptr;
  }
  // Replaces the conditions for one operation on one path. An empty list lets nobody do it, while
  // several entries are alternatives.
  void setRules(const Path& p, std::uint32_t op, std::vector<std::uint16_t> c) { card.rules[{p, op}] = c; }
  // Update and delete of C000, create in DF01.
  void grant(std::vector<std::uint16_t> update, std::vector<std::uint16_t> remove, std::vector<std::uint16_t> create)
  {
    // The operation numbers are 1 for update, 7 for delete and 4 for create. Creation is asked of
    // the directory DF01, as C000 may not exist yet.
    setRules(kCertFile, 1, update);
    setRules(kCertFile, 7, remove);
    setRules(kSigg, 4, create);
  }
  // Meant for files that are there. Where existence itself is in question, the tests ask
  // card.file() and compare with null.
  const Bytes& data(const Path& p) { return card.fs[p].data; }
  // A plain substring search, so "WRITE" finds a write of any length. What was logged before the
  // last clearLog() no longer counts.
  bool logHas(const std::string& what) const { return card.log().find(what) != std::string::npos; }
};

// Gives the path a certificate entry points to, with a blank before each identifier, such as "
// 3F00 DF01 C000". Failures come back as words, so that a failed comparison prints the reason.
std::string valuePathOf(SCPkcs15App& app, void* cert)
{
  SCPkcs15PathObjectInfo* list = app.FindListWithObject(cert);
  if (!list) return "no list";
  const auto* record = static_cast<const SCPkcs15CertificateRecord*>(cert);
  const auto& v = record->typeAttributes.value;
  // The value is a choice; comparing the chosen alternative with the address of indirect makes
  // sure that a path is there before it is read.
  if (v.getChosen() != &v.indirect) return "direct";
  // Room for ten identifiers; a negative count from getPath is reported as "bad".
  unsigned short ids[10];
  const int n = v.indirect.getPath(ids, 10);
  return n < 0 ? "bad" : QualCard::ids(ids, static_cast<unsigned short>(n));
}

// A certificate attribute list as the token hands it over: class, identifier,
// label and value.
struct CertTemplate {
  // WriteQualifiedCertificate adds object flags to the list it is given, so each case builds its
  // own template instead of sharing one.
  SCPkcs15ObjectAttributeList list;
  CertTemplate(const Bytes& der, unsigned char id, const std::string& label = "Qualified cert")
  {
    list.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01000200);
    list.AddBinaryAttribute(SC_ATTR_ANY_ID, &id, 1);
    list.AddStringAttribute(SC_ATTR_LABEL, label.data(), static_cast<unsigned>(label.size()));
    // An empty der leaves the attribute out entirely, which differs from an attribute without
    // data: the one is an incomplete template, the other an invalid value.
    if (!der.empty()) list.AddBinaryAttribute(SC_ATTR_ANY_VALUE, der.data(), static_cast<unsigned>(der.size()));
  }
};

// One self-signed certificate from the openssl command line.
const Bytes& opensslCertificate()
{
  // The static local runs openssl once and later calls return the same bytes. A failed run yields
  // an empty vector, which the caller has to check. The file is read while the scratch directory
  // still exists.
  static const Bytes der = [] {
    suitetest::ScratchDir dir;
    if (!suitetest::run(dir, "openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Qualified -keyout k.pem "
                             "-outform DER -out c.der 2>/dev/null"))
      return Bytes();
    return suitetest::readFile(dir.file("c.der"));
  }();
  return der;
}

// ---------------------------------------------------------------- the blank-file rule

TEST(QualifiedCertificateFile, BlankFileRule)
{
  // In expected, 1 means that the file holds data and 0 that it is blank or absent; anything else
  // is the card's own error code passed through.
  struct Case {
    const char* name;
    bool present;
    Bytes contents;
    std::string failSelect;  // "" none, else "denied" / "removed" / "warning"
    int denyReads;
    long expected;
    const char* read;  // the read command sent, or "" for none
  };
  Bytes late(40, 0xFF);
  late[32] = 0x41;  // past the bytes that decide
  // Index 31 is the last byte inside a 32-byte read and index 32 the first one outside. The two
  // files therefore differ from blank on either side of the boundary, and only this one may count
  // as data.
  Bytes last(40, 0x00);
  last[31] = 0x01;
  // The read length is the smaller of the file size and 32: 20 bytes give READ 0 20, and 300 bytes
  // give READ 0 32. An empty file leaves nothing to read, so no command is sent.
  const Case cases[] = {
      {"20 bytes 0xFF are blank", true, Bytes(20, 0xFF), "", 0, 0, "READ 0 20"},
      {"zeros are blank", true, Bytes(300, 0x00), "", 0, 0, "READ 0 32"},
      {"a certificate's 30 82 is data", true, cat({hex("3082"), Bytes(30, 0xFF)}), "", 0, 1, "READ 0 32"},
      {"the 32nd byte still counts", true, last, "", 0, 1, "READ 0 32"},
      {"the 33rd byte does not", true, late, "", 0, 0, "READ 0 32"},
      {"an empty file is blank and not read", true, Bytes(), "", 0, 0, ""},
      {"an absent file is blank", false, Bytes(), "", 0, 0, ""},
      {"a refused selection is an error", true, Bytes(20, 0x30), "denied", 0, SC_E_ACCESS_DENIED, ""},
      {"a selection warning counts as absent", true, Bytes(20, 0x30), "warning", 0, 0, ""},
      {"a refused read is an error", true, Bytes(20, 0x30), "", 1, SC_E_ACCESS_DENIED, "READ 0 20"},
  };
  for (const Case& c : cases) {
    // A fresh card for each case, because injected faults and replaced files stay with the card.
    Card k(kSetCos441, kSignPin, kSiggKey, Bytes());
    ASSERT_TRUE(k.loaded) << c.name;
    if (c.present)
      k.card.addFile(kCertFile, c.contents);
    else
      k.card.fs.erase(kCertFile);
    if (c.failSelect == "denied") k.card.failSelect[kCertFile] = SC_E_ACCESS_DENIED;
    // A positive status is a warning rather than an error code. The rule treats the file as absent
    // then, although it holds 30s.
    if (c.failSelect == "warning") k.card.failSelect[kCertFile] = 0x62;
    k.card.denyReads = c.denyReads;
    // Cleared after the profile was loaded; otherwise reads made by ReadProfile could satisfy or
    // break the READ checks below.
    k.card.clearLog();
    EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(&k.card), c.expected) << c.name;
    const std::string log = k.card.log();
    // The selection has to be tried even where the file is absent, since its answer is how absence
    // is found out.
    EXPECT_NE(log.find("SELECT_PATH 3F00 DF01 C000"), std::string::npos) << c.name << ": " << log;
    if (*c.read) {
      EXPECT_NE(log.find(c.read), std::string::npos) << c.name << ": " << log;
    } else {
      EXPECT_EQ(log.find("READ"), std::string::npos) << c.name << ": " << log;
    }
  }
  // A null card raises an exception instead of returning a code, so the three possible results
  // keep their meaning. Reaching ADD_FAILURE means that nothing was thrown.
  try {
    SCardManager::IsQualifiedCertificateInitialized(nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const ZirizException& e) {
    EXPECT_NE(std::string(e.what()).find("Assertion pCard != NULL failed in src/pkcs11/pkcs11impl/scardmgr"),
              std::string::npos);
  }
}

// ---------------------------------------------------------------- the access word

TEST(QualifiedCertificateFile, AccessWord)
{
  using Conds = std::vector<std::uint16_t>;
  // The word keeps the system key in its lowest digit and the user in the next: 1 for update, 2
  // for delete, 4 for create. Above them, 0x2000 says that the file is absent, and 0x4000 and
  // 0x8000 that file or directory is in its initialisation state.
  struct Case {
    const char* name;
    bool dir, file;
    Conds update, remove, create;
    SCFileLifeStatus dirLife, fileLife;
    long expected;
  };
  const auto A = SC_FLS_ACTIVATED, I = SC_FLS_INITIALISATION;
  // Worked through: update by the system key (0x01) and create by the user (0x40) give 0x0041.
  // Full user rights (0x70) with both in their initialisation state (0x4000 + 0x8000) give 0xC070.
  const Case cases[] = {
      {"no SigG directory", false, false, {}, {}, {}, A, A, 0x2000},
      {"directory without the file, user may create", true, false, {kUser}, {kUser}, {kUser}, A, A, 0x2040},
      {"directory without the file, nobody may create", true, false, {}, {}, {}, A, A, 0x2000},
      {"user may update, delete and create", true, true, {kUser}, {kUser}, {kUser}, A, A, 0x0070},
      {"user may only update", true, true, {kUser}, {}, {}, A, A, 0x0010},
      {"system key only", true, true, {kSys}, {kSys}, {kSys}, A, A, 0x0007},
      {"either of both", true, true, {kSys, kUser}, {kUser, kSys}, {kSys, kUser}, A, A, 0x0077},
      {"update by the system key, create by the user", true, true, {kSys}, {}, {kUser}, A, A, 0x0041},
      {"another PIN counts for nobody", true, true, {kOtherPin}, {kOtherPin}, {kOtherPin}, A, A, 0x0000},
      {"file in its initialisation state", true, true, {kUser}, {}, {}, A, I, 0x4010},
      {"directory in its initialisation state", true, true, {}, {}, {}, I, A, 0x8000},
      {"both in their initialisation state", true, true, {kUser}, {kUser}, {kUser}, I, I, 0xC070},
  };
  for (const Case& c : cases) {
    Card k(kSetCos441, kSignPin, kSiggKey, Bytes(), c.dir);
    ASSERT_TRUE(k.loaded) << c.name;
    if (c.dir && !c.file) k.card.fs.erase(kCertFile);
    // The rules are set even when the file was erased. In the second case the user is granted
    // update and delete as well, yet the word is 0x2040: for an absent file just the create right
    // counts.
    k.grant(c.update, c.remove, c.create);
    k.card.life[kSigg] = c.dirLife;
    k.card.life[kCertFile] = c.fileLife;
    k.card.clearLog();
    EXPECT_EQ(SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(&k.app), c.expected)
        << c.name << std::hex << ": " << k.card.log();
    // The driver gets the headers it needs with every question.
    if (c.file) {
      // Update and delete are asked in one question about the file, with the headers of the file
      // and of its directory.
      EXPECT_TRUE(k.logHas("ANALYSE 3F00 DF01 C000 ops 1 7 headers C000 DF01")) << c.name << ": " << k.card.log();
    }
    if (c.dir) {
      EXPECT_TRUE(k.logHas("ANALYSE 3F00 DF01 ops 4 headers DF01")) << c.name << ": " << k.card.log();
    }
    if (c.dir && !c.file) {
      // An absent file must not be analysed, since there is no header to give to the driver.
      EXPECT_FALSE(k.logHas("ANALYSE 3F00 DF01 C000")) << c.name;
    }
  }

  // No system key and no user PIN: no owner bits at all.
  Card none(kSetCos441, kSignPin, kSiggKey, Bytes());
  // Both owners are granted everything, so a result of 0 can come only from the references set to
  // 0xFF below and not from missing rights.
  none.grant({kUser, kSys}, {kUser, kSys}, {kUser, kSys});
  none.app.SetDefaultUserPinReference(0xFF);
  none.app.SetDefaultSysKeyReference(0xFF);
  none.card.life[kSigg] = SC_FLS_ACTIVATED;
  EXPECT_EQ(SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(&none.app), 0);

  // Failures are returned as they are.
  struct Failure {
    const char* name;
    std::function<void(Card&)> arrange;
    long expected;
  };
  // Each entry breaks one step: the analysis, the selection of the file, or the change to the
  // directory. The caller gets the same code, not a partly filled word.
  const Failure failures[] = {
      {"analysis refused", [](Card& k) { k.card.analyseResult = SC_E_UNSUPPORTED_FEATURE; },
       SC_E_UNSUPPORTED_FEATURE},
      {"file selection refused", [](Card& k) { k.card.failSelect[kCertFile] = SC_E_ACCESS_DENIED; },
       SC_E_ACCESS_DENIED},
      {"card pulled at the directory", [](Card& k) { k.card.pullAt = "CD_PATH"; }, SC_E_CARD_REMOVED},
  };
  for (const Failure& f : failures) {
    Card k(kSetCos441, kSignPin, kSiggKey, Bytes());
    // With these rights an undisturbed card would give a word with user bits, so the expected code
    // must stem from the injected fault.
    k.grant({kUser}, {kUser}, {kUser});
    f.arrange(k);
    EXPECT_EQ(SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(&k.app), f.expected) << f.name;
  }
}

// ---------------------------------------------------------------- writing by the access word

TEST(QualifiedCertificateFile, WriteByAccessWord)
{
  // Four header bytes and 0x1F0 = 496 content bytes make 500, the number looked for in the RESIZE
  // and WRITE log entries.
  const Bytes cert = cat({hex("308201F0"), Bytes(0x1F0, 0x5A)});
  struct Case {
    const char* name;
    long word;
    CK_RV rv;
    bool resized;
    bool written;
  };
  // Writing needs the user's update bit 0x10. A resize also needs delete and create, from either
  // owner: 0x17 has them through 0x02 and 0x04, while 0x13 lacks create and is written in place.
  // 0x2000 forbids the write whatever else is set, and 0xFFFF is a special value, not a set of
  // rights.
  const Case cases[] = {
      {"user may update, delete and create: resize, then write", 0x0070, CKR_OK, true, true},
      {"user may update only: write in place", 0x0010, CKR_OK, false, true},
      {"user and system key may update, system key may resize", 0x0017, CKR_OK, true, true},
      {"user may update, system key may not resize", 0x0013, CKR_OK, false, true},
      {"nobody may write", 0x0000, CKR_TOKEN_WRITE_PROTECTED, false, false},
      {"only the system key may write", 0x0007, CKR_TOKEN_WRITE_PROTECTED, false, false},
      {"delete and create without update", 0x0060, CKR_TOKEN_WRITE_PROTECTED, false, false},
      {"file absent", 0x2070, CKR_TOKEN_WRITE_PROTECTED, false, false},
      {"conditions unknown: through the SigG application", 0xFFFF, CKR_OK, false, true},
  };
  for (const Case& c : cases) {
    Card k(kSetCos441, kSignPin, kSiggKey, Bytes());
    ASSERT_TRUE(k.loaded) << c.name;
    CertTemplate t(cert, 0x45);
    // Starts as a non-null value, so the null expected after a refusal proves that the method
    // cleared the handle itself.
    void* h = reinterpret_cast<void*>(0x1);
    k.card.clearLog();
    EXPECT_EQ(SCardManager::GetInstance().WriteQualifiedCertificate(&k.app, &t.list, &h, c.word), c.rv) << c.name;
    const std::string log = k.card.log();
    // Both sides are truth values: the entry has to be in the log exactly when the case expects
    // it, so an unwanted resize fails as well.
    EXPECT_EQ(log.find("RESIZE C000 500") != std::string::npos, c.resized) << c.name << ": " << log;
    EXPECT_EQ(log.find("WRITE 500") != std::string::npos, c.written) << c.name << ": " << log;
    // The directory is chosen before anything is written into the file.
    if (c.written) {
      EXPECT_LT(log.find("CD_PATH 3F00 DF01"), log.find("WRITE 500")) << c.name;
    }
    const Bytes& file = k.data(kCertFile);
    if (c.rv == CKR_OK) {
      ASSERT_NE(h, nullptr) << c.name;
      EXPECT_EQ(valuePathOf(k.app, h), " 3F00 DF01 C000") << c.name;
      ASSERT_GE(file.size(), cert.size()) << c.name;
      EXPECT_TRUE(std::equal(cert.begin(), cert.end(), file.begin())) << c.name;
      // After a resize the file is exactly 500 bytes long; written in place it keeps its 1024
      // bytes, with the certificate at the start.
      EXPECT_EQ(file.size(), c.resized ? cert.size() : 1024u) << c.name;
      // Neither private nor modifiable, unless the caller said otherwise.
      const SCPkcs15ObjectAttribute* flags = t.list.FindAttribute(SC_ATTR_OBJECT_FLAGS);
      ASSERT_NE(flags, nullptr) << c.name;
      // The start values are the opposite of what is expected, so GetFlags has to fill in both. A
      // mask of all ones with value 0 means that each flag is stated and cleared.
      std::uint32_t value = 1, mask = 0;
      ASSERT_TRUE(flags->GetFlags(&value, &mask));
      EXPECT_EQ(value, 0u) << c.name;
      EXPECT_EQ(mask, 0xFFFFFFFFu) << c.name;
      // The certificate directory started empty, so any content shows that the new entry was
      // stored on the card and not just in memory.
      EXPECT_FALSE(k.card.fs[kCdf].data.empty()) << c.name << ": the directory was written";
    } else {
      EXPECT_EQ(h, nullptr) << c.name;
      EXPECT_EQ(file, Bytes(1024, 0xFF)) << c.name;
      EXPECT_TRUE(k.card.fs[kCdf].data.empty()) << c.name << ": nothing registered";
    }
  }
}

TEST(QualifiedCertificateFile, WriteRefusals)
{
  const Bytes cert = cat({hex("30820100"), Bytes(0x100, 0x5A)});
  struct Case {
    const char* name;
    std::function<void(Card&, CertTemplate&)> arrange;
    CK_RV rv;
  };
  // The word passed below is 0x10 throughout, which permits a write in place. Each refusal
  // therefore comes from the state of the card or of the template, which the method checks for
  // itself.
  const Case cases[] = {
      {"a certificate is written once",
       [](Card& k, CertTemplate&) { k.card.addFile(kCertFile, cat({hex("3082"), Bytes(100, 0)})); },
       CKR_TOKEN_WRITE_PROTECTED},
      {"no SigG directory", [](Card& k, CertTemplate&) { k.card.fs.erase(kSigg); }, CKR_TOKEN_WRITE_PROTECTED},
      {"card pulled at the directory", [](Card& k, CertTemplate&) { k.card.pullAt = "CD_PATH"; },
       CKR_DEVICE_REMOVED},
      {"no value in the template",
       [](Card&, CertTemplate& t) { t.list.DeleteAttribute(SC_ATTR_ANY_VALUE); }, CKR_TEMPLATE_INCOMPLETE},
      {"an empty value", [](Card&, CertTemplate& t) {
         t.list.DeleteAttribute(SC_ATTR_ANY_VALUE);
         // The attribute is added without data: a value that is present but empty is answered
         // differently from one that is missing.
         t.list.AddNewTail(SC_ATTR_X509_VALUE);
       },
       CKR_ATTRIBUTE_VALUE_INVALID},
  };
  for (const Case& c : cases) {
    Card k(kSetCos441, kSignPin, kSiggKey, Bytes());
    CertTemplate t(cert, 0x45);
    // The fault is set up after the profile was loaded, so it meets the write and not the reading
    // of the directories.
    c.arrange(k, t);
    void* h = nullptr;
    EXPECT_EQ(SCardManager::GetInstance().WriteQualifiedCertificate(&k.app, &t.list, &h, 0x10), c.rv) << c.name;
    EXPECT_FALSE(k.logHas("WRITE")) << c.name << ": " << k.card.log();
    EXPECT_EQ(h, nullptr) << c.name;
  }

  // The X.509 value serves when the generic one is missing.
  Card k(kSetCos441, kSignPin, kSiggKey, Bytes());
  // An empty vector builds a template without the generic value, which leaves the X.509 value as
  // the sole source.
  CertTemplate t(Bytes(), 0x45);
  ASSERT_TRUE(t.list.AddNewTail(SC_ATTR_X509_VALUE)->SetData(cert.data(), static_cast<unsigned>(cert.size())));
  void* h = nullptr;
  EXPECT_EQ(SCardManager::GetInstance().WriteQualifiedCertificate(&k.app, &t.list, &h, 0x10), CKR_OK);
  EXPECT_TRUE(std::equal(cert.begin(), cert.end(), k.data(kCertFile).begin()));

  // A value that no file operation can address is a programming error.
  Card big(kSetCos441, kSignPin, kSiggKey, Bytes());
  // 0x10000 is one more than the largest 16-bit length, 65535. The length is checked before
  // anything is written, as the log check below confirms.
  CertTemplate huge(Bytes(0x10000, 0x30), 0x45);
  try {
    SCardManager::GetInstance().WriteQualifiedCertificate(&big.app, &huge.list, &h, 0x10);
    ADD_FAILURE() << "no assertion";
  } catch (const ZirizException& e) {
    EXPECT_NE(std::string(e.what()).find("Assertion valuelen <= (uint16)~0L failed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(big.logHas("WRITE"));
}

TEST(QualifiedCertificateFile, WriteErrors)
{
  const Bytes cert = cat({hex("30820100"), Bytes(0x100, 0x5A)});
  struct Case {
    const char* name;
    long code;
    CK_RV rv;
  };
  // Card errors are sorted by what the caller can act on: log in, replace the card, or free
  // memory. Zero alone is success; the positive answer 1 ends as a device error too.
  const Case cases[] = {
      {"PIN not verified", SC_E_ACCESS_DENIED, CKR_USER_NOT_LOGGED_IN},
      {"file gone", SC_E_FILE_NOT_FOUND, CKR_KARVEN_QUALIFIED_TOKEN_NOT_INITIATED},
      {"no card", SC_E_NO_SMARTCARD, CKR_DEVICE_REMOVED},
      {"card removed", SC_E_CARD_REMOVED, CKR_DEVICE_REMOVED},
      {"reader gone", SC_E_READER_NOT_AVAILABLE, CKR_DEVICE_REMOVED},
      {"file too small", SC_E_FILE_TOO_SMALL, CKR_DEVICE_MEMORY},
      {"out of memory", SC_E_NO_MEMORY, CKR_HOST_MEMORY},
      {"other card error", SC_E_UNSUPPORTED_FEATURE, CKR_DEVICE_ERROR},
      {"a positive answer", 1, CKR_DEVICE_ERROR},
  };
  // The same table for the write in place and for the resize before it.
  for (const bool resize : {false, true}) {
    // The word steers the call to the step that is set to fail: 0x70 allows the resize, while 0x10
    // goes straight to the write.
    for (const Case& c : cases) {
      Card k(kSetCos441, kSignPin, kSiggKey, Bytes());
      CertTemplate t(cert, 0x45);
      (resize ? k.card.resizeAnswer : k.card.writeResult) = c.code;
      void* h = nullptr;
      EXPECT_EQ(SCardManager::GetInstance().WriteQualifiedCertificate(&k.app, &t.list, &h, resize ? 0x70 : 0x10),
                c.rv)
          << c.name << (resize ? " (resize)" : "");
      EXPECT_EQ(h, nullptr) << c.name;
      EXPECT_TRUE(k.card.fs[kCdf].data.empty()) << c.name << ": nothing registered";
      // A failed resize has to end the operation, because the file may no longer have the size the
      // write expects.
      if (resize) {
        EXPECT_FALSE(k.logHas("WRITE")) << c.name;
      }
    }
  }
  // The file really too small for the value.
  Card small(kSetCos441, kSignPin, kSiggKey, Bytes());
  // The certificate has 260 bytes and the file 100. The word 0x10 gives no right to resize, so the
  // shortage shows up during the write and ends as CKR_DEVICE_MEMORY.
  small.card.addFile(kCertFile, Bytes(100, 0xFF));
  CertTemplate t(cert, 0x45);
  void* h = nullptr;
  EXPECT_EQ(SCardManager::GetInstance().WriteQualifiedCertificate(&small.app, &t.list, &h, 0x10), CKR_DEVICE_MEMORY);
}

// ---------------------------------------------------------------- the creation walk

TEST(QualifiedCertificateFile, CreateWalk)
{
  const Bytes& der = opensslCertificate();
  ASSERT_FALSE(der.empty()) << "openssl made no certificate";
  // The ordinary key comes first, so the walk has to find the qualified key by the template's
  // identifier and cannot just take the first key.
  Card k(kSetCos441, kSignPin, cat({kOtherKey, kSiggKey}), Bytes());
  ASSERT_TRUE(k.loaded);
  // The walk takes no access word from its caller but works it out from these rules. Update alone
  // gives 0x10, hence a write in place.
  k.grant({kUser}, {}, {});

  CertTemplate first(der, 0x45, "Qualified");
  void* h = nullptr;
  ASSERT_EQ(SCardManager::GetInstance().CreateQualifiedCertificateIfNeeded(&k.app, &first.list, &h), CKR_OK)
      << k.card.log();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(valuePathOf(k.app, h), " 3F00 DF01 C000");
  EXPECT_TRUE(std::equal(der.begin(), der.end(), k.data(kCertFile).begin()));
  EXPECT_EQ(SCardManager::IsQualifiedObject(&k.app, h), 2);

  // Read back from the card by a fresh application: the directory names the
  // file, and its certificate is the one openssl made.
  {
    // A second application on the same card shares no loaded objects with the first, so what it
    // finds must have been written to the card.
    SCPkcs15App again(&k.card, &k.dir);
    ASSERT_EQ(again.ReadProfile(false), 0);
    PointerList certs(4);
    SCPkcs15ObjectAttributeList filter;
    filter.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x200);
    // FindObjects returns the number of matches; exactly one also shows that the certificate was
    // not registered twice.
    ASSERT_EQ(again.FindObjects(&filter, certs, false), 1);
    __ListPosition* at = certs.GetHeadPosition();
    void* back = PointerList::GetNext(at);
    EXPECT_EQ(valuePathOf(again, back), " 3F00 DF01 C000");
    SCPkcs15ObjectAttribute value(SC_ATTR_X509_VALUE), label(SC_ATTR_LABEL);
    ASSERT_EQ(again.GetObjectAttribute(back, &value), 0);
    // The file still has its 1024 bytes after the write in place. Exact equality shows that the
    // filler behind the certificate is not handed out with it.
    EXPECT_EQ(Bytes(value.GetData(), value.GetData() + value.GetLength()), der);
    ASSERT_EQ(again.GetObjectAttribute(back, &label), 0);
    unsigned n = 0;
    const char* s = label.GetString(&n);
    EXPECT_EQ(std::string(s, n), "Qualified");
    suitetest::ScratchDir scratch;
    suitetest::writeFile(scratch.file("back.der"), Bytes(value.GetData(), value.GetData() + value.GetLength()));
    std::string subject;
    ASSERT_TRUE(suitetest::run(scratch, "openssl x509 -inform DER -in back.der -noout -subject", subject));
    // The text depends on how the openssl command prints names, here with blanks round the equals
    // sign.
    EXPECT_NE(subject.find("CN = Qualified"), std::string::npos) << subject;
  }

  // A second certificate for the key becomes an ordinary object.
  k.card.clearLog();
  CertTemplate second(der, 0x45, "Renewed");
  void* h2 = nullptr;
  // The file now holds data, so the walk must not overwrite it. It steps aside without an error,
  // and the caller can store the certificate elsewhere.
  EXPECT_EQ(SCardManager::GetInstance().CreateQualifiedCertificateIfNeeded(&k.app, &second.list, &h2), kNotHandled);
  EXPECT_EQ(h2, nullptr);
  EXPECT_FALSE(k.logHas("WRITE")) << k.card.log();

  struct Case {
    const char* name;
    std::function<void(Card&, CertTemplate&)> arrange;
  };
  // Each entry takes the set-up that succeeds above and breaks one condition. Even a failed
  // analysis is answered with kNotHandled, so the certificate can still be stored as an ordinary
  // object.
  const Case ordinary[] = {
      {"no SigG directory", [](Card& c, CertTemplate&) { c.card.fs.erase(kSigg); }},
      {"identifier of an ordinary key", [](Card&, CertTemplate& t) {
         const unsigned char other = 0x46;
         // The old identifier is deleted first, as a second one of the same type would leave two
         // in the list.
         t.list.DeleteAttribute(SC_ATTR_ANY_ID);
         t.list.AddBinaryAttribute(SC_ATTR_ANY_ID, &other, 1);
       }},
      {"identifier of no object", [](Card&, CertTemplate& t) {
         const unsigned char none = 0x77;
         t.list.DeleteAttribute(SC_ATTR_ANY_ID);
         t.list.AddBinaryAttribute(SC_ATTR_ANY_ID, &none, 1);
       }},
      {"no identifier", [](Card&, CertTemplate& t) { t.list.DeleteAttribute(SC_ATTR_ANY_ID); }},
      {"an empty identifier", [](Card&, CertTemplate& t) {
         t.list.DeleteAttribute(SC_ATTR_ANY_ID);
         // An identifier of length zero names no key and is treated like a missing one.
         t.list.AddBinaryAttribute(SC_ATTR_ANY_ID, nullptr, 0);
       }},
      {"the user PIN may not update the file", [](Card& c, CertTemplate&) { c.grant({kSys}, {kUser}, {kUser}); }},
      {"the conditions cannot be analysed",
       [](Card& c, CertTemplate&) { c.card.analyseResult = SC_E_UNSUPPORTED_FEATURE; }},
      {"on a CosmopolIC card", [](Card& c, CertTemplate&) { c.card.cardType = kCosmopolIC; }},
  };
  for (const Case& c : ordinary) {
    Card o(kSetCos441, kSignPin, cat({kOtherKey, kSiggKey}), Bytes());
    ASSERT_TRUE(o.loaded) << c.name;
    // Granted before arrange runs, because one case replaces these rights with its own.
    o.grant({kUser}, {}, {});
    CertTemplate t(der, 0x45);
    c.arrange(o, t);
    void* out = nullptr;
    EXPECT_EQ(SCardManager::GetInstance().CreateQualifiedCertificateIfNeeded(&o.app, &t.list, &out), kNotHandled)
        << c.name;
    EXPECT_FALSE(o.logHas("WRITE")) << c.name << ": " << o.card.log();
  }

  // The certificate or key identifier serves when the generic one is missing.
  for (SCPkcs15AttributeType idType : {SC_ATTR_CERT_ID, SC_ATTR_KEY_ID}) {
    Card o(kSetCos441, kSignPin, kSiggKey, Bytes());
    o.grant({kUser}, {}, {});
    CertTemplate t(der, 0x45);
    const unsigned char id = 0x45;
    // With the generic identifier gone, the specific one has to lead to the key 0x45 by itself.
    t.list.DeleteAttribute(SC_ATTR_ANY_ID);
    t.list.AddBinaryAttribute(idType, &id, 1);
    void* out = nullptr;
    EXPECT_EQ(SCardManager::GetInstance().CreateQualifiedCertificateIfNeeded(&o.app, &t.list, &out), CKR_OK)
        << std::hex << idType;
  }

  // A certificate at C000 with a blank file does not stop the walk: the
  // file is still to be written.
  Card blank(kSetCos441, kSignPin, kSiggKey, kSiggCert);
  // Differs from the "Renewed" case in the contents of the file: there is an entry for C000 in
  // both, but here the file is blank. The contents decide whether the certificate may be written,
  // not the entry.
  blank.grant({kUser}, {}, {});
  CertTemplate t(der, 0x45);
  void* out = nullptr;
  EXPECT_EQ(SCardManager::GetInstance().CreateQualifiedCertificateIfNeeded(&blank.app, &t.list, &out), CKR_OK)
      << blank.card.log();
}

// ---------------------------------------------------------------- destroy and update

TEST(QualifiedCertificateFile, DestroyAndUpdate)
{
  const Bytes cert = cat({hex("30820100"), Bytes(0x100, 0x5A)});
  using Conds = std::vector<std::uint16_t>;
  struct Case {
    const char* name;
    int cardType;
    const char* object;
    Conds update, remove, create;
    long analyse;
    CK_RV rv;
  };
  // The user needs the update right, or delete and create together; delete alone is refused. The
  // qualified key is refused in spite of full rights. If the conditions cannot be found out, the
  // object is left to the ordinary path.
  const Case cases[] = {
      {"qualified key on SetCOS 4.4.1", kSetCos441, "Sigg key", {kUser}, {kUser}, {kUser}, 0,
       CKR_TOKEN_WRITE_PROTECTED},
      {"key at EFD5 on CosmopolIC", kCosmopolIC, "Sigg key", {kUser}, {kUser}, {kUser}, 0, kNotHandled},
      {"key at EFD5 on IAS-ECC", kIasEcc, "Sigg key", {kUser}, {kUser}, {kUser}, 0, kNotHandled},
      {"certificate at C000 on ClassIC", kClassIC, "Sigg cert", {kUser}, {kUser}, {kUser}, 0, kNotHandled},
      {"ordinary key", kSetCos441, "Other key", {kUser}, {kUser}, {kUser}, 0, kNotHandled},
      {"qualified certificate, user may update", kSetCos441, "Sigg cert", {kUser}, {}, {}, 0, CKR_OK},
      {"qualified certificate, user may delete and create", kSetCos441, "Sigg cert", {}, {kUser}, {kUser}, 0,
       CKR_OK},
      {"qualified certificate, user may delete only", kSetCos441, "Sigg cert", {}, {kUser}, {}, 0,
       CKR_TOKEN_WRITE_PROTECTED},
      {"qualified certificate, only the system key may update", kSetCos441, "Sigg cert", {kSys}, {kSys}, {kSys}, 0,
       CKR_TOKEN_WRITE_PROTECTED},
      {"qualified certificate, analysis fails", kSetCos441, "Sigg cert", {kUser}, {}, {}, SC_E_UNSUPPORTED_FEATURE,
       kNotHandled},
  };
  for (const bool destroy : {true, false}) {
    for (const Case& c : cases) {
      const std::string name = std::string(destroy ? "destroy: " : "update: ") + c.name;
      // The entry may be changed: what the file's conditions allow decides.
      Card k(c.cardType, kSignPin, cat({kSiggKey, kOtherKey}), kModifiableSiggCert);
      ASSERT_TRUE(k.loaded) << name;
      // Replaces the blank file with 260 bytes of data, so that an erase can be seen.
      k.card.addFile(kCertFile, cert);
      k.grant(c.update, c.remove, c.create);
      k.card.analyseResult = c.analyse;
      void* h = k.byLabel(c.object);
      ASSERT_NE(h, nullptr) << name;
      // A copy, because data() returns a reference whose contents would change along with the
      // file.
      const Bytes cdfBefore = k.data(kCdf);
      SCPkcs15ObjectAttributeList change;
      change.AddStringAttribute(SC_ATTR_LABEL, "Renamed", 7);
      const CK_RV rv = destroy ? SCardManager::GetInstance().DestroyQualifiedObject(&k.app, h)
                               : SCardManager::GetInstance().UpdateQualifiedObject(&k.app, h, &change);
      EXPECT_EQ(rv, c.rv) << name << ": " << k.card.log();
      ASSERT_NE(k.card.file(kCertFile), nullptr) << name << ": the file itself stays";
      if (rv == CKR_OK && destroy) {
        // Destroying overwrites the contents with zeros at the same length and keeps the file. By
        // the blank-file rule it may then take a new certificate, which the check two lines below
        // confirms.
        EXPECT_EQ(k.data(kCertFile), Bytes(cert.size(), 0x00)) << name << ": contents erased";
        EXPECT_EQ(k.byLabel("Sigg cert"), nullptr) << name;
        EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(&k.card), 0) << name;
      } else if (rv == CKR_OK) {
        // An update changes the entry in the certificate directory; the certificate itself is not
        // written again.
        EXPECT_EQ(k.data(kCertFile), cert) << name;
        EXPECT_NE(k.byLabel("Renamed"), nullptr) << name;
        EXPECT_NE(k.data(kCdf), cdfBefore) << name << ": the directory was written";
      } else {
        EXPECT_EQ(k.data(kCertFile), cert) << name << ": untouched";
        EXPECT_EQ(k.data(kCdf), cdfBefore) << name << ": untouched";
        EXPECT_FALSE(k.logHas("ERASE")) << name;
      }
    }
  }

  // The card refuses the erase: nothing is unregistered.
  Card k(kSetCos441, kSignPin, kSiggKey, kSiggCert);
  k.card.addFile(kCertFile, cert);
  k.grant({kUser}, {}, {});
  // The file is erased before the entry is removed. In the other order, a refusal here would leave
  // a certificate on the card that no entry names.
  k.card.eraseRefusal = SC_E_ACCESS_DENIED;
  void* h = k.byLabel("Sigg cert");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SCardManager::GetInstance().DestroyQualifiedObject(&k.app, h),
            SCardManager::MapToPkcs11Error(SC_E_ACCESS_DENIED, false));
  EXPECT_NE(k.byLabel("Sigg cert"), nullptr);
  EXPECT_EQ(k.data(kCertFile), cert);
}

TEST(QualifiedCertificateFile, NullArgumentsAreAssertions)
{
  Card k(kSetCos441, kSignPin, kSiggKey, kSiggCert);
  ASSERT_TRUE(k.loaded);
  void* cert = k.byLabel("Sigg cert");
  ASSERT_NE(cert, nullptr);
  // The value never reaches the card: each call below has one null argument and has to stop at
  // that check.
  CertTemplate t(Bytes{0x30, 0x00}, 0x45);
  void* h = nullptr;
  SCardManager& mgr = SCardManager::GetInstance();
  struct Case {
    const char* text;
    std::function<void()> call;
  };
  // Just one argument is null in each call and the others are valid, so the parameter named in the
  // message has to be the one left out.
  const Case cases[] = {
      {"pPkcs15App != NULL", [&] { SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(nullptr); }},
      {"pApp != NULL", [&] { mgr.WriteQualifiedCertificate(nullptr, &t.list, &h, 0x10); }},
      {"attrList != NULL", [&] { mgr.WriteQualifiedCertificate(&k.app, nullptr, &h, 0x10); }},
      {"phNewCert != NULL", [&] { mgr.WriteQualifiedCertificate(&k.app, &t.list, nullptr, 0x10); }},
      {"pAttrList != NULL", [&] { mgr.CreateQualifiedCertificateIfNeeded(&k.app, nullptr, &h); }},
      {"phNewCert != NULL", [&] { mgr.CreateQualifiedCertificateIfNeeded(&k.app, &t.list, nullptr); }},
      {"hObject != NULL", [&] { mgr.DestroyQualifiedObject(&k.app, nullptr); }},
      {"pApp != NULL", [&] { mgr.DestroyQualifiedObject(nullptr, cert); }},
      {"hObject != NULL", [&] { mgr.UpdateQualifiedObject(&k.app, nullptr, &t.list); }},
      {"pAttrList != NULL", [&] { mgr.UpdateQualifiedObject(&k.app, cert, nullptr); }},
  };
  for (const Case& c : cases) {
    // The message has to hold the condition text as well as the start of the source path, so
    // another exception of the same type does not pass.
    const std::string want = std::string("Assertion ") + c.text + " failed in src/pkcs11/pkcs11impl/scardmgr";
    try {
      c.call();
      ADD_FAILURE() << "no assertion: " << c.text;
    } catch (const ZirizException& e) {
      EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(k.logHas("WRITE")) << k.card.log();
}

// ---------------------------------------------------------------- qualified-part characteristics

constexpr CK_ULONG kFullyPersonalised = 0x7FFD;

// The fully personalised SetCOS 4.4.1 card: every file activated and
// holding data, a generated key, and objects for key and certificate.
void personalise(Card& k)
{
  // Sets the life state of the directory and its three files. The key information comes from the
  // defaults of QualCard, which single cases override after this call.
  for (const Path& p : {kSigg, kKeyFile, kCertFile, kRootFile}) k.card.life[p] = SC_FLS_ACTIVATED;
  // 602 bytes, so the check for data reads the first 32 of them.
  k.card.addFile(kCertFile, cat({hex("3082"), Bytes(600, 0x11)}));
}

TEST(QualifiedPartCharacteristics, SetCos441)
{
  // Each hex digit of flags stands for one item, from the lowest: directory, key, certificate,
  // root key. Within a digit, 1 is present, 2 initiated, 4 activated and 8 visible.
  struct Case {
    const char* name;
    Bytes aodf, prkdf, cdf;
    bool sigg;
    std::function<void(Card&)> arrange;
    bool full;
    CK_RV rv;
    CK_ULONG flags;
  };
  const auto nothing = [](Card&) {};
  // Most cases spoil one thing on the finished card and expect its flag to go. Without activated
  // life states 0x4444 is lost, one bit for each item: 0x7FFD - 0x4444 = 0x3BB9. With the root key
  // file missing its whole digit goes, leaving 0x0FFD.
  const Case cases[] = {
      {"fully personalised", kSignPin, kSiggKey, kSiggCert, true, personalise, false, CKR_OK, kFullyPersonalised},
      {"fully personalised, full", kSignPin, kSiggKey, kSiggCert, true, personalise, true, CKR_OK,
       kFullyPersonalised},
      {"certificate file of 0xFF only", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         // The finished state has to be set first, since personalise would overwrite the blank
         // file with data again.
         personalise(k);
         k.card.addFile(kCertFile, Bytes(2048, 0xFF));
       },
       false, CKR_OK, kFullyPersonalised & ~CKF_KARVEN_QUAL_USERCERT_INITIATED},
      {"empty certificate file is not read", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         k.card.addFile(kCertFile, Bytes());
       },
       false, CKR_OK, kFullyPersonalised & ~CKF_KARVEN_QUAL_USERCERT_INITIATED},
      {"blank root key file", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         k.card.addFile(kRootFile, Bytes(64, 0x00));
       },
       false, CKR_OK, kFullyPersonalised & ~CKF_KARVEN_QUAL_ROOTPUBKEY_INITIATED},
      {"headers without a life state", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) { k.card.addFile(kCertFile, cat({hex("3082"), Bytes(600, 0x11)})); }, false, CKR_OK,
       0x3BB9},
      {"files in their initialisation state", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         for (const Path& p : {kSigg, kKeyFile, kCertFile, kRootFile}) k.card.life[p] = SC_FLS_INITIALISATION;
       },
       false, CKR_OK, 0x3BB9},
      {"key file without a key", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         // The file exists and is activated but holds no key, so just the initiated flag is lost;
         // the present and visible flags stay.
         k.card.keyResult = SC_E_KEY_CONTAINS_NO_DATA;
         k.card.keyOrigin = SC_RSA_KEY_ORIGIN_UNKNOWN;
       },
       false, CKR_OK, kFullyPersonalised & ~CKF_KARVEN_QUAL_USERPRVKEY_INITIATED},
      {"key of unknown origin", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         k.card.keyOrigin = SC_RSA_KEY_ORIGIN_UNKNOWN;
       },
       false, CKR_OK, kFullyPersonalised & ~CKF_KARVEN_QUAL_USERPRVKEY_INITIATED},
      {"key without an exponent", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         // A successful answer is not enough for the initiated flag: the key also needs a known
         // origin and an exponent.
         k.card.exponentLength = 0;
       },
       false, CKR_OK, kFullyPersonalised & ~CKF_KARVEN_QUAL_USERPRVKEY_INITIATED},
      {"root key file missing", kSignPin, kSiggKey, kSiggCert, true,
       [](Card& k) {
         personalise(k);
         k.card.fs.erase(kRootFile);
       },
       false, CKR_OK, 0x0FFD},
      {"no objects for key and certificate", kSignPin, kOtherKey, Bytes(), true, personalise, false, CKR_OK,
       kFullyPersonalised & ~(CKF_KARVEN_QUAL_USERPRVKEY_VISIBLE | CKF_KARVEN_QUAL_USERCERT_VISIBLE)},
      {"no SigG directory, no qualified PIN", kUserPin, kOtherKey, Bytes(), false, nothing, false, CKR_OK, 0},
      {"no SigG directory, no qualified PIN, full", kUserPin, kOtherKey, Bytes(), false, nothing, true, CKR_OK, 0},
      {"no SigG directory, full: only the objects count", kUserPin, kSiggKey, kSiggCert, false, nothing, true,
       CKR_OK, CKF_KARVEN_QUAL_USERPRVKEY_VISIBLE | CKF_KARVEN_QUAL_USERCERT_VISIBLE},
      {"files without a qualified PIN are not examined", kUserPin, kSiggKey, kSiggCert, true, personalise, false,
       CKR_OK, 0},
      {"files without a qualified PIN, full", kUserPin, kSiggKey, kSiggCert, true, personalise, true, CKR_OK,
       kFullyPersonalised & ~CKF_KARVEN_QUAL_SIGGDIR_VISIBLE},
  };
  for (const Case& c : cases) {
    Card k(kSetCos441, c.aodf, c.prkdf, c.cdf, c.sigg);
    ASSERT_TRUE(k.loaded) << c.name;
    c.arrange(k);
    // The odd start value has to be replaced in each case, including those where the answer is 0.
    CK_ULONG flags = 0xDEAD;
    EXPECT_EQ(SCardManager::GetQualifiedPartCharacteristics(&k.app, &flags, c.full), c.rv) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name << std::hex << " 0x" << flags << ": " << k.card.log();
  }
  // The key information is asked of the selected key file, without buffers.
  Card k(kSetCos441, kSignPin, kSiggKey, kSiggCert);
  personalise(k);
  CK_ULONG flags = 0;
  ASSERT_EQ(SCardManager::GetQualifiedPartCharacteristics(&k.app, &flags, false), CKR_OK);
  const std::string log = k.card.log();
  EXPECT_LT(log.find("SELECT_PATH 3F00 DF01 EFD5"), log.find("KEYINFO FF;")) << log;
  // The two entries have to stand next to each other in the log: the read goes to the selected
  // file, so no other selection may come between.
  EXPECT_NE(log.find("SELECT_PATH 3F00 DF01 C000; READ 0 32"), std::string::npos) << log;

  // Without a qualified PIN and without `full` the card is not asked at all.
  Card plain(kSetCos441, kUserPin, kSiggKey, kSiggCert);
  personalise(plain);
  // Removes what was logged while the profile loaded, so any DF01 found afterwards belongs to the
  // call being tested.
  plain.card.clearLog();
  ASSERT_EQ(SCardManager::GetQualifiedPartCharacteristics(&plain.app, &flags, false), CKR_OK);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(plain.card.log().find("DF01"), std::string::npos) << plain.card.log();
}

TEST(QualifiedPartCharacteristics, CardPulledDuringTheExamination)
{
  struct Case {
    // The card disappears at the command whose log text matches this one; gathered holds the flags
    // collected up to then.
    const char* pullAt;
    CK_ULONG gathered;
  };
  // The flags grow along the order of the examination. The directory's visible flag comes from the
  // PIN, before the card is asked. 0x005D adds a key file present and activated, 0x057D the key's
  // initiated flag and the certificate file, 0x077D the certificate's data, and 0x577D the root
  // file. The visible flags of key and certificate are still missing at that point.
  const Case cases[] = {
      {"CD_PATH 3F00 DF01", CKF_KARVEN_QUAL_SIGGDIR_VISIBLE},
      {"KEYINFO", 0x005D},
      {"READ 0 32", 0x057D},
      {"SELECT_PATH 3F00 DF01 B000", 0x077D},
      {"READ 0 20", 0x577D},
  };
  for (const Case& c : cases) {
    Card k(kSetCos441, kSignPin, kSiggKey, kSiggCert);
    personalise(k);
    k.card.pullAt = c.pullAt;
    CK_ULONG flags = 0;
    EXPECT_EQ(SCardManager::GetQualifiedPartCharacteristics(&k.app, &flags, true), CKR_DEVICE_REMOVED) << c.pullAt;
    // The flags are handed out in spite of the error, so a caller has to look at the return value
    // before taking them as complete.
    EXPECT_EQ(flags, c.gathered) << c.pullAt << std::hex << " 0x" << flags << ": " << k.card.log();
  }
}

TEST(QualifiedPartCharacteristics, CosmopolICAndOtherCards)
{
  // Has no path, so on CosmopolIC cards a reference to the SigG directory cannot be what makes a
  // PIN qualified.
  const Bytes qualifiedPin = pinRecord("PIN kwalifikowany", 7, 2, "");
  // Both keys hang on the qualified PIN through authId 7. They differ in user consent, and the one
  // that asks for it counts as the qualified key.
  const Bytes consentKey = keyRecord("Consent key", 0x31, 7, 1, "3F0050154B01");
  const Bytes noConsentKey = keyRecord("No consent", 0x32, 7, -1, "3F0050154B02");
  const Bytes consentCert = certRecord("Consent cert", 0x31, "3F0050154C01");
  // Its id 0x39 matches neither key, so it must not count as the certificate of the qualified key.
  const Bytes otherCert = certRecord("Other cert", 0x39, "3F0050154C09");
  struct Case {
    const char* name;
    int cardType;
    Bytes aodf, prkdf, cdf;
    bool full;
    CK_ULONG flags;
  };
  // The flags are built up from the objects. The PIN alone gives 0x1119, a key with consent adds
  // 0x00E0 to make 0x11F9, and its certificate adds 0x0E04 to make 0x1FFD. The full argument
  // changes nothing on these cards.
  const Case cases[] = {
      {"qualified PIN, no qualified key", kCosmopolIC, cat({kUserPin, qualifiedPin}), noConsentKey, Bytes(), false,
       0x1119},
      {"qualified key and its certificate", kCosmopolIC, qualifiedPin, cat({noConsentKey, consentKey}),
       cat({otherCert, consentCert}), false, 0x1FFD},
      {"qualified key without a certificate", kCosmopolIC, qualifiedPin, consentKey, otherCert, false, 0x11F9},
      {"qualified key without a certificate, full", kCosmopolIC, qualifiedPin, consentKey, otherCert, true, 0x11F9},
      {"no qualified PIN", kCosmopolIC, kUserPin, consentKey, consentCert, false, 0},
      {"no qualified PIN, full", kCosmopolIC, kUserPin, consentKey, consentCert, true, 0},
      {"IAS-ECC", kIasEcc, kSignPin, kSiggKey, kSiggCert, true, 0},
      {"ClassIC", kClassIC, kSignPin, kSiggKey, kSiggCert, true, 0},
  };
  for (const Case& c : cases) {
    Card k(c.cardType, c.aodf, c.prkdf, c.cdf);
    ASSERT_TRUE(k.loaded) << c.name;
    // Fills the SigG files although these cards must not use them; flags taken from the files by
    // mistake would then show up in the result.
    personalise(k);
    k.card.clearLog();
    CK_ULONG flags = 0xDEAD;
    EXPECT_EQ(SCardManager::GetQualifiedPartCharacteristics(&k.app, &flags, c.full), CKR_OK) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name << std::hex << " 0x" << flags;
    // No file of the SigG directory is looked at on these cards.
    EXPECT_EQ(k.card.log().find("DF01"), std::string::npos) << c.name << ": " << k.card.log();
  }

  // An application without a card.
  ASNPkcs15DIRRecord dir;
  // Without a card the call fails but still clears the flags, so the start value 0xDEAD does not
  // get through to the caller.
  SCPkcs15App cardless(nullptr, &dir);
  CK_ULONG flags = 0xDEAD;
  EXPECT_EQ(SCardManager::GetQualifiedPartCharacteristics(&cardless, &flags, true), CKR_GENERAL_ERROR);
  EXPECT_EQ(flags, 0u);
  struct Null {
    const char* text;
    std::function<void()> call;
  };
  // The second call uses the application without a card on purpose: the null argument has to be
  // noticed before the missing card, or CKR_GENERAL_ERROR would come back instead of the
  // exception.
  const Null nulls[] = {
      {"Assertion pApp != NULL failed", [&] { SCardManager::GetQualifiedPartCharacteristics(nullptr, &flags, true); }},
      {"Assertion flags != NULL failed",
       [&] { SCardManager::GetQualifiedPartCharacteristics(&cardless, nullptr, true); }},
  };
  for (const Null& n : nulls) {
    try {
      n.call();
      ADD_FAILURE() << "no assertion: " << n.text;
    } catch (const ZirizException& e) {
      EXPECT_NE(std::string(e.what()).find(n.text), std::string::npos) << e.what();
    }
  }
}

}  // namespace
