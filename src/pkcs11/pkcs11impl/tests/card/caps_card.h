// A blank card of a known type in a reader record of the card manager: its
// capability words are the test's, every file command finds nothing (no
// PKCS#15 application), and the PIN status queries answer what the test sets.
#ifndef PKCS11IMPL_TESTS_CAPS_CARD_H
#define PKCS11IMPL_TESTS_CAPS_CARD_H

#include <cstring>
#include <map>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"

namespace capscard {

// A reader whose card answers every command with "file not found": a card
// without a PKCS#15 application.
class BlankReader : public SCReader {
public:
  explicit BlankReader(const char* name) : SCReader(name) {}

private:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long*) override { return SC_OK; }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int*) override { return SC_OK; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char* out, unsigned int* outLen) override
  {
    if (!out || !outLen || *outLen < 2) return SC_E_TRANSMISSION_FAILED;
    out[0] = 0x6A;
    out[1] = 0x82;
    *outLen = 2;
    return SC_OK;
  }
};

// A card whose capability words the test chooses.
class CapsCard : public SCCard {
public:
  CapsCard(SCReader* reader, std::uint32_t general, std::uint32_t rsa, std::uint32_t ec, std::uint32_t ecMin,
           std::uint32_t ecMax)
      : SCCard(reader, true)
  {
    std::memset(&m_info, 0, sizeof m_info);
    put(8, general);
    put(12, rsa);
    put(16, 1024);
    put(20, 4096);
    put(44, ec);
    put(48, ecMin);
    put(52, ecMax);
    m_info.capabilities[0] = 4;
    m_info.capabilities[1] = 8;
    // A blank card of this type is known as blank.
    m_info.cardType = static_cast<SCCardType_t>(3);
  }
  long GetCardInfo(SCCardInfo_t* info) const override
  {
    *info = m_info;
    return 0;
  }
  long GenerateRandomData(unsigned char* buffer, unsigned int length) override
  {
    ++randomCalls;
    if (randomAnswer) return randomAnswer;
    std::memset(buffer, 0x3C, length);
    return 0;
  }
  long ChangeDirToRoot(SCFileHeader**) override { return 0; }
  // A status query (no PIN) answers pinStatus[reference]; a PIN value is
  // counted and refused.
  long VerifyPin(unsigned char reference, const char* pin, int) override
  {
    if (pin) {
      ++pinsSent;
      return SC_E_VERIFY_FAILED;
    }
    ++statusQueries;
    auto it = pinStatus.find(reference);
    return it == pinStatus.end() ? SC_E_NO_REFERENCED_DATA : it->second;
  }
  int randomCalls = 0;
  long randomAnswer = 0;
  int pinsSent = 0;
  int statusQueries = 0;
  std::map<unsigned char, long> pinStatus;

private:
  void put(int at, std::uint32_t v)
  {
    for (int i = 0; i < 4; ++i) m_info.capabilities[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  SCCardInfo_t m_info;
};

class Fixture : public slotsim::Fixture {
protected:
  // A reader record in the card manager holding a card with these words.
  CapsCard* insert(std::uint32_t general, std::uint32_t rsa, std::uint32_t ec, std::uint32_t ecMin,
                   std::uint32_t ecMax)
  {
    SCReaderInfo* info = SCardManager::GetInstance().GetReaders().AddCardInfo("Caps Reader");
    EXPECT_NE(info, nullptr);
    auto* reader = new BlankReader("Caps Reader");
    info->SetReader(reader);
    reader->Init(0);
    reader->Connect(SC_RF_NO_CARD_OBJECT);
    auto* card = new CapsCard(reader, general, rsa, ec, ecMin, ecMax);
    card->AttachToReader(reader, true);
    return card;
  }
};

}  // namespace capscard

#endif
