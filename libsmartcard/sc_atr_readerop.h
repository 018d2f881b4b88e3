// Reader-level helpers for programs that pick a reader and connect the card
// in it (the card diagnostics): select a reader by index or name, connect and
// disconnect the card, and set the library's logging. Not part of the PKCS#11
// module's build of the library.
#ifndef LIBSMARTCARD_SC_ATR_READEROP_H
#define LIBSMARTCARD_SC_ATR_READEROP_H

#ifndef SUITE_MODULE_BUILD

class SCReader;

// Log options word: bits 0 to 5 the default card log flags, 0x100 the PC/SC
// back end's log, 0x200 the simulated reader's.
constexpr unsigned long SC_LOGOPT_CARD_MASK = 0x3F;
constexpr unsigned long SC_LOGOPT_PCSC = 0x100;
constexpr unsigned long SC_LOGOPT_NOLBEX = 0x200;

// CheckAndConnectCard flag bits: 30 exclusive, 31 shared; DisconnectCard: 29
// leaves an exclusively held card instead of resetting it.
constexpr unsigned int SC_CONNECT_EXCLUSIVE = 1u << 30;
constexpr unsigned int SC_CONNECT_SHARED = 1u << 31;
constexpr unsigned int SC_DISCONNECT_LEAVE = 1u << 29;

// The reader at `index` (from 0) of the reader list, created and initialised;
// *reader null on failure.
long SelectReaderByIndex(SCReader** reader, int index);
// The named reader, created and initialised; with a null name the first reader
// that holds a card.
long SelectReaderByName(SCReader** reader, const char* name);
long CheckAndConnectCard(SCReader& reader, unsigned int flags);
long DisconnectCard(SCReader& reader, unsigned int flags, bool release);
// Back-end logs by `mask` (0: both); card log flags are only ever added.
void InitscardSetLogOptions(unsigned long options, unsigned long mask);
unsigned long InitscardGetLogOptions();

#endif
#endif
