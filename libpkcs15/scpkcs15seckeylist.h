// The card file that holds one secret key. Its bytes are read and written
// back with the file but never handed out: a key kept in a card file stays
// on the card as far as callers are concerned.
#ifndef LIBPKCS15_SCPKCS15SECKEYLIST_H
#define LIBPKCS15_SCPKCS15SECKEYLIST_H

#include <cstdint>

#include "asnpkcs15secretkeyattributes.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "scpkcs15objectlist.h"

class SCPkcs15SecretKeyObject : public SCPkcs15PathObjectInfo {
public:
    explicit SCPkcs15SecretKeyObject(SCCard* card = nullptr);
    // The key bytes are wiped.
    ~SCPkcs15SecretKeyObject() override;

    long ReadObjects(GenericFile* file, unsigned int size) override;
    // Wipes and frees the key bytes.
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;
    void Clean(bool full) override;

    // Whether the value may be handed out and the key length in bits; no
    // operation sets them, so a key file's key is never handed out.
    bool IsValuePresent() const { return m_valuePresent; }
    std::uint64_t GetKeyLength() const { return m_keyLength; }
    const SCPkcs15SecretKeyRecord* GetEntry() const { return m_entry; }
    void SetEntry(const SCPkcs15SecretKeyRecord* entry) { m_entry = entry; }

    // How many key bytes are held (for checking that they are gone).
    long HeldValueLength() const { return m_value.getContentsLength(); }

private:
    ASNoctstr m_value;
    bool m_valuePresent;
    std::uint64_t m_keyLength;
    const SCPkcs15SecretKeyRecord* m_entry;
};

#endif
