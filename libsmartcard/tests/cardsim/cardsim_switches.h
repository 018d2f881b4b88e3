// The switches of cardsim that act between the reader and any simulated
// card, and the one line loop that serves every card of cardsim with them:
// logs of the commands, a connection that ends or a card that resets at the
// n-th command, signing commands refused by their data length, and signing
// answers with one bit flipped.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_SWITCHES_H
#define LIBSMARTCARD_TESTS_CARDSIM_SWITCHES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cardsim {

struct Switches {
  std::string apduLog;   // apdulog=FILE: the INS byte of every command, one a line
  std::string cmdLog;    // cmdlog=FILE: CLA INS P1 P2 and the data length of every command
  unsigned long endAt = 0;    // endat=N: the N-th command gets no answer, the program ends
  unsigned long resetAt = 0;  // resetat=N: the card resets itself before the N-th command
  // reinsert=MS: with endat, the card is not gone for good: the handler is
  // told to drop the connection ("GONE MS") and to come back after MS
  // milliseconds with the same card, its files and keys kept.
  unsigned long reinsertMs = 0;
  // refuse=L[,L...]: signing commands whose data has one of these lengths are
  // answered with refuseSw (refusesw=XXXX, default 6700) without reaching the card.
  std::vector<std::size_t> refuseLengths;
  std::uint16_t refuseSw = 0x6700;
  // corrupt=N[,N...]: the N-th successful signing answer (counted from 1) has
  // the lowest bit of its last data byte flipped.
  std::vector<unsigned long> corruptAnswers;

  bool Any() const
  {
    return !apduLog.empty() || !cmdLog.empty() || endAt != 0 || resetAt != 0 || reinsertMs != 0 || !refuseLengths.empty() ||
           !corruptAnswers.empty();
  }
};

// Reads one command-line argument into `s`. False when `arg` names no switch;
// true when it does, with `*error` set (non-empty) when its value is bad.
bool ParseSwitch(const std::string& arg, Switches* s, std::string* error);

// The switches of this process, set once by main before a card is served.
Switches& ProcessSwitches();

// A signing command: PERFORM SECURITY OPERATION COMPUTE DIGITAL SIGNATURE
// (INS 2A, P1 9E, P2 9A) or INTERNAL AUTHENTICATE (INS 88), plain or with
// the secure-messaging bits of the class byte cleared by the card.
bool IsSigningCommand(unsigned char ins, unsigned char p1, unsigned char p2);

// The command data of a short or extended command APDU; false when the APDU
// does not parse.
bool CommandData(const std::vector<unsigned char>& apdu, std::size_t* offset, std::size_t* length);

// What the switches do to one command and its answer; one per served card.
class CommandFilter {
public:
  explicit CommandFilter(const Switches& s);
  ~CommandFilter();
  CommandFilter(const CommandFilter&) = delete;
  CommandFilter& operator=(const CommandFilter&) = delete;

  enum class Step { Process, Answered, End };
  // Before the card sees `apdu`: End when the connection ends with it,
  // Answered when `*answer` is the filter's own answer, else Process
  // (`*reset` true when the card resets first).
  Step Before(const std::vector<unsigned char>& apdu, std::vector<unsigned char>* answer, bool* reset);
  // The card's answer to `apdu`, changed where a switch asks for it.
  void After(const std::vector<unsigned char>& apdu, std::vector<unsigned char>* answer);

  // For a card that unwraps secure messaging itself: the same decisions on
  // the plain command (header and data length) and on the plain answer data.
  bool RefusesPlain(unsigned char ins, unsigned char p1, unsigned char p2, std::size_t dataLength) const;
  void AfterPlainSigning(std::vector<unsigned char>* data, std::uint16_t sw);

private:
  bool CorruptNext();

  const Switches& m_s;
  std::FILE* m_apduLog = nullptr;
  std::FILE* m_cmdLog = nullptr;
  unsigned long m_commands = 0;
  unsigned long m_signatures = 0;
  bool m_signingPending = false;  // a signing command answered 61xx: GET RESPONSE carries the signature
};

// The filter of the card being served (null outside ServeLines), for cards
// that apply it to the plain form of protected commands.
CommandFilter* ActiveFilter();

// A card on cardsim's line protocol.
struct LineCard {
  std::function<std::vector<unsigned char>()> atr;
  std::function<void()> reset;  // empty: the card keeps its state over resets
  std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)> process;
  std::size_t maxLine = 2 * 300 + 16;  // a longer line is skipped and answered ERR
};

// Serves one card with the process's switches until QUIT, end of input or
// the end the switches ask for:
//   ATR -> the ATR; RESET -> the ATR after a warm reset; POWERON, POWEROFF -> OK;
//   APDU <hex> -> the response with SW1 SW2; anything else -> ERR.
// With endat and reinsert the ended command is answered "GONE MS" instead
// and the card goes on serving (it is powered up afresh when it returns).
int ServeLines(const LineCard& card);

}  // namespace cardsim

#endif
