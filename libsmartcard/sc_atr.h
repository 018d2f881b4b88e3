// Answer-To-Reset analysis and protocol names, as the card drivers use them to
// recognise their cards.
#ifndef LIBSMARTCARD_SC_ATR_H
#define LIBSMARTCARD_SC_ATR_H

#include <cstddef>

// Protocol bits of a card's or a connection's flags word (bits 16 to 19).
constexpr unsigned long SC_ATR_PROTO_T0 = 0x10000;
constexpr unsigned long SC_ATR_PROTO_T1 = 0x20000;
constexpr unsigned long SC_ATR_PROTO_RAW = 0x40000;
constexpr unsigned long SC_ATR_PROTO_TCL = 0x80000;

// True when the ATR is well formed: TS 3B or 3F, every interface byte that T0
// and the TD chain announce and all K historical bytes within `length`. Outputs
// (each may be null): the historical bytes (null when K is 0) and K; the T=0
// and T=1 protocols the TD bytes name; the baud rate TA1 gives at a 3.5712 MHz
// clock (0 without TA1 or for reserved factors); the first byte of the
// card-service object (COMPACT-TLV tag 3) of the historical bytes, 0 without.
// Bytes after the historical ones (TCK) are not looked at.
bool SCAnalyzeAtr(const unsigned char* atr, std::size_t length, const unsigned char** historical,
                  std::size_t* historicalLength, unsigned long* protocols, unsigned long* baudRate,
                  unsigned char* cardService);

// The name of the protocol in bits 16 to 19 of `flags` into `buffer` (at least
// 40 bytes): "T=0", "T=1", "T=0|T=1", "Raw", "T=CL", else the nibble as
// "0x%08lX". Returns `buffer`.
char* getProtocolName(char* buffer, unsigned long flags);

#endif
