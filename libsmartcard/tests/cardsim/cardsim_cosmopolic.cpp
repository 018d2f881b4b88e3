// cardsim's AuthentIC applet card.
#include "cardsim_cosmopolic.h"

#include <functional>

#include "../cosmopolic_cardside.h"
#include "cardsim_card.h"
#include "cardsim_setcos441.h"

namespace cardsim {

int RunCosmopolic()
{
  cosmopolicsim::Card card;
  card.files[0x4B01].type = 111;
  card.files[0x4B11].type = 112;
  card.appletSelected = true;
  card.handle({0x00, 0x46, 0x00, 0x00, 0x04, 0x4B, 0x11, 0x4B, 0x01});
  card.handle({0x00, 0x24, 0x01, 0x01, 0x0A, 0x03, 0x08, '1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF});
  card.appletSelected = false;
  const Bytes atr = {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x00, 0x00, 0x01, 0x90, 0x00};
  return RunLineProtocol(atr, [&card](const Bytes& apdu) { return card.handle(apdu); });
}

}  // namespace cardsim
