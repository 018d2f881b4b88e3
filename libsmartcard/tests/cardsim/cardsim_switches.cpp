// cardsim's switches and its shared line loop.
#include "cardsim_switches.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "cardsim_card.h"

namespace cardsim {

namespace {

// Parses the command-line switches into one shared Switches object and runs the line loop that
// applies them to a card. ServeLines builds a CommandFilter on its stack, publishes it through
// g_active while the loop runs, and passes an APDU through Before, the card and After in that
// order. Before counts commands and may end or answer them; After and AfterPlainSigning share one
// count of signatures. The switches have to be set before ServeLines starts, because the filter
// opens its logs when it is built.
CommandFilter* g_active = nullptr;

bool readCount(const std::string& digits, unsigned long* n)
{
  // Nine digits at most, so the largest value, 999999999, fits a 32-bit unsigned long and strtoul
  // cannot overflow.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *n = std::strtoul(digits.c_str(), nullptr, 10);
  // Zero is refused because 0 is how Switches says that a count is off.
  return *n != 0;
}

// A comma-separated list of counts, each at least 1.
bool readCounts(const std::string& list, std::vector<unsigned long>* out)
{
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = list.find(',', pos);
    unsigned long n = 0;
    // An empty item fails in readCount, so "3,,5" and "3," are both bad lists; the counts before
    // the bad item are already in *out by then.
    if (!readCount(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), &n))
      return false;
    out->push_back(n);
    if (comma == std::string::npos)
      return true;
    pos = comma + 1;
  }
}

}  // namespace

bool ParseSwitch(const std::string& arg, Switches* s, std::string* error)
{
  error->clear();
  const std::size_t eq = arg.find('=');
  // Without '=' the argument is no switch, and false leaves it to the caller; a known name returns
  // true even when its value is bad, so the caller has to look at *error as well.
  if (eq == std::string::npos)
    return false;
  const std::string name = arg.substr(0, eq), value = arg.substr(eq + 1);
  if (name == "apdulog" || name == "cmdlog") {
    if (value.empty())
      *error = "cardsim: no file in " + arg;
    (name == "apdulog" ? s->apduLog : s->cmdLog) = value;
    return true;
  }
  if (name == "endat" || name == "resetat" || name == "reinsert") {
    unsigned long* n = name == "endat" ? &s->endAt : name == "resetat" ? &s->resetAt : &s->reinsertMs;
    if (!readCount(value, n))
      *error = "cardsim: bad count in " + arg;
    return true;
  }
  if (name == "refuse") {
    std::vector<unsigned long> lengths;
    // A signing command carries at most an extended APDU's data.
    if (!readCounts(value, &lengths) ||
        std::any_of(lengths.begin(), lengths.end(), [](unsigned long n) { return n > 65535; }))
      *error = "cardsim: bad length in " + arg;
    // The list replaces that of an earlier refuse switch; the two do not add up.
    s->refuseLengths.assign(lengths.begin(), lengths.end());
    return true;
  }
  if (name == "refusesw") {
    Bytes sw;
    // 90xx and 61xx are refused because After reads them as a successful signature and as a
    // signature waiting for GET RESPONSE.
    if (value.size() != 4 || !fromHex(value, &sw) || sw.size() != 2 || sw[0] == 0x90 || sw[0] == 0x61)
      *error = "cardsim: bad status word in " + arg;
    else
      s->refuseSw = static_cast<std::uint16_t>(sw[0] << 8 | sw[1]);
    return true;
  }
  if (name == "corrupt") {
    s->corruptAnswers.clear();
    if (!readCounts(value, &s->corruptAnswers))
      *error = "cardsim: bad count in " + arg;
    return true;
  }
  return false;
}

Switches& ProcessSwitches()
{
  static Switches s;
  return s;
}

bool IsSigningCommand(unsigned char ins, unsigned char p1, unsigned char p2)
{
  return (ins == 0x2A && p1 == 0x9E && p2 == 0x9A) || ins == 0x88;
}

bool CommandData(const Bytes& apdu, std::size_t* offset, std::size_t* length)
{
  *offset = 0;
  *length = 0;
  if (apdu.size() < 4)
    return false;
  if (apdu.size() <= 5)  // case 1 or 2: no data
    return true;
  // A nonzero fifth byte is a one-byte Lc, with an optional Le after the data: 35 data bytes make
  // an APDU of 40 bytes, or 41 with Le.
  if (apdu[4] != 0) {  // short, case 3 or 4
    const std::size_t nc = apdu[4];
    if (apdu.size() != 5 + nc && apdu.size() != 6 + nc)
      return false;
    *offset = 5;
    *length = nc;
    return true;
  }
  if (apdu.size() == 7)  // extended case 2
    return true;
  // Extended form: 00, a two-byte Lc, the data and an optional two-byte Le. Lc 01 00 is 256 data
  // bytes, so the APDU has 263 or 265 bytes.
  const std::size_t nc = static_cast<std::size_t>(apdu[5] << 8 | apdu[6]);
  if (nc == 0 || (apdu.size() != 7 + nc && apdu.size() != 9 + nc))
    return false;
  *offset = 7;
  *length = nc;
  return true;
}

CommandFilter::CommandFilter(const Switches& s) : m_s(s)
{
  // Append mode keeps what earlier runs logged. When the file cannot be opened the pointer stays
  // null and the log is skipped.
  if (!s.apduLog.empty())
    m_apduLog = std::fopen(s.apduLog.c_str(), "a");
  if (!s.cmdLog.empty())
    m_cmdLog = std::fopen(s.cmdLog.c_str(), "a");
}

CommandFilter::~CommandFilter()
{
  if (m_apduLog != nullptr)
    std::fclose(m_apduLog);
  if (m_cmdLog != nullptr)
    std::fclose(m_cmdLog);
}

bool CommandFilter::RefusesPlain(unsigned char ins, unsigned char p1, unsigned char p2, std::size_t dataLength) const
{
  return IsSigningCommand(ins, p1, p2) &&
         std::find(m_s.refuseLengths.begin(), m_s.refuseLengths.end(), dataLength) != m_s.refuseLengths.end();
}

bool CommandFilter::CorruptNext()
{
  // Counts before comparing, so the first signature is number 1. Call it once per successful
  // signature, or the numbers given to corrupt shift.
  ++m_signatures;
  return std::find(m_s.corruptAnswers.begin(), m_s.corruptAnswers.end(), m_signatures) != m_s.corruptAnswers.end();
}

void CommandFilter::AfterPlainSigning(Bytes* data, std::uint16_t sw)
{
  // A failed or empty answer is not counted. After skips commands with secure-messaging bits, so a
  // signature handled here is not counted there again.
  if (sw != 0x9000 || data->empty())
    return;
  if (CorruptNext())
    data->back() ^= 0x01;
}

CommandFilter::Step CommandFilter::Before(const Bytes& apdu, Bytes* answer, bool* reset)
{
  *reset = false;
  ++m_commands;
  // The counter is already 1 at the first command, so an endAt of 0 never matches. It runs on past
  // endAt, which lets a reinserted card serve the commands that follow.
  if (m_commands == m_s.endAt)
    return Step::End;
  *reset = m_commands == m_s.resetAt;
  std::size_t offset = 0, length = 0;
  const bool parsed = CommandData(apdu, &offset, &length);
  if (m_cmdLog != nullptr && apdu.size() >= 4) {
    // Written before the card answers, so refused commands are logged too, while the command that
    // ends the connection is not. The length is 0 when the APDU does not parse.
    std::fprintf(m_cmdLog, "%02X %02X %02X %02X %zu\n", apdu[0], apdu[1], apdu[2], apdu[3], length);
    std::fflush(m_cmdLog);
  }
  // Secure messaging hides the data: such a card applies RefusesPlain itself.
  if (parsed && (apdu[0] & 0x0C) == 0 && RefusesPlain(apdu[1], apdu[2], apdu[3], length)) {
    *answer = {static_cast<unsigned char>(m_s.refuseSw >> 8), static_cast<unsigned char>(m_s.refuseSw)};
    return Step::Answered;
  }
  return Step::Process;
}

void CommandFilter::After(const Bytes& apdu, Bytes* answer)
{
  if (m_apduLog != nullptr && apdu.size() >= 2) {
    std::fprintf(m_apduLog, "%02X\n", apdu[1]);
    std::fflush(m_apduLog);
  }
  if (apdu.size() < 4 || answer->size() < 2)
    return;
  const unsigned char sw1 = (*answer)[answer->size() - 2];
  const bool plain = (apdu[0] & 0x0C) == 0;
  const bool signing = plain && IsSigningCommand(apdu[1], apdu[2], apdu[3]);
  // A signature may arrive in pieces: the signing command answers 61xx and GET RESPONSE fetches
  // the rest, so GET RESPONSE counts as signing while one is pending.
  const bool response = plain && apdu[1] == 0xC0 && m_signingPending;
  if (!signing && !response) {
    // Another command in between gives up the pending signature; a later GET RESPONSE then belongs
    // to that command and must not be altered.
    if (apdu[1] != 0xC0)
      m_signingPending = false;
    return;
  }
  m_signingPending = sw1 == 0x61;
  // The last data byte sits just before SW1 SW2, hence size - 3. CorruptNext comes last in the
  // condition so that 61xx pieces, errors and answers without data do not advance the count.
  if (sw1 == 0x90 && (*answer)[answer->size() - 1] == 0x00 && answer->size() > 2 && CorruptNext())
    (*answer)[answer->size() - 3] ^= 0x01;
}

CommandFilter* ActiveFilter() { return g_active; }

int ServeLines(const LineCard& card)
{
  CommandFilter filter(ProcessSwitches());
  g_active = &filter;
  while (true) {
    std::string line;
    bool tooLong = false;
    int c = 0;
    // Characters beyond maxLine are dropped but still read up to the newline, so the next line
    // starts in the right place.
    while ((c = std::cin.get()) != EOF && c != '\n') {
      if (line.size() < card.maxLine)
        line += static_cast<char>(c);
      else
        tooLong = true;
    }
    // A last line without a newline is still served; the loop ends on the next round.
    if (c == EOF && line.empty())
      break;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string out = "ERR";
    if (tooLong) {
      out = "ERR";
    } else if (line == "ATR") {
      out = toHex(card.atr());
    } else if (line == "RESET") {
      if (card.reset)
        card.reset();
      out = toHex(card.atr());
    } else if (line == "POWERON" || line == "POWEROFF") {
      if (card.reset)
        card.reset();
      out = "OK";
    } else if (line.compare(0, 5, "APDU ") == 0) {
      Bytes apdu;
      if (fromHex(line.substr(5), &apdu)) {
        Bytes answer;
        bool reset = false;
        const CommandFilter::Step step = filter.Before(apdu, &answer, &reset);
        if (step == CommandFilter::Step::End) {
          if (ProcessSwitches().reinsertMs == 0)
            break;  // no answer: the connection ends with this command
          // The handler drops the connection and brings the same card back.
          std::cout << "GONE " << ProcessSwitches().reinsertMs << '\n' << std::flush;
          continue;
        }
        // The reset comes after Before and ahead of process, so the N-th command meets a card that
        // has already lost its state.
        if (reset && card.reset)
          card.reset();
        if (step == CommandFilter::Step::Process)
          answer = card.process(apdu);
        filter.After(apdu, &answer);
        out = toHex(answer);
      }
    } else if (line == "QUIT") {
      break;
    }
    std::cout << out << '\n' << std::flush;
  }
  // The filter dies with this function, so the pointer is cleared before it can dangle.
  g_active = nullptr;
  return 0;
}

}  // namespace cardsim
