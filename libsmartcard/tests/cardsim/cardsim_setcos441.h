// The SetCOS 4.4.1 and AuthentIC cards of cardsim: the stateful card sides of
// the driver tests, personalised with a user PIN and a 1024-bit RSA key, on
// cardsim's line protocol (ATR, RESET, POWERON, POWEROFF, APDU, QUIT).
#ifndef LIBSMARTCARD_TESTS_CARDSIM_CARDSIM_SETCOS441_H
#define LIBSMARTCARD_TESTS_CARDSIM_CARDSIM_SETCOS441_H

#include <functional>
#include <vector>

namespace cardsim {

// Serves cardsim's line protocol with one card until QUIT or end of input.
int RunLineProtocol(const std::vector<unsigned char>& atr,
                    const std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)>& process);

// PIN reference 1 holds "1234"; the key file 3F00/4B01 a generated key.
int RunSetcos441();

// The blank SetCOS 4.4.1b card: no MF, no PINs and no keys until CREATE
// FILE, DELETE FILE and PUT DATA set it up. With CARDSIM_SETCOS441_MF_NAME
// in the environment the MF exists, empty, with that DF name.
int RunSetcos441Blank();

}  // namespace cardsim

#endif
