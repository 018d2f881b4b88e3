// The AuthentIC applet card of cardsim (see cardsim_setcos441.h).
#ifndef LIBSMARTCARD_TESTS_CARDSIM_CARDSIM_COSMOPOLIC_H
#define LIBSMARTCARD_TESTS_CARDSIM_CARDSIM_COSMOPOLIC_H

namespace cardsim {

// PIN reference 1 holds "1234" (an 8-byte block); the key file 3F00/4B01 a
// generated key.
int RunCosmopolic();

// The applet installed on an empty card as its default application (selected
// after every reset): the MF alone, no PINs, files kept in directories
// (cosmopolicsim::Card::tree), ready for a new PKCS#15 application.
int RunCosmopolicBlank();

}  // namespace cardsim

#endif
