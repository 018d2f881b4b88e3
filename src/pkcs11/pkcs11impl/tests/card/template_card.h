// A reader record holding a connected card whose PIN limits, card type and
// random-number answers the tests choose, and templates parsed from INI text.
#ifndef PKCS11IMPL_TESTS_TEMPLATE_CARD_H
#define PKCS11IMPL_TESTS_TEMPLATE_CARD_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "cfgfile.h"
#include "libpkcs15/scpkcs15card.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace templatecard {

// Gives the card-manager tests a card without hardware and templates without fixture files.
// CardRecord sets up the chain: it hands a QuietReader to the SCReaderInfo, initialises and
// connects it, attaches a LimitCard with the test's limits and, unless told otherwise, puts a
// PKCS#15 view over that card. Template writes its text to disk, has the INI reader parse it and
// hands out the sections, which live inside the Template, so it must outlast their use.
class QuietReader : public SCReader {
public:
  explicit QuietReader(const char* name) : SCReader(name) {}

private:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long*) override { return SC_OK; }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int*) override { return SC_OK; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  // No APDU gets through, so a card operation that LimitCard leaves to its base class and that
  // needs an exchange meets this error.
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char*, unsigned int*) override
  {
    return SC_E_TRANSMISSION_FAILED;
  }
};

// GET CHALLENGE answers come from `randomAnswer`: 0 fills the buffer with
// `fill`, anything else is returned as the card's error.
class LimitCard : public SCCard {
public:
  LimitCard(SCReader* reader, unsigned char minLen, unsigned char maxLen, int type)
      : SCCard(reader, true), m_min(minLen), m_max(maxLen), m_type(type)
  {
  }
  long GetCardInfo(SCCardInfo_t* info) const override
  {
    // Fields the tests do not choose read as 0. LimitCard(reader, 6, 8, 3) reports 6 and 8 as the
    // limits and 3 as the type.
    std::memset(info, 0, sizeof *info);
    info->capabilities[0] = m_min;
    info->capabilities[1] = m_max;
    info->cardType = m_type;
    return 0;
  }
  long GenerateRandomData(unsigned char* buffer, unsigned int length) override
  {
    // Counted before the answer is chosen, so refused requests show up in the counters too.
    ++randomCalls;
    octetsAsked += length;
    if (randomAnswer) return randomAnswer;
    std::memset(buffer, fill, length);
    return 0;
  }
  int randomCalls = 0;
  unsigned long octetsAsked = 0;
  long randomAnswer = 0;
  unsigned char fill = 0;

private:
  unsigned char m_min, m_max;
  int m_type;
};

struct CardRecord {
  SCReaderInfo info{"Template Reader"};
  LimitCard* card = nullptr;

  CardRecord(unsigned char minLen, unsigned char maxLen, int type, bool withPkcs15 = true)
  {
    QuietReader* reader = new QuietReader("Template Reader");
    info.SetReader(reader);
    reader->Init(0);
    reader->Connect(SC_RF_NO_CARD_OBJECT);
    card = new LimitCard(reader, minLen, maxLen, type);
    card->AttachToReader(reader, true);
    if (withPkcs15) info.SetPkcs15Card(new SCPkcs15Card(card));
  }
  std::string errors() const
  {
    // A null description becomes "", which makes comparing easy but hides whether a description
    // was set at all.
    const char* t = info.GetErrorDescription(-1);
    return t ? t : "";
  }
};

// A template read from INI text through the module's INI reader.
class Template {
public:
  explicit Template(const std::string& text)
  {
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real path.
    char dir[] = "/tmp/tokentemplate.XXXXXX";
    m_dir = mkdtemp(dir) ? dir : "/tmp";
    m_path = m_dir + "/template.ini";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // INI reader opens the file.
    std::ofstream(m_path) << text;
    m_file.InitializeConfig(m_path.c_str());
    m_ok = m_file.PrepareReading();
  }
  ~Template()
  {
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  bool ok() const { return m_ok; }
  CfgSectionList& sections() { return m_file.GetSections(); }

private:
  std::string m_dir, m_path;
  CfgIniFile m_file;
  bool m_ok = false;
};

// A temporary directory removed with its files at the end of a test.
struct TempDir {
  std::string path;
  TempDir()
  {
    char dir[] = "/tmp/pinfile.XXXXXX";
    path = mkdtemp(dir) ? dir : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const char* name) const { return path + "/" + name; }
};

inline std::string readAll(const std::string& path)
{
  // A file that cannot be opened reads as "", just like an empty one.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace templatecard

#endif
