// cardsim's SetCOS 4.4.1 card.
#include "cardsim_setcos441.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "../setcos441_cardside.h"
#include "cardsim_card.h"
#include "cardsim_switches.h"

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

// GET CHALLENGE as the card answers it: eight random bytes, the length the
// driver asks for; another length, or a command with data, is refused.
Bytes getChallenge(const Bytes& apdu)
{
  if (apdu[0] != 0x00)
    return {0x6E, 0x00};
  if (apdu.size() < 4 || apdu[2] != 0x00 || apdu[3] != 0x00)
    return {0x6B, 0x00};
  if (apdu.size() != 5 || apdu[4] != 0x08)
    return {0x67, 0x00};
  static std::random_device device;
  Bytes out;
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<unsigned char>(device()));
  out.push_back(0x90);
  out.push_back(0x00);
  return out;
}

// The card's answer: GET CHALLENGE here, every other command on the card
// side the driver tests share.
Bytes answer(setcos441sim::Card& card, const Bytes& apdu)
{
  return apdu.size() >= 2 && apdu[1] == 0x84 ? getChallenge(apdu) : card.handle(apdu);
}

}  // namespace

int RunLineProtocol(const Bytes& atr, const std::function<Bytes(const Bytes&)>& process)
{
  LineCard card;
  card.atr = [&atr] { return atr; };
  card.process = process;
  return ServeLines(card);
}

int RunSetcos441()
{
  setcos441sim::Card card;
  card.answersFreeMemory = true;
  card.current = 0x4B01;
  card.handle({0x00, 0x46, 0x00, 0x00, 0x06, 0x92, 0x00, 0x04, 0x00, 0x00, 0x00});
  Bytes record = {0x01, '1', '2', '3', '4', 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                  0x03, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
  Bytes put = {0x00, 0xDA, 0x01, 0x01, 0x18};
  put.insert(put.end(), record.begin(), record.end());
  card.handle(put);
  card.current = 0x3F00;
  return RunLineProtocol(setcosAtr(), [&card](const Bytes& apdu) { return answer(card, apdu); });
}

int RunSetcos441Blank()
{
  setcos441sim::Card card;
  card.MakeBlank();
  // CARDSIM_SETCOS441_MF_NAME: the card's master file exists with this DF
  // name (at most 16 bytes) and nothing under it, as the maker issues its
  // blank ("KARVEN") and master ("KARVEN MASTER") cards.
  if (const char* name = std::getenv("CARDSIM_SETCOS441_MF_NAME")) {
    const std::string n(name);
    if (n.empty() || n.size() > 16) {
      std::cerr << "cardsim: CARDSIM_SETCOS441_MF_NAME not used\n";
    } else {
      Bytes fcp = {0x82, 0x01, 0x38, 0x83, 0x02, 0x3F, 0x00, 0x84, static_cast<unsigned char>(n.size())};
      fcp.insert(fcp.end(), n.begin(), n.end());
      Bytes create = {0x00, 0xE0, 0x00, 0x00, static_cast<unsigned char>(fcp.size() + 2), 0x62,
                      static_cast<unsigned char>(fcp.size())};
      create.insert(create.end(), fcp.begin(), fcp.end());
      card.handle(create);
      card.created.clear();
    }
  }
  // The 4.4.1b ATR with TA1 = 94 (Fi 512, Di 8) and its check byte.
  const Bytes atr = {0x3B, 0x9F, 0x94, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x11, 0x44, 0x05,
                     0x01, 0x46, 0x49, 0x53, 0x45, 0x31, 0xC8, 0x00, 0x90, 0x00, 0x1E};
  LineCard line;
  line.atr = [atr] { return atr; };
  line.reset = [&card] { card.ResetState(); };
  line.process = [&card](const Bytes& apdu) { return answer(card, apdu); };
  return ServeLines(line);
}

}  // namespace cardsim
