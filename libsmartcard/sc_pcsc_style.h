// The reader object that the PC/SC-style back ends share: the service context
// and card handle, and the calls on a connected card that both make alike. Each
// back end adds its own connect, wait and library, and says which disposition
// a disconnect asks for and which protocol header a transmit sends.
#ifndef LIBSMARTCARD_SC_PCSC_STYLE_H
#define LIBSMARTCARD_SC_PCSC_STYLE_H

#include <winscard.h>

#include "sc_reader.h"

class SCPcscEngine;

class SCReaderPcscStyle : public SCReader {
public:
  using CardContext = SCARDCONTEXT;

  using SCReader::CheckCardState;
  // The raw status of the connected card, with its ATR when asked.
  long CheckCardState(unsigned char* atr, unsigned int* atrLen);
  bool IsValidContext(CardContext* context) const;

protected:
  // `logBuffers`: the status trace names the caller's buffers.
  SCReaderPcscStyle(char const* readerName, const SCPcscEngine& engine, bool logBuffers);

  long _Release() override;
  long _Disconnect(unsigned long* flags) override;
  long _CardState(unsigned char* atr, unsigned int* atrLen) override;
  long _Lock() override;
  long _Unlock() override;
  long _TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                     unsigned int* respLen) override;

  // The rest of the reader's state goes with a released context.
  virtual void OnContextReleased() {}
  virtual DWORD DisconnectDisposition(unsigned long flags) const = 0;
  // The protocol header of a transmit for the connected protocol; `local` is
  // room for one the back end builds itself.
  virtual const SCARD_IO_REQUEST* TransmitPci(SCARD_IO_REQUEST* local) const = 0;

  const char* NameOrEmpty() const { return GetName() != nullptr ? GetName() : ""; }
  const SCPcscEngine& Engine() const { return m_engine; }

  CardContext m_hContext = 0;
  SCARDHANDLE m_hCard = 0;
  bool m_haveRemembered = false;

private:
  const SCPcscEngine& m_engine;
  bool m_logBuffers;
};

#endif
