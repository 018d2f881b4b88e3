/*
 * Holds the key state common to the block ciphers and decides when their schedules are built.
 * setKey checks the length, passes the key to the cipher's _setKey hook and marks older schedules
 * stale; expandKey then calls the expansion hooks for whatever is still missing. encryptBlock and
 * decryptBlock build a missing schedule on first use and hand over to the derived cipher.
 */
#include "LvBc.h"

#include "LvException.h"

LvBc::LvBc() : keySet(false), encKeyExpanded(false), decKeyExpanded(false) {}

// The expansion flags are copied as well, so a derived class must copy its schedules too, or the
// copy would work with schedules that were never built.
LvBc::LvBc(const LvBc &other)
    : LvSym(other),
      key(other.key),
      keySet(other.keySet),
      encKeyExpanded(other.encKeyExpanded),
      decKeyExpanded(other.decKeyExpanded) {}

LvBc::~LvBc() {}

void LvBc::setKey(const LvOctet *externalKey, unsigned int externalKeyOctets,
                  LvKeyExpansionOption expOption) {
    const unsigned int minOctets = getKeyMinOctets();
    const unsigned int maxOctets = getKeyMaxOctets();
    const unsigned int stepOctets = getKeyStepOctets();
    // The step is tested only above 1, which also keeps a step of 0 out of the modulo.
    if (externalKeyOctets < minOctets || externalKeyOctets > maxOctets ||
        (stepOctets > 1 && externalKeyOctets % stepOctets != 0)) {
        LV_THROW_ARGS(LvBadKeyLengthException,
                      (externalKeyOctets, minOctets, maxOctets, stepOctets), "",
                      "void LvBc::setKey(const LvOctet *externalKey, unsigned int "
                      "externalKeyOctets, LvKeyExpansionOption expOption)");
    }
    // The cipher's own checks run before anything of the object changes.
    _setKey(externalKey, externalKeyOctets);
    // Reached only when _setKey did not throw. Clearing both flags forces a rebuild, otherwise the
    // previous key's schedules would stay in use.
    keySet = true;
    encKeyExpanded = false;
    decKeyExpanded = false;
    expandKey(expOption);
}

void LvBc::expandKey(LvKeyExpansionOption option) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvBc::expandKey");
    if (_hasSeparateExpandedKeys()) {
        if ((option == LV_KEY_EXPANSION_ENCRYPT || option == LV_KEY_EXPANSION_BOTH) &&
            !encKeyExpanded) {
            _expandEncryptionKey();
            encKeyExpanded = true;
        }
        if ((option == LV_KEY_EXPANSION_DECRYPT || option == LV_KEY_EXPANSION_BOTH) &&
            !decKeyExpanded) {
            _expandDecryptionKey();
            decKeyExpanded = true;
        }
    } else {
        // One schedule serves both directions, so both flags change together and the option is
        // ignored.
        if (!encKeyExpanded && !decKeyExpanded) _expandKey();
        encKeyExpanded = true;
        decKeyExpanded = true;
    }
}

void LvBc::_setKey(const LvOctet *, unsigned int) {}
void LvBc::_expandEncryptionKey() {}
void LvBc::_expandDecryptionKey() {}
void LvBc::_expandKey() {}

void LvBc::encryptBlock(LvOctet *in, LvOctet *out) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvBc::encryptBlock");
    // Needed when setKey prepared only the other direction.
    if (!encKeyExpanded) expandKey(LV_KEY_EXPANSION_ENCRYPT);
    _encryptBlock(in, out ? out : in);
}

void LvBc::decryptBlock(LvOctet *in, LvOctet *out) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvBc::decryptBlock");
    if (!decKeyExpanded) expandKey(LV_KEY_EXPANSION_DECRYPT);
    _decryptBlock(in, out ? out : in);
}
