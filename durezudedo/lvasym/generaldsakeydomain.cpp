// Key domain over any group: generator, orders, cofactor and the generic checks.
#include <memory>

#include "LvException.h"
#include "lvgeneraldsakeydomain.h"

// Holds a generator, its order and optionally the group order and cofactor for a group that
// belongs to someone else, and checks that they fit together. The group has to be set before the
// generator, which is created by that group and owned here. The setters return valid to
// LV_UNCHECKED; validation() then settles it and answers later calls from the stored verdict. The
// curve domains build on this and add their own conditions.
LvGeneralDsaKeyDomain::LvGeneralDsaKeyDomain() : group(nullptr), gen(nullptr), cofactor(0, 1) {}

LvGeneralDsaKeyDomain::LvGeneralDsaKeyDomain(const LvGeneralDsaKeyDomain& other)
    : LvAsymKeyDomain(), group(other.group), gen(nullptr), groupOrder(other.groupOrder),
      genOrder(other.genOrder), cofactor(0, 1) {
    // The group pointer is shared but the generator is owned, so the copy gets an element of its
    // own.
    if (group && other.gen) gen = group->createNew(other.gen);
}

LvGeneralDsaKeyDomain& LvGeneralDsaKeyDomain::operator=(const LvGeneralDsaKeyDomain& other) {
    if (this == &other) return *this;
    LvCryptoMech::operator=(other);
    // Created before the old generator is deleted, so an exception leaves this object's own
    // generator in place.
    LvGroupElem* copy = (other.group && other.gen) ? other.group->createNew(other.gen) : nullptr;
    delete gen;
    gen = copy;
    group = other.group;
    groupOrder = other.groupOrder;
    genOrder = other.genOrder;
    valid = other.valid;
    return *this;
}

LvGeneralDsaKeyDomain::~LvGeneralDsaKeyDomain() {
    delete gen;
    gen = nullptr;
    // The group is not deleted: it belongs to the caller or to a derived class.
    group = nullptr;
}

int LvGeneralDsaKeyDomain::getKeyDomainType() const { return LV_KEY_DOMAIN_TYPE_GENERAL; }

void LvGeneralDsaKeyDomain::setGroup(const LvGroup* g) {
    valid = LV_UNCHECKED;
    group = g;
}

void LvGeneralDsaKeyDomain::setGen(const LvGroupElem* elem) {
    valid = LV_UNCHECKED;
    if (!group)
        LV_THROW(LvNotInitException, "Uninitialised group.",
                 "virtual void LvGeneralDsaKeyDomain::setGen(const LvGroupElem*)");
    LvGroupElem* g = group->createNew(elem);
    g->asGenerator();
    delete gen;
    gen = g;
}

void LvGeneralDsaKeyDomain::setGen(const unsigned char* oct, unsigned int len) {
    valid = LV_UNCHECKED;
    if (!group)
        LV_THROW(LvNotInitException, "Uninitialised group.",
                 "virtual void LvGeneralDsaKeyDomain::setGen(const unsigned char*, unsigned int)");
    // Held by a smart pointer so that an exception from asGenerator() frees the new element and
    // keeps the old generator.
    std::unique_ptr<LvGroupElem> g(group->createNew(oct, len));
    g->asGenerator();
    delete gen;
    gen = g.release();
}

void LvGeneralDsaKeyDomain::setGroupOrder(const LvModulus& order) {
    valid = LV_UNCHECKED;
    groupOrder = order;
}

void LvGeneralDsaKeyDomain::setGroupOrder(const unsigned char* oct, unsigned int len) {
    valid = LV_UNCHECKED;
    groupOrder = LvModulus(LvN(oct, len, 0), 0);
}

void LvGeneralDsaKeyDomain::setGenOrder(const LvModulus& order) {
    valid = LV_UNCHECKED;
    genOrder = order;
}

void LvGeneralDsaKeyDomain::setGenOrder(const unsigned char* oct, unsigned int len) {
    valid = LV_UNCHECKED;
    // This order is also the modulus for private values in key generation, hence the Montgomery
    // setting; the group order is built without it.
    genOrder = LvModulus(LvN(oct, len, 0), LV_MODULUS_MONTGOMERY);
}

void LvGeneralDsaKeyDomain::setCofactor(const LvN& c) {
    valid = LV_UNCHECKED;
    cofactor = c;
}

void LvGeneralDsaKeyDomain::setCofactor(const unsigned char* oct, unsigned int len) {
    valid = LV_UNCHECKED;
    cofactor = LvN(oct, len, 0);
}

const LvGroup* LvGeneralDsaKeyDomain::getGroup() const { return group; }
const LvGroupElem* LvGeneralDsaKeyDomain::getGen() const { return gen; }

unsigned int LvGeneralDsaKeyDomain::getGen(unsigned char* oct, unsigned int len) const {
    if (!group)
        LV_THROW(LvNotInitException, "Uninitialised group.",
                 "virtual unsigned int LvGeneralDsaKeyDomain::getGen(unsigned char*, unsigned int) const");
    // A missing generator gives 0, while a missing group throws.
    if (!gen) return 0;
    return group->asOctetString(gen, oct, len);
}

const LvModulus& LvGeneralDsaKeyDomain::getGroupOrder() const { return groupOrder; }
const LvModulus& LvGeneralDsaKeyDomain::getGenOrder() const { return genOrder; }
const LvN& LvGeneralDsaKeyDomain::getCofactor() const { return cofactor; }

namespace {
unsigned int minimalOctets(const LvN& v, unsigned char* oct, unsigned int len) {
    // A buffer that is too short yields 0 before anything is written.
    if (len < v.octets()) return 0;
    return v.asOctetString(oct, len, false);
}
}  // namespace

unsigned int LvGeneralDsaKeyDomain::getGroupOrder(unsigned char* oct, unsigned int len) const {
    return minimalOctets(groupOrder, oct, len);
}
unsigned int LvGeneralDsaKeyDomain::getGenOrder(unsigned char* oct, unsigned int len) const {
    return minimalOctets(genOrder, oct, len);
}
unsigned int LvGeneralDsaKeyDomain::getCofactor(unsigned char* oct, unsigned int len) const {
    return minimalOctets(cofactor, oct, len);
}

// The group order and cofactor may be absent. The order of the generator may not be zero, as
// validation() divides by it.
bool LvGeneralDsaKeyDomain::isCompleat() const { return group != nullptr && gen != nullptr && genOrder != 0u; }

bool LvGeneralDsaKeyDomain::validation() {
    if (valid == LV_VALID) return true;
    if (valid == LV_INVALID) return false;
    if (!isCompleat()) {
        valid = LV_INVALID;
        return false;
    }
    // Zero means that no group order was given. Otherwise the order of a subgroup has to divide
    // it: 2038 with a generator order of 1019 leaves 0 and passes.
    if (groupOrder != 0u && (groupOrder % genOrder) != 0u) {
        valid = LV_INVALID;
        return false;
    }
    // A null element asks the group for its neutral element, the value that n·G is compared with.
    std::unique_ptr<LvGroupElem> o(group->createNew((const LvGroupElem*)nullptr));
    std::unique_ptr<LvGroupElem> m(group->createMultiple(genOrder, gen));
    // These tests show that the order of G divides n and is not 1. It equals n when n is prime,
    // which the curve domains test themselves.
    if (!group->isMember(gen) || group->eq(gen, o.get()) || !group->eq(m.get(), o.get())) {
        valid = LV_INVALID;
        return false;
    }
    valid = LV_VALID;
    return true;
}
