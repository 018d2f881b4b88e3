// A reader back end for the slot and token tests: readers the tests plug and
// pull, with cards that answer no command (the card layer sees no card it
// knows), registered as an external reader subsystem of the card manager.
#ifndef PKCS11IMPL_TESTS_SLOTMGR_SIM_H
#define PKCS11IMPL_TESTS_SLOTMGR_SIM_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/simreaders.h"

namespace slotsim {

struct Slot {
  bool plugged = true;
  bool present = false;
  bool changed = false;
  bool mute = false;
};

inline std::map<std::string, Slot>& world()
{
  static std::map<std::string, Slot> w;
  return w;
}
inline std::vector<std::string>& order()
{
  static std::vector<std::string> o;
  return o;
}

class Reader : public SCReader {
public:
  explicit Reader(const char* name) : SCReader(name), m_key(name) {}

private:
  Slot& s() { return world()[m_key]; }
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool remember) override
  {
    Slot& x = s();
    const long st = (x.present ? SC_RS_PRESENT : 0) | (x.mute ? SC_RS_MUTE : 0) | (x.changed ? SC_RS_CHANGED : 0);
    if (remember) x.changed = false;
    return st;
  }
  long _Connect(unsigned long*) override { return s().present ? SC_OK : SC_E_NO_SMARTCARD; }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _Reconnect(unsigned long*) override { return s().present ? SC_OK : SC_E_NO_SMARTCARD; }
  long _CardState(unsigned char*, unsigned int*) override { return s().present ? SC_OK : SC_E_CARD_REMOVED; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char*, unsigned int*) override
  {
    return SC_E_TRANSMISSION_FAILED;
  }
  std::string m_key;
};

inline long list(char* buffer, unsigned int* size, unsigned int)
{
  std::string all;
  for (const std::string& n : order())
    if (world()[n].plugged) all += n + '\0';
  all += '\0';
  if (*size < all.size()) {
    *size = static_cast<unsigned int>(all.size());
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, all.data(), all.size());
  *size = static_cast<unsigned int>(all.size());
  return SC_OK;
}

inline SCReader* create(const char* name) { return new Reader(name); }

// A card object the card layer does not know: not an SCCard.
struct ForeignCard : SCReaderCardLink {
  SCReader* reader = nullptr;
  SCReader* GetAttachedReader() const override { return reader; }
  long AttachToReader(SCReader* r, bool) override
  {
    reader = r;
    return SC_OK;
  }
  void DetachFromReader() override { reader = nullptr; }
};

inline long factory(SCReader*, SCReaderCardLink** card, bool, bool)
{
  *card = new ForeignCard();
  return SC_OK;
}

// Puts the card manager on the simulated back end, and back.
class Fixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    world().clear();
    order().clear();
    ASSERT_TRUE(readers.Attach("SlotSim", list, create, factory, SCardManager::CF_PROFILE_LIST_FLAG));
  }
  void TearDown() override { readers.Detach(); }
  static void plug(const std::string& name, bool card)
  {
    if (world().find(name) == world().end()) order().push_back(name);
    world()[name].plugged = true;
    world()[name].present = card;
    world()[name].changed = card;
  }
  simreaders::ManagerOnSimReaders readers;
};

}  // namespace slotsim

#endif
