// The card object: binding to its reader, the reader's hooks, the exchange of
// one command APDU and the APDU log.
#include "sc_card.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ZirizException.h"
#include "bertlv.h"
#include "logapi.h"
#include "sc_atr.h"

namespace {

std::uint16_t g_defaultLogFlags = 0;

// Data stops at 4092 characters; the buffer keeps room for the "..." and the
// status word behind it.
constexpr int kLineMax = 4112;
constexpr int kLineStop = 4092;
const char kModule[] = "SC";

const char* nameOrUnknown(const char* name) { return name != nullptr && *name != '\0' ? name : "<unknown reader>"; }

// A text line that refuses to grow past its fixed size.
class Line {
public:
  Line() { m_text[0] = '\0'; }
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
  {
    if (m_used >= kLineMax - 1)
      return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(m_text + m_used, static_cast<size_t>(kLineMax - m_used), format, args);
    va_end(args);
    if (n > 0)
      m_used = m_used + n < kLineMax - 1 ? m_used + n : kLineMax - 1;
  }
  int used() const { return m_used; }
  const char* text() const { return m_text; }

private:
  char m_text[kLineMax];
  int m_used = 0;
};

std::string upperHex(const unsigned char* p, unsigned int n)
{
  std::string s;
  s.reserve(n * 3);
  char cell[4];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", p[i]);
    s += cell;
  }
  return s;
}

}  // namespace

// ---- construction and binding ------------------------------------------------------

SCCard::SCCard() : logFlags(GetDefaultLogFlags()) {}

SCCard::SCCard(SCReader* r, bool readerOwnsCard) : reader(r)
{
  // The ownership bit describes the card the reader holds: while it still holds
  // another one, the bit stays that card's until this one is attached.
  if (r != nullptr && r->GetCard() == nullptr)
    r->SetCardNotOwned(!readerOwnsCard);
}

SCCard::~SCCard()
{
  DetachFromReader();
  SCFileHeader::Destroy(mfHeader);
  mfHeader = nullptr;
  delete smContext;
  smContext = nullptr;
}

std::uint16_t SCCard::GetDefaultLogFlags() { return g_defaultLogFlags; }

void SCCard::SetDefaultLogFlags(std::uint16_t flags) { g_defaultLogFlags = flags; }

long SCCard::AttachToReader(SCReader* newReader, bool readerOwnsCard)
{
  if (newReader == nullptr)
    throw ZirizException(std::string("Assertion reader failed in " __FILE__), __LINE__);
  // A card the reader held before is let go first, as the reader itself would.
  SCReaderCardLink* old = newReader->GetCard();
  if (old != nullptr && old != this) {
    bool owned = (newReader->GetFlags() & SC_RF_CARD_NOT_OWNED) == 0;
    newReader->SetCard(nullptr);
    old->DetachFromReader();
    if (owned)
      delete old;
  }
  if (reader != nullptr && reader != newReader && reader->GetCard() == this)
    reader->SetCard(nullptr);
  newReader->SetCard(this);
  reader = newReader;
  reader->SetAutoGetResponse(true);
  reader->SetCardNotOwned(!readerOwnsCard);
  lastSW = 0;
  return SC_OK;
}

void SCCard::DetachFromReader()
{
  lastSW = 0;
  if (reader != nullptr && reader->GetCard() == this)
    reader->SetCard(nullptr);
  reader = nullptr;
}

long SCCard::IsCardPresent() { return reader != nullptr ? reader->CheckCardState() : SC_E_CARD_NOT_CONNECTED; }

long SCCard::ResetCard() { return reader != nullptr ? reader->Reconnect(SC_RF_RESET_CARD) : SC_E_CARD_NOT_CONNECTED; }

bool SCCard::CheckCardWasUnlockedAndClearMark()
{
  if (reader != nullptr && (reader->GetFlags() & 0x230) == SC_RF_EXCLUSIVE)
    return false;
  bool mark = unlockedMark;
  unlockedMark = false;
  return mark;
}

bool SCCard::IsSmActive() const
{
  return smContext != nullptr && smContext->IsInitiated() && smContext->IsActive() &&
         smContext->GetSecurityLevel() != 0;
}

// ---- reader hooks ----------------------------------------------------------------------

namespace {
std::string atrText(SCReader* reader)
{
  unsigned char atr[40];
  unsigned int n = sizeof atr;
  if (reader == nullptr || reader->GetCardResetData(atr, &n) < 0 || n > sizeof atr)
    n = 0;
  return upperHex(atr, n);
}
}  // namespace

long SCCard::OnConnect(unsigned long flags)
{
  if (logFlags == 0)
    return SC_OK;
  char proto[40];
  logData("Card connected: (connect flags: 0x%08lx), protocol: %s, Card ATR: %s", flags,
          getProtocolName(proto, flags), atrText(reader).c_str());
  return SC_OK;
}

long SCCard::OnReconnect(unsigned long flags)
{
  char proto[40];
  const bool reset = (flags & (SC_RF_RESET_CARD | SC_RF_UNPOWER_CARD)) != 0;
  if ((logFlags & LOG_CONNECT) != 0) {
    std::string atr = atrText(reader);
    if (reset)
      logData("Card reset and reconnected: (reconnect flags 0x%08lx), new protocol: %s, Card ATR: %s", flags,
              getProtocolName(proto, flags), atr.c_str());
    else
      logData("Card reconnected: (reconnect flags: 0x%08lx), protocol: %s, Card ATR: %s", flags,
              getProtocolName(proto, flags), atr.c_str());
  } else if (logFlags != 0 && reset) {
    logData("Card reset, protocol: %s", getProtocolName(proto, flags));
  }
  return SC_OK;
}

long SCCard::OnDisconnect(unsigned long flags)
{
  const bool reset = (flags & (SC_RF_RESET_CARD | SC_RF_UNPOWER_CARD)) != 0;
  if ((logFlags & LOG_CONNECT) != 0) {
    if (reset)
      logData("Card reset and disconnected: (disconnect flags 0x%08lx)", flags);
    else
      logData("Card disconnected: (disconnect flags: 0x%08lx)", flags);
  } else if (logFlags != 0 && reset) {
    logData("%s", "Card disconneced and reset");
  }
  return SC_OK;
}

long SCCard::OnLock(unsigned int level)
{
  if ((logFlags & LOG_TRANSACTION) != 0 && level == 1)
    logData("%s", "Transaction START");
  return SC_OK;
}

long SCCard::OnUnlock(unsigned int level)
{
  if ((logFlags & LOG_TRANSACTION) != 0 && level == 1)
    logData("%s", "Transaction END");
  unlockedMark = true;
  return SC_OK;
}

// ---- exchange ------------------------------------------------------------------------------

long SCCard::SendCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                         const unsigned char* data, unsigned short lc, unsigned char* response,
                         unsigned short* responseLength)
{
  SCTransactionGuard guard(*this, true);
  if (!IsSmActive())
    return SendCommand_noSM(cla, ins, p1, p2, data, lc, response, responseLength);
  // With automatic SM a lost channel is set up again and the command repeated once.
  const unsigned short capacity = responseLength != nullptr ? *responseLength : 0;
  long r = SC_OK;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCSmCtx* ctx = smContext;
    if (ctx == nullptr || !ctx->IsInitiated() || !ctx->IsActive())
      return SendCommand_noSM(cla, ins, p1, p2, data, lc, response, responseLength);
    if (ctx->IsAutoSmEnabled() && ctx->IsReSetupSmRequired()) {
      if ((logFlags & LOG_APDU_PLAIN) != 0)
        logData("%s", "SM active!! SM status is consifered lost, Re-Setup SM again");
      const long rs = ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0);
      if (rs < 0) {
        if ((logFlags & LOG_APDU_PLAIN) != 0)
          logError(rs, "SM active!! Failed to Re-Setup SM: ");
        return rs;
      }
      ctx = smContext;
      if (ctx == nullptr)
        return SC_E_BAD_USAGE;
      ctx->SetAutoSmEnabled(true);
      ctx->SetReSetupSmRequired(false);
    }
    if (responseLength != nullptr)
      *responseLength = capacity;
    r = SendCommand_SM(cla, ins, p1, p2, data, lc, response, responseLength);
    ctx = smContext;
    const bool autoSm = ctx != nullptr && ctx->IsAutoSmEnabled();
    bool lost = false;
    if (r == SC_E_SECURE_CHANNEL_CLOSED && autoSm) {
      lost = true;
    } else if (r < 0) {
      return r;
    } else if (autoSm) {
      const std::int32_t mode = ctx->GetMode();
      const bool gp = mode == SCSmCtx::mode_gp_scp01 || mode == SCSmCtx::mode_gp_scp02 ||
                      mode == SCSmCtx::mode_gp_scp03;
      lost = lastSW == 0x6987 || lastSW == 0x6988 || (!gp && lastSmSW == 0);
    }
    if (!lost)
      return r;
    ctx->SetReSetupSmRequired(true);
  }
  return r;
}

namespace {
// Clears the response mask when the exchange ends, on every path.
struct MaskScope {
  bool& flag;
  MaskScope(bool& f, bool on) : flag(f) { flag = on; }
  ~MaskScope() { flag = false; }
};
}  // namespace

long SCCard::SendCommand_noSM(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                              const unsigned char* data, unsigned short lc, unsigned char* response,
                              unsigned short* responseLength)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  SCTransactionGuard guard(*this, true);
  const bool logAll = (logFlags & LOG_APDU) != 0 || ((logFlags & LOG_APDU_PLAIN) != 0 && !IsSmActive());
  const bool logFailures = logAll || (logFlags & LOG_APDU_PLAIN) != 0;
  const unsigned char header[4] = {cla, ins, p1, p2};
  MaskScope mask(maskResponse, IsResponseSensitive(header, 4));

  if (logAll)
    logCommand(cla, ins, p1, p2, data, lc, responseLength, "COMMAND SENT: ");
  lastSW = 0;
  const unsigned short capacity = responseLength != nullptr ? *responseLength : 0;
  long r = reader->SendCommand(cla, ins, p1, p2, data, lc, response, responseLength);
  if (r < 0) {
    if (logFailures)
      logError(r, "COMMAND RESPONSE: ");
    return r;
  }
  lastSW = reader->GetLastSw();
  if (logAll)
    logResponse(lastSW, response, responseLength, "COMMAND RESPONSE: ");

  const unsigned int sw2 = lastSW & 0xFF;
  if ((lastSW >> 8) == 0x6C && responseLength != nullptr && capacity >= sw2) {
    *responseLength = static_cast<unsigned short>(sw2);
    const unsigned short maximum = reader->GetMaxApduRecvBytes();
    if (sw2 > maximum) {
      if (logFailures) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "COMMAND RESPONSE (LE corrected): Reader does not support receiving so many data (max: %d)!!!",
                      maximum);
        logError(SC_E_TOO_MUCH_DATA, text);
      }
      return SC_E_TOO_MUCH_DATA;
    }
    if (logAll)
      logCommand(cla, ins, p1, p2, data, lc, responseLength, "COMMAND SENT (LE corrected): ");
    lastSW = 0;
    r = reader->SendCommand(cla, ins, p1, p2, lc != 0 ? data : nullptr, lc, response, responseLength);
    if (r < 0) {
      if (logFailures)
        logError(r, "COMMAND RESPONSE (LE corrected): ");
      return r;
    }
    lastSW = reader->GetLastSw();
    if (logAll)
      logResponse(lastSW, response, responseLength, "COMMAND RESPONSE (LE corrected): ");
  }
  return SC_OK;
}

// The protected exchange: wrap, send, collect GET RESPONSE parts, unwrap. The
// plain command and answer are logged through the card's sensitivity hooks.
long SCCard::SendCommand_SM(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                            const unsigned char* data, unsigned short lc, unsigned char* response,
                            unsigned short* responseLength)
{
  if (reader == nullptr)
    throw ZirizException(std::string("Assertion m_pConnectedReader failed in " __FILE__), __LINE__);
  SCTransactionGuard guard(*this, true);
  SCSmCtx* ctx = smContext;
  if (ctx == nullptr || !ctx->IsInitiated() || !ctx->IsActive())
    return SendCommand_noSM(cla, ins, p1, p2, data, lc, response, responseLength);
  lastSmSW = 0;

  if (ctx->GetMode() == SCSmCtx::mode_iso7816 && ctx->GetModeImpl() == 3 && ctx->GetSecurityLevel() != 0) {
    unsigned char challenge[8];
    unsigned short got = sizeof challenge;
    ctx->SetActive(false);
    const long r = SendCommand_noSM(0x00, 0x84, 0x00, 0x00, nullptr, 0, challenge, &got);
    ctx->SetActive(true);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return SC_CardStatus(lastSW);
    if (got != 8)
      return SC_E_CRYPT_ERROR;
    ctx->SetMacCounter(challenge, 8);
  }

  const bool logging = (logFlags & LOG_APDU_PLAIN) != 0;
  if (logging)
    logCommand(cla, ins, p1, p2, data, lc, responseLength, "SM active!! COMMAND SENT: ");

  unsigned int le = 0;
  if (response != nullptr && responseLength != nullptr) {
    le = *responseLength;
    if ((lc == 0 || lc < 256) && le > 256)
      le = 256;
  }
  unsigned char* command = ctx->ExchangeBuffer(0);
  unsigned char* raw = ctx->ExchangeBuffer(1);
  unsigned char pcla = cla, pins = ins, pp1 = p1, pp2 = p2;
  unsigned int protectedLen = SCSmCtx::kExchangeBytes - 1;
  long r = ctx->ProtectCommand(pcla, pins, pp1, pp2, le, data, lc, command, protectedLen);
  if (r != 0) {
    if (logging)
      logError(r, "SM active!! Failed to protect command with SM: ");
    return r;
  }
  // The protected field may hold plain secrets at MAC-only levels: wipe it on the way out.
  struct Wipe {
    unsigned char* p;
    unsigned int n;
    ~Wipe()
    {
      volatile unsigned char* v = p;
      for (unsigned int i = 0; i < n; ++i)
        v[i] = 0;
    }
  } wipeCommand{command, protectedLen};

  unsigned short got = 256;
  r = SendCommand_noSM(pcla, pins, pp1, pp2, command, static_cast<unsigned short>(protectedLen), raw, &got);
  if (r < 0)
    return r;
  unsigned int received = got;
  while ((lastSW >> 8) == 0x61) {
    const unsigned int n = (lastSW & 0xFF) == 0 ? 256 : (lastSW & 0xFF);
    if (received + n > SCSmCtx::kExchangeBytes - 1)
      break;
    unsigned short part = static_cast<unsigned short>(n);
    r = SendCommand_noSM(0x00, 0xC0, 0x00, 0x00, nullptr, 0, raw + received, &part);
    if (r < 0)
      return r;
    const unsigned int sw1 = lastSW >> 8;
    if (sw1 != 0x61 && lastSW != 0x9000)
      break;
    received += part;
    // A round that brings nothing cannot make progress: collection ends.
    if (part == 0)
      break;
  }

  if (received == 0) {
    if (responseLength != nullptr)
      *responseLength = 0;
    if (logging)
      logResponse(lastSW, response, responseLength, "SM active!! COMMAND RESPONSE: ");
    return SC_OK;
  }

  unsigned int outLen = (response != nullptr && responseLength != nullptr) ? *responseLength : 0;
  unsigned short smSw = 0;
  r = ctx->UnprotectResponse(raw, received, response, outLen, smSw);
  if (r == SC_E_CRYPT_ERROR || r == SC_E_INVALID_DATA_FORMAT) {
    if (logging)
      logError(r, "SM active!! Failed to unprotect SM response, disabling Secure Messaging: ");
    ctx->SetActive(false);
    if (responseLength != nullptr)
      *responseLength = 0;
    return SC_E_SECURE_MESSAGING_CORRUPTED;
  }
  if (r == SC_E_INSUFFICIENT_BUFFER) {
    if (response != nullptr && responseLength != nullptr && *responseLength != 0) {
      *responseLength = static_cast<unsigned short>(outLen > 0xFFFF ? 0xFFFF : outLen);
      return r;
    }
    if (smSw != 0) {
      lastSmSW = smSw;
      lastSW = smSw;
    }
    return SC_OK;
  }
  if (r != 0)
    return r;
  if (responseLength != nullptr)
    *responseLength = static_cast<unsigned short>(outLen);
  if (smSw != 0) {
    lastSmSW = smSw;
    lastSW = smSw;
  }
  if (logging) {
    const unsigned char header[4] = {cla, ins, p1, p2};
    MaskScope mask(maskResponse, IsResponseSensitive(header, 4));
    logResponse(lastSW, response, responseLength, "SM active!! COMMAND RESPONSE: ");
  }
  return SC_OK;
}

bool SCCard::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  return header != nullptr && length >= 2 && header[0] < 0x10 &&
         (header[1] == 0x20 || header[1] == 0x24 || header[1] == 0x2C);
}

bool SCCard::IsResponseSensitive(const unsigned char* header, unsigned int length) const
{
  return header != nullptr && length >= 4 && header[1] == 0x2A &&
         ((header[2] == 0x80 && header[3] == 0x86) || (header[2] == 0x86 && header[3] == 0x80));
}

// ---- logging --------------------------------------------------------------------------------

void SCCard::logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                        const unsigned char* data, unsigned short lc, unsigned short* responseLength,
                        const char* prefix)
{
  const unsigned char header[4] = {cla, ins, p1, p2};
  logCommandData(cla, ins, p1, p2, data, lc, responseLength, prefix, IsCommandSensitive(header, 4) ? 0 : -1);
}

void SCCard::logCommandData(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                            const unsigned char* data, unsigned short lc, unsigned short* responseLength,
                            const char* prefix, int visibleLength)
{
  writeLogCommandData(reader != nullptr ? reader->GetName() : nullptr, cla, ins, p1, p2, data, lc, responseLength,
                      prefix, visibleLength);
}

void SCCard::logResponse(unsigned short sw, const unsigned char* data, unsigned short* length, const char* prefix)
{
  writeLogResponseData(reader != nullptr ? reader->GetName() : nullptr, sw, data, length, prefix,
                       maskResponse ? 0 : -1);
}

void SCCard::logData(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  writeLogDataArgPtr(reader != nullptr ? reader->GetName() : nullptr, format, args);
  va_end(args);
}

void SCCard::logBuffer(const unsigned char* data, unsigned int size, const char* title, bool formatted)
{
  writeLogBuffer(reader != nullptr ? reader->GetName() : nullptr, data, size, title, formatted);
}

void SCCard::logError(long code, const char* prefix)
{
  writeLogError(reader != nullptr ? reader->GetName() : nullptr, code, prefix);
}

void SCCard::writeLogCommandData(const char* readerName, unsigned char cla, unsigned char ins, unsigned char p1,
                                 unsigned char p2, const unsigned char* data, unsigned short lc,
                                 const unsigned short* responseLength, const char* prefix, int visibleLength)
{
  const bool hasData = data != nullptr && lc > 0;
  const bool extended = data != nullptr && lc >= 256;
  const bool hasLe = responseLength != nullptr && *responseLength != 0;
  int apduLength = 4;
  if (hasData)
    apduLength += (extended ? 3 : 1) + lc;
  if (hasLe)
    apduLength += extended ? 2 : 1;

  Line line;
  line.add("Card[%s]--> %s[len=% 3d], max expected=", nameOrUnknown(readerName), prefix != nullptr ? prefix : "",
           apduLength);
  if (hasLe)
    line.add("%3d]:", *responseLength);
  else
    line.add("<null>]:");
  line.add(" %02x %02x %02x %02x", cla, ins, p1, p2);
  if (hasData) {
    if (extended)
      line.add(" 00 %02x %02x", lc >> 8, lc & 0xFF);
    else
      line.add(" %02x", lc);
    for (unsigned int i = 0; i < lc; ++i) {
      if (line.used() + 3 > kLineStop) {
        line.add("...");
        break;
      }
      if (visibleLength < 0 || static_cast<int>(i) < visibleLength)
        line.add(" %02x", data[i]);
      else
        line.add(" XX");
    }
  }
  if (hasLe) {
    if (extended)
      line.add(" %02x %02x", *responseLength >> 8, *responseLength & 0xFF);
    else
      line.add(" %02x", *responseLength & 0xFF);
  }
  logWrite(kModule, 0, line.text());
}

void SCCard::writeLogResponseData(const char* readerName, unsigned short sw, const unsigned char* data,
                                  const unsigned short* length, const char* prefix, int visibleLength)
{
  Line line;
  line.add("Card[%s]<-- %s[SW=%04x,len=", nameOrUnknown(readerName), prefix != nullptr ? prefix : "", sw);
  if (length != nullptr) {
    line.add("% 3d]:", *length + 2);
    if (data == nullptr) {
      line.add("<null>");
    } else {
      for (unsigned int i = 0; i < *length; ++i) {
        if (line.used() + 3 > kLineStop) {
          line.add("...");
          break;
        }
        if (visibleLength < 0 || static_cast<int>(i) < visibleLength)
          line.add(" %02x", data[i]);
        else
          line.add(" XX");
      }
    }
  } else {
    line.add("  2]:");
    if (data == nullptr)
      line.add("<null>");
  }
  line.add(" %02x %02x", sw >> 8, sw & 0xFF);
  logWrite(kModule, 0, line.text());
}

void SCCard::writeLogDataArgPtr(const char* readerName, const char* format, va_list arguments)
{
  if (format == nullptr)
    format = "";
  std::string name = nameOrUnknown(readerName);
  if (std::strchr(format, '%') == nullptr) {
    logWriteVar(kModule, 0, "Card[%s]:   %s", name.c_str(), format);
    return;
  }
  // The reader name becomes part of the format: its percent signs print as such.
  std::string escaped;
  for (char c : name) {
    escaped += c;
    if (c == '%')
      escaped += '%';
  }
  std::string full = "Card[" + escaped + "]:   " + format;
  va_list copy;
  va_copy(copy, arguments);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  logWriteArgPtr(kModule, 0, full.c_str(), copy);
#pragma GCC diagnostic pop
  va_end(copy);
}

void SCCard::writeLogData(const char* readerName, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  writeLogDataArgPtr(readerName, format, args);
  va_end(args);
}

void SCCard::writeLogBuffer(const char* readerName, const unsigned char* data, unsigned int size, const char* title,
                            bool formatted)
{
  if (data == nullptr)
    size = 0;
  std::string dump;
  if (!formatted) {
    dump = upperHex(data, size);
  } else {
    dump.reserve((size / 16 + 1) * 80 + 1);
    char cell[16];
    for (unsigned int row = 0; row < size; row += 16) {
      std::snprintf(cell, sizeof cell, "\n%8u: ", row);
      dump += cell;
      for (unsigned int i = 0; i < 16; ++i) {
        if (row + i < size) {
          std::snprintf(cell, sizeof cell, " %02X", data[row + i]);
          dump += cell;
        } else {
          dump += "   ";
        }
        if (i == 7)
          dump += ' ';
      }
      dump += " | ";
      for (unsigned int i = 0; i < 16 && row + i < size; ++i) {
        if (i == 8)
          dump += ' ';
        unsigned char c = data[row + i];
        dump += c < 0x20 ? '.' : static_cast<char>(c);
      }
    }
  }
  logWriteVar(kModule, 0, "Card[%s]:   %s%s", nameOrUnknown(readerName), title != nullptr ? title : "", dump.c_str());
}

void SCCard::writeLogError(const char* readerName, long code, const char* prefix)
{
  char text[1024];
  std::snprintf(text, sizeof text, "Card[%s]<-- %s<Error: %s, %08lx(%ld)>", nameOrUnknown(readerName),
                prefix != nullptr ? prefix : "", SC_GetSymbolicErrorCode(code, nullptr, 0),
                static_cast<unsigned long>(code), code);
  logWrite(kModule, 0, text);
}

// ---- identity -----------------------------------------------------------------------------------

SCFileHeader* SCCard::CreateNewFileHeader(bool fcp) const { return SCFileHeader::CreateNew(fcp); }

const char* SCCard::GetCardName() const { return "Generic Card"; }
long SCCard::GetCardVersion() { return 0; }
long SCCard::GetChipVersion() { return 0; }

long SCCard::GetCardInfo(SCCardInfo_t* info) const
{
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  std::memset(info, 0, sizeof *info);
  info->cardType = 0;
  info->model = -1;
  return SC_OK;
}

long SCCard::GetCardType(int* model) const
{
  SCCardInfo_t info;
  long r = GetCardInfo(&info);
  if (r < 0)
    return r;
  if (model != nullptr)
    *model = info.model;
  return info.cardType;
}

long SCCard::GetCardSerialNumber(unsigned char* buffer, unsigned int length)
{
  unsigned char id[512];
  long r = ReadCardIdData(id, sizeof id);
  if (r < 0)
    return r;
  unsigned int n = static_cast<unsigned long>(r) < sizeof id ? static_cast<unsigned int>(r) : sizeof id;
  size_t valueLength = 0;
  const unsigned char* serial = asnCompactTlvFindObject(id, n, 6, &valueLength);
  if (serial == nullptr)
    serial = asnCompactTlvFindObject(id, n, 5, &valueLength);
  if (serial == nullptr) {
    serial = id;
    valueLength = n;
  }
  if (valueLength > length || (buffer == nullptr && valueLength != 0))
    return SC_E_INSUFFICIENT_BUFFER;
  if (valueLength != 0)
    std::memmove(buffer, serial, valueLength);
  return static_cast<long>(valueLength);
}

// ---- secure-messaging slots --------------------------------------------------------------------

// CreateSMContext, DestroySMContext and the set-ups live in sc_card_auth.cpp.
