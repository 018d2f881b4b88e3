// The try limits of PINs whose card tells the tries left but not the limit
// (SetCOS 4.4.1): the most tries left that any module instance of the user
// saw for the PIN, and exactly the tries left after a successful login, kept
// in one small file of the user's runtime directory, so that another process
// and a fresh C_Initialize know that fewer tries left than that mean a wrong
// PIN since the last success. Without a runtime directory nothing is kept.
#ifndef SRC_PKCS11_PKCS11IMPL_CARD_PINLIMITS_H
#define SRC_PKCS11_PKCS11IMPL_CARD_PINLIMITS_H

#include <string>

namespace pinlimits {

// Notes `left` tries left of the PIN `key` (a card's serial number and the
// PIN's reference); `exact` right after a successful login, when they are
// the limit itself. Answers the limit kept for the PIN afterwards, or -1
// where none can be kept.
long NoteTriesLeft(const std::string& key, long left, bool exact);

}  // namespace pinlimits

#endif
