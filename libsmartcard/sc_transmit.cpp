// Command APDUs through the reader: building the short or extended form the
// active protocol allows, the reader's limits, and T=0 response chaining.
#include <cstdio>
#include <cstring>
#include <new>

#include "StrUtils.h"
#include "ZirizException.h"
#include "sc_reader.h"

bool SCReaderCardLink::IsApduLogEnabled() const { return false; }
void SCReaderCardLink::logCommand(unsigned char, unsigned char, unsigned char, unsigned char, const unsigned char*,
                                  unsigned short, unsigned short*, const char*)
{
}
void SCReaderCardLink::logResponse(unsigned short, const unsigned char*, unsigned short*, const char*) {}
void SCReaderCardLink::logError(long, const char*) {}

namespace {

constexpr unsigned int kT0SendBuffer = 260;
constexpr unsigned int kT0RecvBuffer = 258;
constexpr unsigned int kT1RecvBuffer = 65538;
const char kAutoResponseText[] = "COMMAND RESPONSE (auto get response): ";

unsigned int t0SendLimit(const SCReader::Params& p)
{
  return p.maxT0Send >= 1 && p.maxT0Send <= 255 ? static_cast<unsigned int>(p.maxT0Send) : 255u;
}

unsigned int t0RecvLimit(const SCReader::Params& p)
{
  return p.maxT0Recv >= 1 && p.maxT0Recv <= 256 ? static_cast<unsigned int>(p.maxT0Recv) : 256u;
}

// Replaces a buffer that is too small; the old contents are wiped and dropped.
bool growBuffer(unsigned char*& buffer, std::uint32_t& size, std::uint32_t need)
{
  if (buffer != nullptr && size >= need)
    return true;
  unsigned char* fresh = new (std::nothrow) unsigned char[need];
  if (fresh == nullptr)
    return false;
  if (buffer != nullptr) {
    ZeroizeMemory(buffer, size);
    delete[] buffer;
  }
  buffer = fresh;
  size = need;
  return true;
}

unsigned char leByte(unsigned int le) { return le >= 256 ? 0 : static_cast<unsigned char>(le); }

}  // namespace

bool SCReader::IncreaseBuffersIfNeeded(unsigned short dataLen, unsigned short)
{
  const bool t1 = (m_flags & SC_RF_PROTO_MASK) == SC_RF_PROTO_T1;
  const std::uint32_t send = t1 ? static_cast<std::uint32_t>(dataLen) + 9 : kT0SendBuffer;
  const std::uint32_t recv = t1 ? kT1RecvBuffer : kT0RecvBuffer;
  return growBuffer(m_sendBuf, m_sendBufSize, send) && growBuffer(m_recvBuf, m_recvBufSize, recv);
}

unsigned short SCReader::GetMaxApduSendBytes() const
{
  unsigned int s = t0SendLimit(m_params);
  unsigned int t = m_params.maxT1Send;
  unsigned long proto = m_flags & SC_RF_PROTO_MASK;
  if (m_bConnected && proto == SC_RF_PROTO_T0)
    return static_cast<unsigned short>(s);
  if (m_bConnected && proto == SC_RF_PROTO_T1)
    return static_cast<unsigned short>(t);
  return static_cast<unsigned short>(s < t ? s : t);
}

unsigned short SCReader::GetMaxApduRecvBytes() const
{
  unsigned int s = t0RecvLimit(m_params);
  unsigned int t = m_params.maxT1Recv;
  unsigned long proto = m_flags & SC_RF_PROTO_MASK;
  if (m_bConnected && proto == SC_RF_PROTO_T0)
    return static_cast<unsigned short>(s);
  if (m_bConnected && proto == SC_RF_PROTO_T1)
    return static_cast<unsigned short>(t);
  return static_cast<unsigned short>(s < t ? s : t);
}

bool SCReader::IsReadOnlyInstruction(unsigned char ins)
{
  switch (ins) {
    case 0xA4:  // SELECT
    case 0xB0:  // READ BINARY
    case 0xB1:
    case 0xB2:  // READ RECORD
    case 0xB3:
    case 0xC0:  // GET RESPONSE
    case 0xCA:  // GET DATA
    case 0xCB:
    case 0x84:  // GET CHALLENGE
    case 0x20:  // VERIFY
    case 0x21:
    case 0x22:  // MANAGE SECURITY ENVIRONMENT
    case 0x2A:  // PERFORM SECURITY OPERATION
    case 0x82:  // EXTERNAL AUTHENTICATE
    case 0x86:  // GENERAL AUTHENTICATE
    case 0x87:
    case 0x88:  // INTERNAL AUTHENTICATE
    case 0x50:  // INITIALIZE UPDATE
    case 0xF2:  // GET STATUS
      return true;
    default:
      return false;
  }
}

long SCReader::TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp, unsigned int* respLen)
{
  if (!m_bConnected)
    throw ZirizException(kSCCardNotConnected);
  unsigned char two[2];
  unsigned int twoLen = 2;
  unsigned char* buffer = resp;
  unsigned int* length = respLen;
  if (resp == nullptr || respLen == nullptr) {
    if (respLen != nullptr)
      *respLen = 2;
    buffer = two;
    length = &twoLen;
  }
  const unsigned int capacity = *length;
  // Counted before the exchange: a command that fails on the way may still
  // have reached the card.
  if (cmdLen < 2 || !IsReadOnlyInstruction(cmd[1]))
    ++m_cardEpoch;
  long r = _TransmitAPDU(cmd, cmdLen, buffer, length);
  if (r < 0) {
    m_lastSw = 0;
    return r;
  }
  // A back end that reports success without a status word, or with more bytes
  // than it was given room for, has not delivered an answer.
  if (*length < 2 || *length > capacity) {
    m_lastSw = 0;
    *length = 0;
    return SC_E_TRANSMISSION_FAILED;
  }
  m_lastSw = static_cast<std::uint16_t>((buffer[*length - 2] << 8) | buffer[*length - 1]);
  return SC_OK;
}

long SCReader::SendCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                           unsigned char const* data, unsigned short dataLen, unsigned char* resp,
                           unsigned short* respLen)
{
  const unsigned int lc = data != nullptr ? dataLen : 0;
  const unsigned int le = resp != nullptr && respLen != nullptr ? *respLen : 0;
  const bool t1 = (m_flags & SC_RF_PROTO_MASK) == SC_RF_PROTO_T1;

  // Limits first: a refused command costs neither memory nor a transmission.
  if (lc > 255 && !t1)
    return SC_E_TOO_MUCH_DATA;
  if (!t1 && lc > 0 && lc > t0SendLimit(m_params))
    return SC_E_TOO_MUCH_DATA;
  if (!t1 && lc == 0 && le > 0 && le <= 255 && data == nullptr && le > t0RecvLimit(m_params))
    return SC_E_TOO_MUCH_DATA;
  if (!IncreaseBuffersIfNeeded(static_cast<unsigned short>(lc), static_cast<unsigned short>(le)))
    return SC_E_NO_MEMORY;

  unsigned char* p = m_sendBuf;
  *p++ = cla;
  *p++ = ins;
  *p++ = p1;
  *p++ = p2;
  if (lc > 255) {
    *p++ = 0;
    *p++ = static_cast<unsigned char>(lc >> 8);
    *p++ = static_cast<unsigned char>(lc);
    std::memcpy(p, data, lc);
    p += lc;
    if (le > 0) {
      *p++ = static_cast<unsigned char>(le >> 8);
      *p++ = static_cast<unsigned char>(le);
    }
  } else if (lc > 0) {
    *p++ = static_cast<unsigned char>(lc);
    std::memcpy(p, data, lc);
    p += lc;
    if (t1 && le > 0)
      *p++ = leByte(le);
  } else if (t1) {
    *p++ = leByte(le);
  } else if (le > 255) {
    *p++ = 0;
  } else if (le > 0 && data == nullptr) {
    *p++ = static_cast<unsigned char>(le);
  }

  unsigned int received = m_recvBufSize;
  // The command may have carried a PIN or a key: wiped once it is sent, also
  // when the exchange ends in an exception (a reader not connected).
  struct WipeCommand {
    unsigned char* bytes;
    std::size_t n;
    void now()
    {
      ZeroizeMemory(bytes, n);
      n = 0;
    }
    ~WipeCommand() { now(); }
  } wipeCommand{m_sendBuf, static_cast<std::size_t>(p - m_sendBuf)};
  long r = TransmitAPDU(m_sendBuf, static_cast<unsigned int>(p - m_sendBuf), m_recvBuf, &received);
  wipeCommand.now();
  if (r < 0 || le == 0)
    return r;

  const unsigned int n = received - 2;
  *respLen = static_cast<unsigned short>(n > 0xFFFF ? 0xFFFF : n);
  if (n > le)
    return SC_E_INSUFFICIENT_BUFFER;
  std::memcpy(resp, m_recvBuf, n);
  if (t1)
    return SC_OK;
  const unsigned int sw1 = m_lastSw >> 8;
  if ((sw1 == 0x61 || sw1 == 0x9F) && m_bAutoGetResponse) {
    if (m_pCard != nullptr && m_pCard->IsApduLogEnabled()) {
      unsigned short shown = static_cast<unsigned short>(n);
      m_pCard->logResponse(m_lastSw, resp, &shown, kAutoResponseText);
    }
    long got = HandleSwAutoGetResponse(resp + n, static_cast<unsigned short>(le - n));
    if (got < 0)
      return got;
    *respLen = static_cast<unsigned short>(n + static_cast<unsigned int>(got));
  }
  return SC_OK;
}

long SCReader::HandleSwAutoGetResponse(unsigned char* dst, unsigned short capacity)
{
  const unsigned int sw1 = m_lastSw >> 8;
  if ((sw1 != 0x61 && sw1 != 0x9F) || dst == nullptr || capacity == 0)
    return 0;
  const unsigned int limit = t0RecvLimit(m_params);
  unsigned int want = (m_lastSw & 0xFF) != 0 ? (m_lastSw & 0xFF) : 256;
  bool exact = false;
  unsigned int got = 0;
  const bool logs = m_pCard != nullptr && m_pCard->IsApduLogEnabled();
  // Every round either brings data (bounded by the capacity) or is the one
  // length correction a card may ask for; anything else ends the chain.
  while (true) {
    if (!IncreaseBuffersIfNeeded(0, 0))
      return SC_E_NO_MEMORY;
    const unsigned int le = exact || want <= limit ? want : limit;
    const unsigned char cmd[5] = {0x00, 0xC0, 0x00, 0x00, leByte(le)};
    if (logs) {
      char text[160];
      if (want > limit)
        std::snprintf(text, sizeof text,
                      "COMMAND SENT (auto get response, GOT RESPONSE: %04x; WARN - reader does not support receiving "
                      "%d bytes, max is %d): ",
                      m_lastSw, want, limit);
      else
        std::snprintf(text, sizeof text, "COMMAND SENT (auto get response, GOT RESPONSE: %04x): ", m_lastSw);
      unsigned short shownLe = static_cast<unsigned short>(le);
      m_pCard->logCommand(0x00, 0xC0, 0x00, 0x00, nullptr, 0, &shownLe, text);
    }
    unsigned int received = m_recvBufSize;
    long r = TransmitAPDU(cmd, sizeof cmd, m_recvBuf, &received);
    if (r < 0) {
      if (logs)
        m_pCard->logError(r, kAutoResponseText);
      return r;
    }
    const unsigned int k = received >= 2 ? received - 2 : 0;
    if (k > 0) {
      if (got + k > capacity)
        return SC_E_INSUFFICIENT_BUFFER;
      std::memcpy(dst + got, m_recvBuf, k);
    }
    const unsigned int sw = m_lastSw;
    const unsigned int s1 = sw >> 8;
    if (s1 == 0x61 || s1 == 0x9F || s1 == 0x6C) {
      const bool correction = s1 == 0x6C && !exact;
      got += k;
      if (got >= capacity)
        return got;
      if (k == 0 && !correction)
        return got;
      if (s1 == 0x6C) {
        want = sw & 0xFF;
        exact = true;
      } else {
        want = (sw & 0xFF) != 0 ? (sw & 0xFF) : 256;
      }
      if (logs) {
        unsigned short shown = static_cast<unsigned short>(k);
        m_pCard->logResponse(static_cast<unsigned short>(sw), dst + got - k, &shown, kAutoResponseText);
      }
      continue;
    }
    got += k;
    if (sw == 0x9000)
      return want > k && want > limit ? SC_E_TOO_MUCH_DATA : static_cast<long>(got);
    return want > limit ? SC_E_TOO_MUCH_DATA : static_cast<long>(got);
  }
}
