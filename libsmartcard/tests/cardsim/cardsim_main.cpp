// cardsim: the test card simulators on standard input and output, one request
// a line, one answer a line (hexadecimal upper case):
//   ATR            -> the ATR
//   RESET          -> the ATR, after a warm reset
//   POWERON, POWEROFF -> OK
//   APDU <hex>     -> the response with SW1 SW2
//   QUIT or end of input ends the program; anything else answers ERR.
// Usage: cardsim [iso7816 [t0|scp02|gp|image=FILE [apdulog=FILE]]]; image=FILE loads a file-system image (Card::LoadImage); scp02 is the GlobalPlatform SCP02 card, gp a card manager
// with registry and PUT KEY over SCP02; with t0 the card offers T=0 alone and answers
// a case-4 command sent without Le with 61xx, keeping the data for GET RESPONSE.
// Switches of the generic card, after its option or in its place, in any order:
//   apdulog=FILE  appends the INS byte of every command to FILE
//   endat=N       the N-th command gets no answer and the program ends, as a
//                 card whose connection ends in the middle of a command
//   resetat=N     before the N-th command the card resets itself (selected
//                 file and security state lost) without telling the reader
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cardsim_card.h"
#include "cardsim_classic.h"
#include "cardsim_gp.h"
#include "cardsim_ias.h"
#include "cardsim_scp02.h"
#include "cardsim_cosmopolic.h"
#include "cardsim_setcos441.h"

int main(int argc, char** argv)
{
  if (argc > 1 && std::string(argv[1]) != "iso7816") {
    std::fprintf(stderr, "cardsim: unknown card %s\n", argv[1]);
    return 2;
  }
  if (argc > 2 && std::string(argv[2]) == "scp02")
    return cardsim::RunScp02();
  if (argc > 2 && std::string(argv[2]) == "gp")
    return cardsim::RunGp();
  if (argc > 2 && (std::string(argv[2]) == "setcos441" || std::string(argv[2]) == "cosmopolic"))
    return std::string(argv[2]) == "setcos441" ? cardsim::RunSetcos441() : cardsim::RunCosmopolic();
  if (argc > 2 && std::string(argv[2]).compare(0, 7, "classic") == 0)  // classic, or classic-empty before installation
    return cardsim::RunClassic(std::string(argv[2]) != "classic-empty");
  if (argc > 2 && std::string(argv[2]) == "ias")  // iso7816 ias [model 0..2]: the IAS-ECC card
    return cardsim::RunIas(argc > 3 ? std::atoi(argv[3]) : 0);
  cardsim::Card card;
  // apdulog=FILE appends the INS byte of every command to FILE (one
  // hexadecimal byte a line), so that tests can count what a reader sent.
  std::FILE* apduLog = nullptr;
  unsigned long endAt = 0, resetAt = 0;  // 0: never
  bool optionIsSwitch = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a(argv[i]);
    const bool isCount = a.compare(0, 6, "endat=") == 0 || a.compare(0, 8, "resetat=") == 0;
    if (a.compare(0, 8, "apdulog=") != 0 && !isCount) {
      if (i == 2)
        continue;  // the card's option, below
      std::fprintf(stderr, "cardsim: unknown switch %s\n", argv[i]);
      return 2;
    }
    if (i == 2)
      optionIsSwitch = true;
    if (!isCount) {
      if (apduLog == nullptr)
        apduLog = std::fopen(argv[i] + 8, "a");
      continue;
    }
    const std::string digits = a.substr(a.find('=') + 1);
    char* end = nullptr;
    const unsigned long n = std::strtoul(digits.c_str(), &end, 10);
    if (digits.empty() || digits[0] < '0' || digits[0] > '9' || *end != '\0' || n == 0) {
      std::fprintf(stderr, "cardsim: bad count in %s\n", argv[i]);
      return 2;
    }
    (a[0] == 'e' ? endAt : resetAt) = n;
  }
  if (optionIsSwitch) {
    // Switches alone: the default card.
  } else if (argc > 2 && std::string(argv[2]).compare(0, 6, "image=") == 0) {
    // The generic card over a file-system image.
    if (!card.LoadImage(std::string(argv[2]).substr(6))) {
      std::fprintf(stderr, "cardsim: cannot load %s\n", argv[2] + 6);
      return 2;
    }
  } else if (argc > 2 && std::string(argv[2]) == "t0") {
    card.SetAtr({0x3B, 0x02, 0x80, 0x31});  // no TD1: T=0 only
    card.SetT0(true);
  } else if (argc > 2) {
    std::fprintf(stderr, "cardsim: unknown option %s\n", argv[2]);
    return 2;
  }
  // An extended APDU is at most 65544 bytes; a longer line is not a request
  // and is skipped to its end without being kept.
  constexpr std::size_t kMaxLine = 2 * 65544 + 16;
  unsigned long commands = 0;
  while (true) {
    std::string line;
    bool tooLong = false;
    int c = 0;
    while ((c = std::cin.get()) != EOF && c != '\n') {
      if (line.size() < kMaxLine)
        line += static_cast<char>(c);
      else
        tooLong = true;
    }
    if (c == EOF && line.empty())
      break;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string out = "ERR";
    if (tooLong) {
      out = "ERR";
    } else if (line == "ATR") {
      out = cardsim::toHex(card.Atr());
    } else if (line == "RESET") {
      card.Reset();
      out = cardsim::toHex(card.Atr());
    } else if (line == "POWERON" || line == "POWEROFF") {
      card.Reset();
      out = "OK";
    } else if (line.compare(0, 5, "APDU ") == 0) {
      cardsim::Bytes apdu;
      if (cardsim::fromHex(line.substr(5), &apdu)) {
        ++commands;
        if (commands == endAt)
          break;  // no answer: the connection ends with this command
        if (commands == resetAt)
          card.Reset();
        out = cardsim::toHex(card.Process(apdu));
        if (apduLog != nullptr && apdu.size() >= 2) {
          std::fprintf(apduLog, "%02X\n", apdu[1]);
          std::fflush(apduLog);
        }
      }
    } else if (line == "QUIT") {
      break;
    }
    std::cout << out << '\n' << std::flush;
  }
  if (apduLog != nullptr)
    std::fclose(apduLog);
  return 0;
}
