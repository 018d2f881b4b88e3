/*
 * Selects a card reader, connects and disconnects the card in it, and gathers the logging switches
 * into one options word. A selector returns a reader that is already initialised and belongs to
 * the caller, who can hand it to CheckAndConnectCard and finally to DisconnectCard, which deletes
 * it when release is set. The logging switches are process-wide, while CheckAndConnectCard also
 * copies the APDU logging choice to the card object of its reader.
 */
#include "sc_atr_readerop.h"

#ifndef SUITE_MODULE_BUILD

#include <cstring>

#include "sc_card.h"
#include "sc_pcsc.h"
#include "sc_reader.h"
#include "sc_sim.h"

long SelectReaderByIndex(SCReader** reader, int index)
{
  *reader = nullptr;
  char* list = nullptr;
  long r = SCReader::GetReaderList(&list, 0);
  if (r < 0)
    return r;
  const char* name = nullptr;
  int i = 0;
  // The list is a run of null-terminated names closed by an empty one. For index 1 the first pass
  // steps over name 0 and its terminator, and the second takes the name. A negative index never
  // enters the loop and ends as reader not found.
  for (const char* p = list; *p != '\0' && index >= 0; p += std::strlen(p) + 1, ++i)
    if (i == index) {
      name = p;
      break;
    }
  if (name == nullptr) {
    SCReader::FreeReaderList(list);
    return SC_E_READER_NOT_FOUND;
  }
  SCReader* created = nullptr;
  r = SCReader::CreateReaderContext(name, &created, 0);
  // name points into the list, so the list can be freed only once the reader has been created.
  SCReader::FreeReaderList(list);
  if (r < 0) {
    delete created;
    return r;
  }
  r = created->Init(0);
  if (r < 0) {
    delete created;
    return r;
  }
  *reader = created;
  return SC_OK;
}

long SelectReaderByName(SCReader** reader, const char* name)
{
  *reader = nullptr;
  if (name != nullptr) {
    SCReader* created = nullptr;
    long r = SCReader::CreateReaderContext(name, &created, 0);
    if (r < 0)
      return r;
    r = created->Init(0);
    if (r < 0) {
      delete created;
      return r;
    }
    *reader = created;
    return SC_OK;
  }
  char* list = nullptr;
  long r = SCReader::GetReaderList(&list, 0);
  if (r < 0)
    return r;
  // This result stands when the list is empty or no reader in it holds a card.
  long result = SC_E_NO_SMARTCARD;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
    SCReader* created = nullptr;
    r = SCReader::CreateReaderContext(p, &created, 0);
    // A reader that has gone since the list was made is passed over. Other creation errors end the
    // search and are returned.
    if (r == SC_E_READER_NOT_FOUND || r == SC_E_READER_NOT_AVAILABLE)
      continue;
    if (r < 0) {
      result = r;
      break;
    }
    if (created->Init(0) == SC_OK && created->IsCardPresent()) {
      *reader = created;
      result = SC_OK;
      break;
    }
    created->Release();
    delete created;
  }
  SCReader::FreeReaderList(list);
  return result;
}

long CheckAndConnectCard(SCReader& reader, unsigned int flags)
{
  const unsigned long options = InitscardGetLogOptions();
  SCReaderPcsc::EnableLogging((options & SC_LOGOPT_PCSC) != 0);
  SCReaderNolbex::EnableLogging((options & SC_LOGOPT_NOLBEX) != 0);
  if (!reader.IsInited()) {
    long r = reader.Init(0);
    if (r < 0)
      return r;
  }
  long result = reader.GetState(true);
  if (result >= 0) {
    if ((result & SC_RS_PRESENT) == 0) {
      result = SC_E_NO_SMARTCARD;
    } else if ((result & SC_RS_MUTE) != 0) {
      result = SC_E_CARD_UNSUPPORTED;
    } else if (reader.IsConnected()) {
      // A live connection is kept. Only a reported card reset leads to a reconnect; other results
      // go back to the caller as they are.
      result = reader.CheckCardState();
      if (result == SC_E_CARD_WAS_RESET)
        result = reader.Reconnect(0);
    } else {
      // Exclusive wins when both flag bits are set, and with neither Connect gets 0.
      unsigned long share = 0;
      if ((flags & SC_CONNECT_EXCLUSIVE) != 0)
        share = SC_RF_EXCLUSIVE;
      else if ((flags & SC_CONNECT_SHARED) != 0)
        share = SC_RF_SHARED;
      result = reader.Connect(share);
    }
  }
  // Runs even when connecting failed, provided the reader has an SCCard object. Only the two APDU
  // bits are replaced; the card's other log flags stay.
  if (SCCard* card = dynamic_cast<SCCard*>(reader.GetCard())) {
    const std::uint32_t shown = SCCard::LOG_APDU | SCCard::LOG_APDU_PLAIN;
    card->SetLogFlags((card->GetLogFlags() & ~shown) | (static_cast<std::uint32_t>(options) & shown));
  }
  return result;
}

long DisconnectCard(SCReader& reader, unsigned int flags, bool release)
{
  long r = SC_OK;
  if (reader.IsConnected()) {
    // The card is reset only when it was held exclusively and the caller did not ask to leave it.
    const bool exclusive = (reader.GetFlags() & 0x230) == SC_RF_EXCLUSIVE;
    r = reader.Disconnect(exclusive && (flags & SC_DISCONNECT_LEAVE) == 0 ? SC_RF_RESET_CARD : 0);
  }
  // The reader must come from new, and the reference is dead after this. The result is still that
  // of the disconnect.
  if (release) {
    reader.Release();
    delete &reader;
  }
  return r;
}

void InitscardSetLogOptions(unsigned long options, unsigned long mask)
{
  // A back end outside a non-zero mask keeps its setting: options 0x200 with mask 0x100 turns the
  // PC/SC log off and leaves the simulated reader's alone. The card flags below do not depend on
  // the mask.
  if (mask == 0 || (mask & SC_LOGOPT_PCSC) != 0)
    SCReaderPcsc::EnableLogging((options & SC_LOGOPT_PCSC) != 0);
  if (mask == 0 || (mask & SC_LOGOPT_NOLBEX) != 0)
    SCReaderNolbex::EnableLogging((options & SC_LOGOPT_NOLBEX) != 0);
  SCCard::SetDefaultLogFlags(
    static_cast<std::uint16_t>(SCCard::GetDefaultLogFlags() | (options & SC_LOGOPT_CARD_MASK)));
}

unsigned long InitscardGetLogOptions()
{
  unsigned long o = SCCard::GetDefaultLogFlags() & SC_LOGOPT_CARD_MASK;
  if (SCReaderPcsc::IsLoggingEnabled())
    o |= SC_LOGOPT_PCSC;
  if (SCReaderNolbex::IsLoggingEnabled())
    o |= SC_LOGOPT_NOLBEX;
  return o;
}

#endif
