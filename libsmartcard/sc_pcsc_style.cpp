#include "sc_pcsc_style.h"

#include "ZirizException.h"
#include "sc_pcsc_engine.h"

SCReaderPcscStyle::SCReaderPcscStyle(char const* readerName, const SCPcscEngine& engine, bool logBuffers)
  : SCReader(readerName), m_engine(engine), m_logBuffers(logBuffers)
{
}

bool SCReaderPcscStyle::IsValidContext(CardContext* context) const { return m_engine.IsValidContext(context); }

long SCReaderPcscStyle::CheckCardState(unsigned char* atr, unsigned int* atrLen)
{
  return m_engine.Status(NameOrEmpty(), m_hCard, atr, atrLen, m_logBuffers);
}

long SCReaderPcscStyle::_CardState(unsigned char* atr, unsigned int* atrLen)
{
  return m_engine.CardState(NameOrEmpty(), m_hContext, m_hCard, atr, atrLen, m_logBuffers);
}

long SCReaderPcscStyle::_Release()
{
  bool released = false;
  long r = m_engine.ReleaseContext(NameOrEmpty(), m_hContext, &released);
  if (released) {
    m_hCard = 0;
    m_haveRemembered = false;
    OnContextReleased();
  }
  return r;
}

long SCReaderPcscStyle::_Disconnect(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  return m_engine.Disconnect(NameOrEmpty(), m_hContext, m_hCard, DisconnectDisposition(*flags));
}

long SCReaderPcscStyle::_Lock() { return m_engine.Transaction(true, NameOrEmpty(), m_hContext, m_hCard); }

long SCReaderPcscStyle::_Unlock() { return m_engine.Transaction(false, NameOrEmpty(), m_hContext, m_hCard); }

long SCReaderPcscStyle::_TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                                      unsigned int* respLen)
{
  const char* name = NameOrEmpty();
  long r = m_engine.Enter("SCardTransmit", "_TransmitAPDU", name, m_hContext, m_hCard);
  if (r != 0)
    return r;
  SCARD_IO_REQUEST local{};
  const SCARD_IO_REQUEST* pci = TransmitPci(&local);
  return m_engine.Transmit(name, m_hContext, m_hCard, pci, cmd, cmdLen, resp, respLen);
}
