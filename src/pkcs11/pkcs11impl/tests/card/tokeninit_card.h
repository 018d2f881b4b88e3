// A card for the token-initialisation tests: the file-system and PIN double
// of the PKCS#15 tests in a reader record, with software random numbers, a
// termination counter and a life-cycle state the test sets; and a master-file
// header that names the SO PIN reference and the PIN that may terminate.
#ifndef PKCS11IMPL_TESTS_TOKENINIT_CARD_H
#define PKCS11IMPL_TESTS_TOKENINIT_CARD_H

#include <algorithm>
#include <string>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/tests/pkcs15_profilecard.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_fileheader.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"

namespace initcard {

class InitCard : public p15test::ProfileCard {
public:
  long GenerateRandomData(unsigned char*, unsigned int) override { return SC_E_UNSUPPORTED_FEATURE; }
  const char* GetCardName() const override { return "Init Card"; }
  long TerminateCard() override
  {
    commands.push_back("TERMINATE");
    return 0;
  }
  long Activate() override
  {
    commands.push_back("ACTIVATE");
    if (activationWorks) lifeStatus = 3;
    return 0;
  }
  bool activationWorks = true;

  // A DF deleted with its contents goes with everything below it, as on
  // cards that delete a whole subtree.
  long DeleteDirWithContents(unsigned short fid, const SCSecurityObjectInfo&, const unsigned short*,
                             unsigned short count, unsigned long long) override
  {
    commands.push_back("DELETE_DF_WITH " + hex4(fid) + " " + std::to_string(count));
    Path dir = cwd;
    dir.push_back(fid);
    if (fs.find(dir) == fs.end()) return SC_E_FILE_NOT_FOUND;
    for (auto it = fs.begin(); it != fs.end();) {
      const Path& p = it->first;
      if (p.size() >= dir.size() && std::equal(dir.begin(), dir.end(), p.begin()))
        it = fs.erase(it);
      else
        ++it;
    }
    return 0;
  }

  // Access rules: a PIN directory file (5200) is the SO PIN's to update
  // when `soRule` is set; every other existing file is open.
  unsigned char soRule = 0;
  long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos, int infoCount,
                               SCFileHeader** headers, int headerCount, bool, const SCSecurityObjectInfo*) override
  {
    for (int i = 0; i < headerCount && headers; ++i) headers[i] = nullptr;
    if (!soRule) return SC_E_UNSUPPORTED_FEATURE;
    Path p(path, path + count);
    if (fs.find(p) == fs.end()) return SC_E_FILE_NOT_FOUND;
    const bool pinFile = count > 0 && path[count - 1] == 0x5200;
    for (int i = 0; i < infoCount; ++i) {
      if (pinFile && infos[i].operation != 0)
        infos[i].SetConditions(nullptr, 0), infos[i].AddCondition(static_cast<std::uint16_t>(0xC000u | soRule));
      else
        infos[i].SetConditionAlways();
    }
    return 0;
  }

  // Commands that change the card.
  std::string writes() const
  {
    static const char* const kinds[] = {"MKDIR", "CREATE", "WRITE", "INIT", "BLOCK", "DELETE", "ERASE",
                                        "RESIZE", "TERMINATE", "ACTIVATE"};
    std::string s;
    for (const std::string& c : commands)
      for (const char* k : kinds)
        if (c.compare(0, std::string(k).size(), k) == 0 && (c.find(" check") == std::string::npos)) {
          s += (s.empty() ? "" : "; ") + c;
          break;
        }
    return s;
  }
  // PIN values the card was handed, verifications and set-ups alike.
  int valuesSent() const { return static_cast<int>(pinData.size()); }
};

// A SetCOS master file: the SO PIN reference `so` governs creation, and the
// PIN `terminator` (0: none) may terminate the card.
class MfHeader : public SCFileHeader {
public:
  MfHeader(unsigned char so, unsigned char terminator) : SCFileHeader(0x62), m_so(so), m_terminator(terminator) {}
  bool IsPinReferencePresent(unsigned char reference) const override { return reference == m_so; }
  long AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo*) const override
  {
    if (access.operation == SC_AK_TERMINATE) {
      if (m_terminator) access.AddCondition(static_cast<std::uint16_t>(0xC000u | m_terminator));
      return 0;
    }
    access.AddCondition(static_cast<std::uint16_t>(0xC000u | m_so));
    return 0;
  }

private:
  unsigned char m_so, m_terminator;
};

// Puts a new card of `type` into the reader record; the reader owns it.
inline InitCard* attach(SCReaderInfo& info, int type, unsigned char soRef, unsigned char terminator)
{
  auto* reader = new templatecard::QuietReader(info.GetName());
  info.SetReader(reader);
  reader->Init(0);
  reader->Connect(SC_RF_NO_CARD_OBJECT);
  InitCard* card = new InitCard();
  card->cardType = type;
  // Free identifiers: the first one from `start` that the current DF does
  // not hold.
  card->freeId = [card](unsigned short start) -> long {
    for (unsigned id = start; id < 0xFFFF; ++id) {
      p15test::FakeCard::Path p = card->cwd;
      p.push_back(static_cast<unsigned short>(id));
      if (card->fs.find(p) == card->fs.end()) return static_cast<long>(id);
    }
    return SC_E_FILE_NOT_FOUND;
  };
  card->AttachToReader(reader, true);
  if (soRef) {
    auto* mf = new MfHeader(soRef, terminator);
    static const unsigned char kName[] = {'K', 'A', 'R', 'V', 'E', 'N'};
    mf->SetAid(kName, sizeof kName);
    info.SetMfHeader(mf);
  }
  return card;
}

inline void setPin(InitCard* card, unsigned char reference, const std::string& value, bool initialised)
{
  p15test::FakeCard::Pin& p = card->pins[reference];
  p.value = value;
  p.initialised = initialised;
}

// The card in a reader record of its own, with its PKCS#15 view.
struct Record {
  SCReaderInfo info{"Init Reader"};
  InitCard* card = nullptr;

  explicit Record(int type, unsigned char soRef = 0, unsigned char terminator = 0)
  {
    card = attach(info, type, soRef, terminator);
    info.SetPkcs15Card(new SCPkcs15Card(card));
  }
  SCPkcs15Card& p15() { return *info.GetPkcs15Card(); }
  std::string errors() const
  {
    const char* t = info.GetErrorDescription(-1);
    return t ? t : "";
  }
  // A PIN already set on the card (or a reference not yet initialised).
  void pin(unsigned char reference, const std::string& value, bool initialised = true)
  {
    setPin(card, reference, value, initialised);
  }
};

}  // namespace initcard

#endif
