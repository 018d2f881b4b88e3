// Any answers to the card-manager commands of the GlobalPlatform driver: GET
// STATUS in both formats with paging, recognition data, the CPLC serial number
// and PUT KEY check values. Every command must end without touching memory it
// does not own.
#include <cstddef>
#include <cstdint>

#include "answer_reader.h"
#include "sc_card_globalplatform.h"

namespace {

void run(SCCard_GlobalPlatform& c, unsigned int which)
{
  unsigned char buf[300];
  static const unsigned char aid[7] = {0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};
  static const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  SCFileHeader_GlobalPlatformList list;
  unsigned int count = 0;
  switch (which % 10) {
  case 0: c.GPGetStatus(SCCard_GlobalPlatform::GS_APPLICATIONS, nullptr, 0, list, nullptr, true); break;
  case 1: c.GPGetStatus(SCCard_GlobalPlatform::GS_LOAD_FILES_AND_MODULES, aid, 7, list, nullptr, false); break;
  case 2: c.GPGetStatus(0x80, 0x00, nullptr, 0, &list, nullptr, nullptr); break;
  case 3: c.GPCheckIfCompatible(); break;
  case 4: c.GetCardSerialNumber(buf, sizeof buf); break;
  case 5: c.ReadCardIdData(buf, sizeof buf); break;
  case 6: c.GPPut3DesKey(0, 1, 0x20, key, 0x08); break;
  case 7: c.GPPutSecureChannelKeys(0, 0x20, 0x80, key, key, key, 0x08); break;
  case 8: c.GPGetData(0x9F7F, buf, 10); break;
  default:
    c.GetCardVersion();
    c.GetChipVersion();
    break;
  }
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    SCFileHeader_GlobalPlatform* e = SCFileHeader_GlobalPlatformList::GetNext(p);
    unsigned short n = 0;
    e->GetAid(&n);
    e->GetGPPrivileges(true);
    e->GetGPExeModuleAid(&n, 1);
    ++count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  AnswerReader reader(data + 1, size - 1);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  {
    SCCard_GlobalPlatform card;
    card.AttachToReader(&reader, false);
    run(card, data[0]);
    card.DetachFromReader();
  }
  reader.Disconnect(0);
  return 0;
}
