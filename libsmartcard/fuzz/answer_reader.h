// A reader for the fuzz targets of card drivers: each answer the card gives is
// taken from the input (a length byte, or FF and a two-byte length, then the
// bytes), and a transmission failure once the input runs out.
#ifndef LIBSMARTCARD_FUZZ_ANSWER_READER_H
#define LIBSMARTCARD_FUZZ_ANSWER_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sc_reader.h"

namespace {

class AnswerReader : public SCReader {
public:
  AnswerReader(const uint8_t* data, size_t size, const uint8_t* atr = nullptr, size_t atrLen = 0)
      : SCReader("Fuzz"), m_data(data), m_size(size), m_atr(atr), m_atrLen(atrLen)
  {
  }

protected:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long* flags) override
  {
    *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | SC_RF_SHARED | SC_RF_PROTO_T0;
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char* atr, unsigned int* atrLen) override
  {
    if (atrLen == nullptr)
      return SC_OK;
    if (atr == nullptr || *atrLen < m_atrLen) {
      *atrLen = static_cast<unsigned int>(m_atrLen);
      return atr == nullptr ? SC_OK : SC_E_INSUFFICIENT_BUFFER;
    }
    if (m_atrLen != 0)
      std::memcpy(atr, m_atr, m_atrLen);
    *atrLen = static_cast<unsigned int>(m_atrLen);
    return SC_OK;
  }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char* resp, unsigned int* respLen) override
  {
    if (m_pos >= m_size)
      return SC_E_TRANSMISSION_FAILED;
    size_t n = m_data[m_pos++];
    if (n == 0xFF && m_pos + 2 <= m_size) {
      n = (static_cast<size_t>(m_data[m_pos]) << 8) | m_data[m_pos + 1];
      m_pos += 2;
    }
    if (n > m_size - m_pos)
      n = m_size - m_pos;
    if (n > *respLen)
      return SC_E_INSUFFICIENT_BUFFER;
    if (n != 0)
      std::memcpy(resp, m_data + m_pos, n);
    m_pos += n;
    *respLen = static_cast<unsigned int>(n);
    return SC_OK;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  const uint8_t* m_atr;
  size_t m_atrLen;
};

}  // namespace

#endif
