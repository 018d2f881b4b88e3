// A public key given either raw (in the key type's own encoding) or as a
// SubjectPublicKeyInfo. Used as the direct alternative of a public key's
// ObjectValue, where it carries the tag [0] around the chosen alternative.
#ifndef LIBPKCS15_ASNPKCS15PUBLICKEYCHOICE_H
#define LIBPKCS15_ASNPKCS15PUBLICKEYCHOICE_H

#include "asnpkcs15util.h"
#include "libfmtasn/libasn/asnchoice.h"
#include "libfmtasn/libx509/subpubki.h"

template <class T>
class ASNPkcs15PublicKeyChoice : public ASNchoice {
public:
    enum { RAW = 0, SPKI = 1 };

    // A context tag makes the CHOICE explicitly tagged; its outer identifier
    // is always constructed.
    explicit ASNPkcs15PublicKeyChoice(unsigned char tag = 0, unsigned char rawTag = 0, unsigned char spkiTag = 0x30)
        : ASNchoice(tag), raw(rawTag), spki(spkiTag)
    {
        if (tag & 0xC0) {
            this->tag = static_cast<unsigned char>(tag | 0x20);
            explTag = this->tag;
        }
        list[0] = &raw;
        list[1] = &spki;
        list[2] = nullptr;
    }
    ~ASNPkcs15PublicKeyChoice() override = default;

    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }

    // Both alternatives are emptied and nothing stays chosen: no alternative
    // carries the CHOICE's own tag when it is tagged, and every user chooses
    // an alternative before using the key.
    void clean() override { ASNchoice::clean(); }

    long read(GenericFile* file, long maxLen, unsigned char readFlags) override
    {
        return pkcs15ReadChoice(*this, file, maxLen, readFlags);
    }

    // The key itself; null when nothing usable is chosen.
    virtual const T* getKey() const
    {
        if (getChosen() == &raw)
            return &raw;
        if (getChosen() != &spki)
            return nullptr;
        raw.clean();
        return spki.getAnyKey(raw, nullptr) ? &raw : nullptr;
    }

    ASNPkcs15PublicKeyChoice& operator=(const ASNPkcs15PublicKeyChoice& other)
    {
        ASNchoice::operator=(other);
        return *this;
    }
    using ASNchoice::operator==;

    // Filled by getKey() from spki where the key is not kept decoded there.
    mutable T raw;
    SubPubKeyInfo spki;

private:
    ASNobject* list[3];
};

#endif
