#define ASN_UNIT "libpkcs15/asnpkcs15secretkeytype"
#include "asnpkcs15secretkeytype.h"

#include "ZirizException.h"
#include "libfmtasn/libasn/asnassert.h"

namespace {
unsigned char alternativeTag(int i) { return i == 0 ? 0x30 : static_cast<unsigned char>(0xA0 + i - 1); }
}

ASNPkcs15SecretKeyType::ASNPkcs15SecretKeyType(unsigned char tag)
    : ASNchoice(tag),
      alternatives{ASNany(0x30), ASNany(0xA0), ASNany(0xA1), ASNany(0xA2), ASNany(0xA3), ASNany(0xA4),
                   ASNany(0xA5), ASNany(0xA6), ASNany(0xA7), ASNany(0xA8), ASNany(0xA9), ASNany(0xAA),
                   ASNany(0xAB), ASNany(0xAC), ASNany(0xAD), ASNany(0xAE), ASNany(0xAF)}
{
    for (int i = 0; i < ALTERNATIVES; ++i)
        list[i] = &alternatives[i];
    list[ALTERNATIVES] = nullptr;
}

ASNPkcs15SecretKeyType::~ASNPkcs15SecretKeyType() = default;

ASNobject** ASNPkcs15SecretKeyType::getAllowedList() const { return const_cast<ASNobject**>(list); }

long ASNPkcs15SecretKeyType::write(GenericFile* file) const
{
    if (m_chosenObject == nullptr)
        throw ZirizException("Nie wybrano obiektu");
    return ASNchoice::write(file);
}

void ASNPkcs15SecretKeyType::computeDigest(LvHash* hash) const
{
    if (m_chosenObject == nullptr)
        throw ZirizException("Nie wybrano obiektu");
    ASNchoice::computeDigest(hash);
}

long ASNPkcs15SecretKeyType::getLength() const
{
    if (m_chosenObject == nullptr)
        throw ZirizException("Nie wybrano obiektu");
    return ASNchoice::getLength();
}

long ASNPkcs15SecretKeyType::lenOfBody() const
{
    throw ZirizException("ASNPkcs15SecretKeyType::lenOfBody(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

long ASNPkcs15SecretKeyType::read_contents(GenericFile*, long)
{
    throw ZirizException("ASNPkcs15SecretKeyType::read_contents(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

long ASNPkcs15SecretKeyType::write_contents(GenericFile*) const
{
    throw ZirizException("ASNPkcs15SecretKeyType::write_contents(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

void ASNPkcs15SecretKeyType::setChosen(unsigned char tag)
{
    for (int i = 0; i < ALTERNATIVES; ++i) {
        if (alternativeTag(i) == tag) {
            ASNchoice::setChosen(&alternatives[i]);
            return;
        }
    }
    throw ZirizException("Niepoprawny tag obiektu");
}

void ASNPkcs15SecretKeyType::setChosenIndex(int index)
{
    if (index < 0 || index >= ALTERNATIVES)
        throw ZirizException("Niepoprawny indeks obiektu");
    ASNchoice::setChosen(&alternatives[index]);
}

void ASNPkcs15SecretKeyType::setChosen(ASNobject* alternative)
{
    if (alternative == nullptr) {
        ASNchoice::setChosen(static_cast<ASNobject*>(nullptr));
        return;
    }
    for (int i = 0; i < ALTERNATIVES; ++i) {
        if (alternative == &alternatives[i]) {
            ASNchoice::setChosen(alternative);
            return;
        }
    }
    ASN_ASSERT(0);
}
