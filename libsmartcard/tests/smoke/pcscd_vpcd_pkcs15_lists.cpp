// Directory lists of a PKCS#15 application on the generic card simulator
// behind a real pcscd and the virtual reader: we create, change and destroy a
// data object (with its value file) while a second PC/SC client (pyscard)
// changes the same directory file behind our back, and an independent reader
// (pkcs15-tool, limited to its default ISO 7816 driver) lists what we wrote
// and reads back the certificate. Every process is started here, stopped by
// its pid, and every wait is bounded; pcscd, the virtual reader,
// pyscard and pkcs15-tool are needs of their Debian packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15dataobjectlist.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::Proc;
using smoke::readFile;
using smoke::waitUntil;

using smoke::kReader;
using smoke::kViccPort;

// Goes into EF 2F00 of the simulated card. The label "Smoke" that the test waits for in the
// application listing comes from this record.
const char* const kDir = "611B4F0CA000000063504B43532D31355005536D6F6B6551043F005015";
const char* const kTokenInfo = "3018020100040401020304800A536D6F6B652063617264030100";
// EF.ODF: PINs at 4401, certificates at 4403, data objects at 4404.
const char* const kOdf = "A80A300804063F0050154401A40A300804063F0050154403A70A300804063F0050154404";
// "User PIN": id 01, case-sensitive, initialised, needs padding; 4..8
// characters stored in 8, padded with FF; card reference 0x81.
const char* const kAodf =
    "3030300E0C08557365722050494E030207803003040101A11930170302028C0A0101020104020108020108800200810401FF";
// "Smoke cert", iD 45, authority false, the certificate at 3F00 5015 4C01.
const char* const kCdf = "3021300C0C0A536D6F6B652063657274300304014" "5A10C300A300804063F0050154C01";
// Size in bytes of the data object directory file, both in the image and in what PyWrite sends.
// The Python client reads the file with one short READ BINARY, which returns at most 256 bytes, so
// a larger size would need a read loop there.
const size_t kDodfSize = 240;

// Writes two upper-case digits per byte. The Python client prints in the same form, so the test
// can search its output for hexOf() results without changing case.
std::string hexOf(const std::vector<unsigned char>& b)
{
  std::string s;
  char cell[4];
  for (unsigned char c : b) {
    std::snprintf(cell, sizeof cell, "%02X", c);
    s += cell;
  }
  return s;
}

// Takes the digits in pairs and drops an odd last one: "CAF" gives the single byte CA. An empty
// string gives an empty vector, and std::stoi throws on a pair that does not start with a hex
// digit.
std::vector<unsigned char> unhex(const std::string& h)
{
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string lower(std::string s)
{
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 7F can have.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The second client: "read" prints the DODF's bytes in hexadecimal, "write HEX"
// writes them from offset 0 (in steps of 128 bytes).
const char* const kPyClient = R"PY(
import sys
from smartcard.scard import *
rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)
rv, card, proto = SCardConnect(ctx, sys.argv[1], SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)
if rv != SCARD_S_SUCCESS:
    print("ERR", SCardGetErrorMessage(rv)); sys.exit(1)
def tx(apdu):
    rv, resp = SCardTransmit(card, proto, apdu)
    if rv != SCARD_S_SUCCESS or len(resp) < 2:
        print("ERR transmit"); sys.exit(1)
    return resp
r = tx([0x00, 0xA4, 0x08, 0x0C, 0x04, 0x50, 0x15, 0x44, 0x04])
if r[-2:] != [0x90, 0x00]:
    print("ERR select %02X%02X" % (r[-2], r[-1])); sys.exit(1)
if sys.argv[2] == "read":
    r = tx([0x00, 0xB0, 0x00, 0x00, 0x00])
    print("".join("%02X" % b for b in r[:-2]))
else:
    data = bytes.fromhex(sys.argv[3])
    for off in range(0, len(data), 128):
        part = list(data[off:off + 128])
        r = tx([0x00, 0xD6, off >> 8, off & 0xFF, len(part)] + part)
        if r[-2:] != [0x90, 0x00]:
            print("ERR write"); sys.exit(1)
    print("OK")
SCardDisconnect(card, SCARD_LEAVE_CARD)
)PY";

// The card process and its files belong to the suite, so what one Session writes is still there
// for the next Session and for the other two readers.
class PcscdPkcs15Lists : public smoke::PcscdSuite<PcscdPkcs15Lists> {
protected:
  // DER bytes made by openssl during set-up. They are placed in the image as file 4C01 and
  // compared at the end with what pkcs15-tool reads back.
  static std::vector<unsigned char> certificate;

  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_pkcs15_lists", {"/usr/bin/pkcs15-tool", "/usr/bin/openssl"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    const std::string& dir = h.dir;
    // Tries the import with the same interpreter that later runs client.py, so a missing module is
    // reported here and does not show up later as an empty read.
    if (std::system("/usr/bin/python3 -c 'import smartcard.scard' 2>/dev/null") != 0) {
      Lacks("no Python module smartcard for /usr/bin/python3", "python3-pyscard");
      return;
    }
    std::ofstream(dir + "/client.py") << kPyClient;
    // File caching is off because the card's content changes between runs of pkcs15-tool; a cached
    // directory file would make a later dump show old entries.
    std::ofstream(dir + "/opensc.conf")
      << "app default { enable_default_driver = true; card_drivers = default; "
         "framework pkcs15 { use_file_caching = no; } }\n";
    // With -nodes the key is stored unencrypted, so openssl asks for no passphrase and cannot hold
    // up the set-up at a prompt.
    const std::string gen = "cd " + dir +
                            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem "
                            "-subj /CN=Smoke -days 30 -outform DER -out cert.der 2>/dev/null";
    if (std::system(gen.c_str()) != 0) {
      Lacks("openssl cannot make a certificate", "openssl");
      return;
    }
    const std::string der = readFile(dir + "/cert.der");
    certificate.assign(der.begin(), der.end());
    // One line per card file: its path, then its content in hex, two digits a byte. The data
    // object directory starts as 240 zero bytes, which reads as no entries. A001 has four bytes,
    // exactly the length of the value the test stores there.
    std::ofstream(dir + "/image.txt") << "EF 2F00 " << kDir << "\n"
                                      << "DF 5015 A000000063504B43532D3135\n"
                                      << "EF 50155032 " << kTokenInfo << "\n"
                                      << "EF 50155031 " << kOdf << "\n"
                                      << "EF 50154401 " << kAodf << "\n"
                                      << "EF 50154403 " << kCdf << "\n"
                                      << "EF 50154C01 " << hexOf(certificate) << "\n"
                                      << "EF 50154404 " << std::string(kDodfSize * 2, '0') << "\n"
                                      << "EF 5015A001 00000000\n";
    // Has to follow the writing of image.txt. The temporary stream above closes at the end of its
    // statement, so the file is complete on disk by now.
    StartCardOrLack(vicc, kViccPort, {"image=" + dir + "/image.txt"});
  }

  // Gives the program's output, or an empty string when it cannot be started or the 30 s wait
  // fails. The exit status is not passed on, so callers judge success by the text: PyRead looks
  // for "ERR", PyWrite for "OK".
  static std::string Run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
  {
    Proc p;
    if (!p.Start(argv, env, h.dir + "/run.log"))
      return "";
    if (!p.Wait(30000))
      return "";
    return p.Output();
  }
  static std::string Tool(const std::vector<std::string>& args)
  {
    std::vector<std::string> argv{"/usr/bin/pkcs15-tool", "--reader", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, {"OPENSC_CONF=" + h.dir + "/opensc.conf"});
  }
  // The DODF as the second client reads it, or empty.
  static std::string PyRead()
  {
    std::string out = Run({"/usr/bin/python3", h.dir + "/client.py", kReader, "read"}, {});
    // The line end printed by Python is stripped so that the result is bare hex, which unhex() and
    // the whole-string comparisons in the test expect.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
      out.pop_back();
    return out.compare(0, 3, "ERR") == 0 ? "" : out;
  }
  // Pads with zeros to the full file size, so that a shorter content also wipes what stood behind
  // it; this is how the test removes an entry. Input beyond 240 bytes would be cut off by the
  // resize. The client sends the 240 bytes as blocks of 128 and 112.
  static bool PyWrite(const std::vector<unsigned char>& bytes)
  {
    std::vector<unsigned char> padded = bytes;
    padded.resize(kDodfSize, 0x00);
    return Run({"/usr/bin/python3", h.dir + "/client.py", kReader, "write", hexOf(padded)}, {}).find("OK") !=
           std::string::npos;
  }

  // One connection of our library to the card, with the application read from it. A new Session
  // starts with no lists in memory, so what it shows has come from the card.
  struct Session {
    SCReaderPcsc reader{kReader};
    std::unique_ptr<SCCard> card;
    std::unique_ptr<SCPkcs15Card> p15;
    // Obtained from p15 and not deleted here; it must not be used once p15 is reset.
    SCPkcs15App* app = nullptr;
    // Each step builds on the one before, and the first failure ends the sequence with false. The
    // destructor still runs then, so it has to cope with card and p15 being null.
    bool Open()
    {
      const long init = reader.Init(0);
      // Shared mode lets the Python client and pkcs15-tool connect while this session is open,
      // which the test relies on. A failed Init is carried on as the result of connecting.
      const long connect = init == SC_OK ? reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) : init;
      if (connect != SC_OK)
        return false;
      card.reset(new SCCard(&reader, false));
      if (card->AttachToReader(&reader, false) != SC_OK)
        return false;
      p15.reset(new SCPkcs15Card(card.get()));
      if (p15->ReadProfileList() != 0)
        return false;
      app = p15->GetProfile(0);
      return app != nullptr && app->ReadProfile(false) == 0;
    }
    ~Session()
    {
      // Explicit resets, because the members' own destruction would come after this body, when the
      // reader is already disconnected. The application card goes before the card it was built on.
      p15.reset();
      card.reset();
      reader.Disconnect(0);
    }
    // Returns the first list of the given kind, or null when the object directory has none. The
    // kind is the tag that opens the entry in kOdf, for example 0xA7 for data objects.
    SCPkcs15PathObjectInfo* List(unsigned char kind)
    {
      auto* lists = app->GetDirectoryList(kind);
      if (lists == nullptr || lists->GetCount() == 0)
        return nullptr;
      auto* l = static_cast<SCPkcs15PathObjectInfo*>(lists->GetHeadPosition()->pElement);
      // A list already flagged STATE_IN_STEP is handed out as it is in memory, without a read from
      // the card.
      if ((l->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0)
        l->ReadFromFile(false);
      return l;
    }
  };
};

std::vector<unsigned char> PcscdPkcs15Lists::certificate;

// Copies the attribute by its length and not up to a zero byte, so it also serves for binary
// values such as the stored data. When the attribute cannot be read the result is "(none)".
std::string attrText(SCPkcs15PathObjectInfo* list, void* h, SCPkcs15AttributeType t)
{
  SCPkcs15ObjectAttribute a(t);
  if (list->GetObjectAttribute(h, &a) != 0)
    return "(none)";
  return std::string(reinterpret_cast<const char*>(a.GetData()), a.GetLength());
}

// The handles in list order, as a snapshot. Take it again after an update or a destroy, since
// those can add or remove records.
std::vector<void*> records(SCPkcs15PathObjectInfo* list)
{
  std::vector<void*> out;
  for (__ListPosition* p = list->GetObjectList()->GetHeadPosition(); p != nullptr;)
    out.push_back(PointerList::GetNext(p));
  return out;
}

// The length is a single byte, so the body must stay below 128 bytes to be valid DER; longer
// bodies need the multi-byte form, which is not built here.
std::vector<unsigned char> tlv(unsigned char tag, const std::vector<unsigned char>& body)
{
  std::vector<unsigned char> out{tag, static_cast<unsigned char>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
std::vector<unsigned char> cat(std::initializer_list<std::vector<unsigned char>> parts)
{
  std::vector<unsigned char> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<unsigned char> text(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// One data-object entry as another process writes it, its value in A001.
std::vector<unsigned char> foreignEntry()
{
  // The three parts take 16, 11 and 12 bytes, so the outer length is 39 (0x27) and the entry 41
  // bytes. Its path names A002, which the image does not contain; the test reads this entry's
  // label but not its value.
  return tlv(0x30, cat({tlv(0x30, tlv(0x0C, text("Other object"))), tlv(0x30, tlv(0x0C, text("pyscard"))),
                        tlv(0xA1, tlv(0x30, tlv(0x04, unhex("3F005015A002"))))}));
}

// The blocks build on each other: the second checks what the first wrote, and the third starts
// from the content in afterCreate. A block cannot be moved or run alone.
TEST_F(PcscdPkcs15Lists, CreateChangeAndDestroyAgainstASecondClient)
{
  // The card is there once the other reader lists its application.
  std::string apps;
  // Early polls may fail while the card is not yet in the reader; Tool then gives text without the
  // label and the poll repeats. The last output stays in apps for the failure message.
  waitUntil(
    [&] {
      apps = Tool({"--list-applications"});
      return apps.find("Smoke") != std::string::npos;
    },
    20000);
  ASSERT_NE(apps.find("Smoke"), std::string::npos) << apps << readFile(h.dir + "/vicc.log");

  // Create a data object with its value in the existing file A001.
  {
    Session s;
    ASSERT_TRUE(s.Open()) << readFile(h.dir + "/vicc.log");
    // The cast is needed for CreateIndirectDataObject, which is called on the derived type. A null
    // from List stays null, so the next line covers both cases.
    auto* dodf = dynamic_cast<SCPkcs15DataObjectList*>(s.List(0xA7));
    ASSERT_NE(dodf, nullptr);
    EXPECT_TRUE(records(dodf).empty());
    void* h = nullptr;
    ASSERT_EQ(dodf->CreateNewObject(&h, 0), 0);
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL), name(SC_ATTR_DATA_APPLICATION_NAME), auth(SC_ATTR_AUTH_ID),
        value(SC_ATTR_DATA_VALUE);
    label.SetString("Smoke data", 10);
    name.SetString("smokeapp", 8);
    const unsigned char id = 0x01, bytes[] = {0xCA, 0xFE, 0xBA, 0xBE};
    // The authentication id 01 is the id of the "User PIN" in kAodf.
    auth.SetBinary(&id, 1);
    value.SetData(bytes, sizeof bytes);
    ASSERT_EQ(dodf->SetObjectAttribute(&label, h), 0);
    ASSERT_EQ(dodf->SetObjectAttribute(&name, h), 0);
    ASSERT_EQ(dodf->SetObjectAttribute(&auth, h), 0);
    // The record is made indirect and given its path before the value is set, so that the value
    // belongs to A001 and the directory entry carries just the path.
    ASSERT_EQ(dodf->CreateIndirectDataObject(static_cast<SCPkcs15DataObjectRecord*>(h)), 0);
    ASNPkcs15Path path(0x30);
    const unsigned short ids[] = {0x3F00, 0x5015, 0xA001};
    ASSERT_TRUE(path.setPath(ids, 3));
    ASSERT_EQ(dodf->ChangeObjectValuePath(h, &path), 0);
    ASSERT_EQ(dodf->SetObjectAttribute(&value, h), 0);
    ASSERT_EQ(dodf->UpdateObject(h), 0);
  }
  // Read through the second client after our session has closed. It holds the whole file, padding
  // included, and is the base for the content with the foreign entry below.
  const std::string afterCreate = PyRead();
  ASSERT_FALSE(afterCreate.empty());
  {
    Session s;
    ASSERT_TRUE(s.Open());
    SCPkcs15PathObjectInfo* dodf = s.List(0xA7);
    ASSERT_NE(dodf, nullptr);
    const std::vector<void*> r = records(dodf);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(attrText(dodf, r[0], SC_ATTR_LABEL), "Smoke data");
    EXPECT_EQ(hexOf(text(attrText(dodf, r[0], SC_ATTR_DATA_VALUE))), "CAFEBABE");
  }

  // The second client appends an entry while we hold the file in memory; a
  // change we make then keeps it.
  void* foreignHandle = nullptr;
  {
    Session s;
    ASSERT_TRUE(s.Open());
    // This reads the directory with one entry into memory. It must come before the foreign write
    // below, or our copy would not be out of date and the case would not be tested.
    SCPkcs15PathObjectInfo* dodf = s.List(0xA7);
    ASSERT_NE(dodf, nullptr);
    std::vector<void*> r = records(dodf);
    ASSERT_EQ(r.size(), 1u);
    {
      const std::vector<unsigned char> current = unhex(afterCreate);
      // Drops the zero padding to find the end of our entry, so that the foreign one follows it
      // directly. This works as long as the entry itself does not end in a zero byte.
      size_t n = current.size();
      while (n > 0 && current[n - 1] == 0x00)
        --n;
      std::vector<unsigned char> both(current.begin(), current.begin() + static_cast<long>(n));
      const std::vector<unsigned char> other = foreignEntry();
      both.insert(both.end(), other.begin(), other.end());
      ASSERT_TRUE(PyWrite(both));
    }
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
    label.SetString("Smoke data 2", 12);
    // The handle was taken before the foreign write and is still used for the change.
    ASSERT_EQ(dodf->SetObjectAttribute(&label, r[0]), 0);
    ASSERT_EQ(dodf->UpdateObject(r[0]), 0);
    const std::string now = PyRead();
    EXPECT_NE(now.find(hexOf(text("Smoke data 2"))), std::string::npos) << now;
    EXPECT_NE(now.find(hexOf(foreignEntry())), std::string::npos) << now;
    // The update has also brought the foreign entry into our list, so the handles are taken anew;
    // it comes second, as in the file.
    r = records(dodf);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(attrText(dodf, r[1], SC_ATTR_LABEL), "Other object");
    foreignHandle = r[1];

    // The second client removes its entry; our destroying it answers 0 and
    // writes nothing.
    const std::vector<unsigned char> current = unhex(now);
    // Two hex digits make a byte, so the position in the string is halved: position 120 would be
    // byte 60. What lies before it is our own entry.
    const size_t at = now.find(hexOf(foreignEntry())) / 2;
    std::vector<unsigned char> onlyOurs(current.begin(), current.begin() + static_cast<long>(at));
    ASSERT_TRUE(PyWrite(onlyOurs));
    // Taken after the foreign entry is gone from the file but while our list still holds it.
    // Comparing the full content before and after shows any write made by the destroy.
    const std::string before = PyRead();
    EXPECT_EQ(dodf->DestroyObject(foreignHandle, false), 0);
    EXPECT_EQ(PyRead(), before);
    r = records(dodf);
    ASSERT_EQ(r.size(), 1u);

    // pkcs15-tool lists what we wrote.
    const std::string dump = Tool({"--dump"});
    EXPECT_NE(dump.find("Smoke data 2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("smokeapp"), std::string::npos) << dump;
    // Lower-cased so that the check does not depend on the case in which the tool prints paths.
    EXPECT_NE(lower(dump).find("3f005015a001"), std::string::npos) << dump;
    // The PIN and the certificate as our lists read them.
    SCPkcs15PathObjectInfo* aodf = s.List(0xA8);
    ASSERT_NE(aodf, nullptr);
    // at(0) throws on an empty list, which gtest reports as a failure, where an index of 0 would
    // read past the end.
    void* pin = records(aodf).at(0);
    EXPECT_NE(dump.find(attrText(aodf, pin, SC_ATTR_LABEL)), std::string::npos) << dump;
    SCPkcs15ObjectAttribute ref(SC_ATTR_PIN_REFERENCE), minLen(SC_ATTR_PIN_MIN_LENGTH), flags(SC_ATTR_PIN_FLAGS);
    std::uint32_t refValue = 0, minValue = 0, flagValue = 0, mask = 0;
    ASSERT_EQ(aodf->GetObjectAttribute(pin, &ref), 0);
    ASSERT_EQ(aodf->GetObjectAttribute(pin, &minLen), 0);
    ASSERT_EQ(aodf->GetObjectAttribute(pin, &flags), 0);
    ref.GetInteger(&refValue);
    minLen.GetInteger(&minValue);
    flags.GetFlags(&flagValue, &mask);
    // From here to the end of the block this array hides the function text(), so calls to that
    // function have to stay above it.
    char text[64];
    // Builds the reference the way the tool prints it, decimal then hex: 0x81 gives "129 (0x81)".
    std::snprintf(text, sizeof text, "%u (0x%02x)", refValue, refValue);
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    std::snprintf(text, sizeof text, "[0x%02x]", flagValue);
    EXPECT_NE(lower(dump).find(text), std::string::npos) << text << "\n" << dump;
    SCPkcs15PathObjectInfo* cdf = s.List(0xA4);
    ASSERT_NE(cdf, nullptr);
    void* cert = records(cdf).at(0);
    EXPECT_NE(dump.find(attrText(cdf, cert, SC_ATTR_LABEL)), std::string::npos) << dump;
    EXPECT_NE(lower(dump).find("3f0050154c01"), std::string::npos) << dump;
    (void)minValue;

    // Our last entry destroyed: the file holds no entry.
    EXPECT_EQ(dodf->DestroyObject(r[0], false), 0);
    const std::string empty = PyRead();
    EXPECT_EQ(empty.find_first_not_of('0'), std::string::npos) << empty;
  }

  // The certificate reads back as its DER through the other reader.
  const std::string pem = Tool({"--read-certificate", "45"});
  std::ofstream(h.dir + "/read.pem") << pem;
  // The tool's PEM text is turned back into DER because the comparison is made on the bytes that
  // went into the image.
  const std::string cmd = "openssl x509 -in " + h.dir + "/read.pem -outform DER -out " + h.dir + "/read.der";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << pem;
  const std::string back = readFile(h.dir + "/read.der");
  EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.end()), certificate);
}

}  // namespace
