// cardsim's AuthentIC applet card.
#include "cardsim_cosmopolic.h"

#include <functional>

#include "../cosmopolic_cardside.h"
#include "cardsim_card.h"
#include "cardsim_setcos441.h"
#include "cardsim_switches.h"

namespace cardsim {

namespace {

const Bytes kAtr = {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x00, 0x00, 0x01, 0x90, 0x00};

}  // namespace

int RunCosmopolic()
{
  cosmopolicsim::Card card;
  card.files[0x4B01].type = 111;
  card.files[0x4B11].type = 112;
  card.appletSelected = true;
  card.handle({0x00, 0x46, 0x00, 0x00, 0x04, 0x4B, 0x11, 0x4B, 0x01});
  card.handle({0x00, 0x24, 0x01, 0x01, 0x0A, 0x03, 0x08, '1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF});
  card.appletSelected = false;
  return RunLineProtocol(kAtr, [&card](const Bytes& apdu) { return card.handle(apdu); });
}

int RunCosmopolicBlank()
{
  cosmopolicsim::Card card;
  card.tree = true;
  card.files.erase(0x5015);
  // The applet is the card's default application: selected after every reset.
  card.appletSelected = true;
  LineCard line;
  line.atr = [] { return kAtr; };
  line.reset = [&card] {
    card.appletSelected = true;
    card.current = 0x3F00;
  };
  line.process = [&card](const Bytes& apdu) { return card.handle(apdu); };
  return ServeLines(line);
}

}  // namespace cardsim
