// cardsim's SetCOS 4.4.1 card.
#include "cardsim_setcos441.h"

#include <functional>
#include <iostream>
#include <string>

#include "../setcos441_cardside.h"
#include "cardsim_card.h"

namespace cardsim {

namespace {

// T=0 with the global interface bytes of the card; TA1 and TCK stand where the
// recognition mask leaves them free, so that the ATR reads as valid.
Bytes setcosAtr()
{
  Bytes atr = {0x3B, 0x9F, 0x11, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x10, 0x44, 0x05,
               0x01, 0x46, 0x49, 0x53, 0x45, 0x31, 0xC8, 0x00, 0x90, 0x00, 0x00};
  unsigned char tck = 0;
  for (size_t i = 1; i + 1 < atr.size(); ++i)
    tck ^= atr[i];
  atr.back() = tck;
  return atr;
}

}  // namespace

int RunLineProtocol(const Bytes& atr, const std::function<Bytes(const Bytes&)>& process)
{
  constexpr std::size_t kMaxLine = 2 * 300 + 16;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string out = "ERR";
    if (line.size() > kMaxLine) {
      out = "ERR";
    } else if (line == "ATR" || line == "RESET") {
      out = toHex(atr);
    } else if (line == "POWERON" || line == "POWEROFF") {
      out = "OK";
    } else if (line.compare(0, 5, "APDU ") == 0) {
      Bytes apdu;
      if (fromHex(line.substr(5), &apdu))
        out = toHex(process(apdu));
    } else if (line == "QUIT") {
      break;
    }
    std::cout << out << std::endl;
  }
  return 0;
}

int RunSetcos441()
{
  setcos441sim::Card card;
  card.current = 0x4B01;
  card.handle({0x00, 0x46, 0x00, 0x00, 0x06, 0x92, 0x00, 0x04, 0x00, 0x00, 0x00});
  Bytes record = {0x01, '1', '2', '3', '4', 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                  0x03, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
  Bytes put = {0x00, 0xDA, 0x01, 0x01, 0x18};
  put.insert(put.end(), record.begin(), record.end());
  card.handle(put);
  card.current = 0x3F00;
  return RunLineProtocol(setcosAtr(), [&card](const Bytes& apdu) { return card.handle(apdu); });
}

}  // namespace cardsim
