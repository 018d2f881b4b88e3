// cardsim: the test card simulators on standard input and output, one request
// a line, one answer a line (hexadecimal upper case):
//   ATR            -> the ATR
//   RESET          -> the ATR, after a warm reset
//   POWERON, POWEROFF -> OK
//   APDU <hex>     -> the response with SW1 SW2
//   QUIT or end of input ends the program; anything else answers ERR.
// Usage: cardsim [iso7816 [CARD] [SWITCH...]]
// Cards (CARD, at most one; none is the generic card):
//   t0             the generic card offering T=0 alone; it answers a case-4
//                  command sent without Le with 61xx, keeping the data for
//                  GET RESPONSE
//   image=FILE     the generic card over a file-system image (Card::LoadImage)
//   scp02          the GlobalPlatform SCP02 card
//   gp             a card manager with registry and PUT KEY over SCP02
//   classic, classic-empty   the ClassIC applet card, installed or not yet
//   setcos441, cosmopolic    the SetCOS 4.4.1 and AuthentIC cards
//   setcos441-blank          the SetCOS 4.4.1 card before personalisation
//   cosmopolic-blank         the AuthentIC card without files and PINs
//   ias [MODEL [two]]  the IAS-ECC card: models 0..2 by their ATR, 3
//                  personalised with a PKCS#15 application (DF 5015), 4
//                  personalised but not activated, 5 empty, enforcing the
//                  access rules of its files; "two" after model 3 or 4 adds
//                  the second application "KARVEN 2" (DF 5016) and its user
//                  PIN 3
//   idprime VARIANT an IDPrime-like card for the card kind recognition:
//                  a, b, b2, mismatch, noversion, nolifecycle (cardsim_idprime.h)
// Switches, in any order, for every card but scp02 and gp (one shared loop
// applies them between the reader and the card):
//   apdulog=FILE   appends the INS byte of every command to FILE
//   cmdlog=FILE    appends "CLA INS P1 P2 Nc" of every command to FILE
//                  (hexadecimal header, decimal data length; no data)
//   endat=N        the N-th command gets no answer and the program ends, as a
//                  card whose connection ends in the middle of a command
//   reinsert=MS    with endat: the card is pulled at that command (no
//                  answer) and put back after MS milliseconds with its files
//                  and keys; only through the vpcd handler cardsim_vicc.py
//   resetat=N      before the N-th command the card resets itself (selected
//                  file and security state lost) without telling the reader;
//                  files and keys stay
//   refuse=L[,L..] a signing command (PSO COMPUTE DIGITAL SIGNATURE or
//                  INTERNAL AUTHENTICATE) whose data is L bytes long is
//                  answered with the refusal status word before it reaches the
//                  card: refuse=35 refuses a SHA-1 DigestInfo
//   refusesw=XXXX  that refusal, 6700 (wrong length) unless given, e.g. 6A80
//   corrupt=N[,N..] the N-th successful signing answer (counted from 1) gets
//                  the lowest bit of its last data byte flipped
// Commands under secure messaging (CLA bits 0C) hide their data: the ClassIC
// card applies refuse and corrupt to their plain form itself; on the other
// cards they pass unchanged.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cardsim_card.h"
#include "cardsim_classic.h"
#include "cardsim_gp.h"
#include "cardsim_ias.h"
#include "cardsim_idprime.h"
#include "cardsim_scp02.h"
#include "cardsim_cosmopolic.h"
#include "cardsim_setcos441.h"
#include "cardsim_switches.h"

int main(int argc, char** argv)
{
  if (argc > 1 && std::string(argv[1]) != "iso7816") {
    std::fprintf(stderr, "cardsim: unknown card %s\n", argv[1]);
    return 2;
  }
  // The switches, wherever they stand; the rest names the card.
  cardsim::Switches& switches = cardsim::ProcessSwitches();
  std::vector<std::string> rest;
  for (int i = 2; i < argc; ++i) {
    std::string error;
    if (!cardsim::ParseSwitch(argv[i], &switches, &error)) {
      rest.emplace_back(argv[i]);
      continue;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }
  const std::string option = rest.empty() ? std::string() : rest[0];
  // Only the IAS-ECC card (its model and profile) and the IDPrime card (its
  // variant) take further words.
  const std::size_t words = option == "ias" ? 3 : option == "idprime" ? 2 : 1;
  if (rest.size() > words) {
    std::fprintf(stderr, "cardsim: unknown switch %s\n", rest[words].c_str());
    return 2;
  }
  if (option == "scp02" || option == "gp") {
    if (switches.Any()) {
      std::fprintf(stderr, "cardsim: the %s card takes no switches\n", option.c_str());
      return 2;
    }
    return option == "scp02" ? cardsim::RunScp02() : cardsim::RunGp();
  }
  if (option == "setcos441" || option == "cosmopolic")
    return option == "setcos441" ? cardsim::RunSetcos441() : cardsim::RunCosmopolic();
  if (option == "setcos441-blank") return cardsim::RunSetcos441Blank();  // the blank SetCOS 4.4.1 card
  if (option == "cosmopolic-blank") return cardsim::RunCosmopolicBlank();  // the AuthentIC card, empty
  if (option.compare(0, 7, "classic") == 0)  // classic, or classic-empty before installation
    return cardsim::RunClassic(option != "classic-empty");
  if (option == "ias") {  // iso7816 ias [model [two]]: the IAS-ECC card
    const int model = rest.size() > 1 ? std::atoi(rest[1].c_str()) : 0;
    const bool two = rest.size() > 2;
    if (two && (rest[2] != "two" || (model != cardsim::IasCard::kModelPersonalised &&
                                     model != cardsim::IasCard::kModelNotActivated))) {
      std::fprintf(stderr, "cardsim: unknown IAS-ECC profile %s for model %d\n", rest[2].c_str(), model);
      return 2;
    }
    return cardsim::RunIas(model, two);
  }
  if (option == "idprime")  // iso7816 idprime VARIANT
    return cardsim::RunIdPrime(rest.size() > 1 ? rest[1] : std::string());
  cardsim::Card card;
  if (option.empty()) {
    // The default card.
  } else if (option.compare(0, 6, "image=") == 0) {
    // The generic card over a file-system image.
    if (!card.LoadImage(option.substr(6))) {
      std::fprintf(stderr, "cardsim: cannot load %s\n", option.c_str() + 6);
      return 2;
    }
  } else if (option == "t0") {
    card.SetAtr({0x3B, 0x02, 0x80, 0x31});  // no TD1: T=0 only
    card.SetT0(true);
  } else {
    std::fprintf(stderr, "cardsim: unknown option %s\n", option.c_str());
    return 2;
  }
  cardsim::LineCard line;
  line.atr = [&card] { return card.Atr(); };
  line.reset = [&card] { card.Reset(); };
  line.process = [&card](const cardsim::Bytes& apdu) { return card.Process(apdu); };
  // An extended APDU is at most 65544 bytes.
  line.maxLine = 2 * 65544 + 16;
  return cardsim::ServeLines(line);
}
