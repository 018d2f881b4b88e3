/*
 * Computes message authentication codes by chaining a block cipher over the message; the schemes
 * differ in how they close the last block. A caller picks cipher and padding, sets the key, then
 * runs init, step as often as needed, and finish, or lets process do these in turn. The CBC step
 * folds whole blocks into chainValue and keeps the rest in buffer; finishChain pads that rest and
 * leaves the result in macValue, which EMAC and the ANSI MAC transform once more with
 * secondCipher. AES-CMAC holds back its own last block and hands the CBC step only full blocks. A
 * new cipher, key or padding closes the session, so init must follow.
 */
#include "LvBcMac.h"

#include "LvAesImpl.h"

#include <cstring>

#include "LvBcFactory.h"
#include "LvBcKeyState.h"
#include "LvException.h"
#include "LvRijndael.h"

// In the DER form below, 0x28 joins the first two arcs (40 * 1 + 0), and 9797 takes two base-128
// octets: 76 * 128 + 69 gives 0xCC 0x45, the top bit marking that another octet follows.
const uint32_t LV_MAC_CBCMAC_OID[] = {6, 1, 0, 9797, 1, 3, 1};
const LvOctet LV_MAC_CBCMAC_OID_DER[] = {0x06, 0x06, 0x28, 0xCC, 0x45, 0x01, 0x03, 0x01};
const uint32_t LV_MAC_EMAC_OID[] = {6, 1, 0, 9797, 1, 3, 2};
const LvOctet LV_MAC_EMAC_OID_DER[] = {0x06, 0x06, 0x28, 0xCC, 0x45, 0x01, 0x03, 0x02};
const uint32_t LV_MAC_ANSI_MAC_OID[] = {6, 1, 0, 9797, 1, 3, 3};
const LvOctet LV_MAC_ANSI_MAC_OID_DER[] = {0x06, 0x06, 0x28, 0xCC, 0x45, 0x01, 0x03, 0x03};

namespace {

// Works eight octets at a time and then singly. memcpy moves the words because neither pointer has
// to be aligned; message data may start at any address. For n = 16 the word loop runs twice and
// the tail loop not at all.
inline void xorInto(LvOctet *dst, const LvOctet *src, unsigned int n) {
    unsigned int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i) dst[i] ^= src[i];
}

// The copy belongs to the caller; the object passed in is left alone.
LvBc *copyCipher(const LvBc *bc) {
    if (!bc) LV_THROW(LvArgumentRangeException, "Brak szyfru blokowego.", "LvBcMac::setBlockCipher");
    return bc->copyObject();
}

}  // namespace

// ---------------------------------------------------------------- LvBcMac

LvBcMac::LvBcMac() : padAlgo(LV_MAC_PAD_MSG_ONE_ZERO), cipher(lvBcCreateObject(LV_BC_ALGO_AES)), blockOctets(0) {
    blockOctets = cipher->getBlockOctets();
}

// The copy gets a cipher object of its own, since each destructor deletes the one it holds.
LvBcMac::LvBcMac(const LvBcMac &o)
    : LvMac(o), padAlgo(o.padAlgo), cipher(o.cipher->copyObject()), blockOctets(o.blockOctets) {}

LvBcMac::~LvBcMac() { delete cipher; }

void LvBcMac::setBlockCipher(const LvBc *bc) {
    // The new cipher is made before the old one is deleted: if this throws, for a null argument
    // say, cipher still points at a live object.
    LvBc *fresh = copyCipher(bc);
    delete cipher;
    cipher = fresh;
    blockOctets = cipher->getBlockOctets();
    // At this point the chaining value and buffer of a derived class still have the old block
    // size; LvCbcMac and LvEMac call initInternalState right after this method to resize them.
    sessionOpen = false;
}

// The factory gives a cipher without a key, so setKey has to come before the next init.
void LvBcMac::setBlockCipher(LvBcAlgo algo) {
    LvBc *fresh = lvBcCreateObject(algo);
    delete cipher;
    cipher = fresh;
    blockOctets = cipher->getBlockOctets();
    sessionOpen = false;
}

// The padding also decides how a session starts, as only LV_MAC_PAD_LENGTH_MSG_ZERO puts a length
// block in front. A session begun under the old choice therefore cannot go on.
void LvBcMac::setPadAlgo(LvMacPadAlgo pad) {
    padAlgo = pad;
    sessionOpen = false;
}

// init, step and finish are virtual, so this path serves the derived classes too. The whole
// message has to come in the one call, because octets is also the length that goes into the
// leading block.
void LvBcMac::process(const LvOctet *data, unsigned int octets) {
    if (padAlgo == LV_MAC_PAD_LENGTH_MSG_ZERO)
        init(octets);
    else
        init();
    step(data, octets);
    finish();
}

// ---------------------------------------------------------------- LvCbcMac

LvCbcMac::LvCbcMac() : emptyMessage(true), bufferedOctets(0), freeOctets(0) { initInternalState(); }

// The base constructor has already made an AES cipher. It is replaced here, and initInternalState
// comes last so that it sizes the buffers for the block of the new cipher.
LvCbcMac::LvCbcMac(const LvBc *bc, LvMacPadAlgo pad) : emptyMessage(true), bufferedOctets(0), freeOctets(0) {
    LvBcMac::setBlockCipher(bc);
    padAlgo = pad;
    initInternalState();
}

LvCbcMac::LvCbcMac(LvBcAlgo algo, LvMacPadAlgo pad) : emptyMessage(true), bufferedOctets(0), freeOctets(0) {
    LvBcMac::setBlockCipher(algo);
    padAlgo = pad;
    initInternalState();
}

// The chaining value and the waiting octets come along with their counters, so the copy stands at
// the same point of the message.
LvCbcMac::LvCbcMac(const LvCbcMac &o)
    : LvBcMac(o),
      emptyMessage(o.emptyMessage),
      chainValue(o.chainValue),
      buffer(o.buffer),
      bufferedOctets(o.bufferedOctets),
      freeOctets(o.freeOctets) {}

LvCbcMac::~LvCbcMac() {}

// Has to run after each change of cipher: with buffers still sized for a smaller block, step and
// encryptBlock would write past their ends. It also drops a finished MAC, which belonged to the
// old cipher.
void LvCbcMac::initInternalState() {
    chainValue.reallocate(blockOctets);
    chainValue.clear();
    buffer.reallocate(blockOctets);
    buffer.clear();
    macValue.reallocate(blockOctets);
    macValue.clear();
    bufferedOctets = 0;
    freeOctets = blockOctets;
    emptyMessage = true;
    sessionOpen = false;
    macReady = false;
}

LvMac *LvCbcMac::copyObject() const { return new LvCbcMac(*this); }

void LvCbcMac::setBlockCipher(const LvBc *bc) {
    LvBcMac::setBlockCipher(bc);
    initInternalState();
}

void LvCbcMac::setBlockCipher(LvBcAlgo algo) {
    LvBcMac::setBlockCipher(algo);
    initInternalState();
}

// A chain begun under one key cannot be continued under another, so the session is closed and an
// earlier MAC no longer counts as ready.
void LvCbcMac::setKey(const LvOctet *key, unsigned int octets) {
    cipher->setKey(key, octets, LV_KEY_EXPANSION_BOTH);
    sessionOpen = false;
    macReady = false;
}

// Checks neither key nor padding; the init methods do that first. The cleared chainValue is the
// zero starting value of CBC-MAC.
void LvCbcMac::openSession() {
    chainValue.clear();
    buffer.clear();
    bufferedOctets = 0;
    freeOctets = blockOctets;
    macReady = false;
    sessionOpen = true;
    emptyMessage = true;
}

// openSession has to come first: it leaves the chain all zero, so writing the length into it
// equals XORing it in, and the loop may stop as soon as bits runs out. 300 octets are 2400 bits,
// 0x0960, so the last two octets become 0x09 and 0x60. emptyMessage stays true, as the length is
// not message data.
void LvCbcMac::startWithLength(unsigned int messageOctets) {
    // Bit length as an unsigned big-endian number right-aligned in one block.
    uint64_t bits = uint64_t(messageOctets) * 8u;
    openSession();
    LvOctet *chain = chainValue;
    for (unsigned int i = blockOctets; i > 0 && bits; --i) {
        chain[i - 1] = static_cast<LvOctet>(bits);
        bits >>= 8;
    }
    cipher->encryptBlock(chain, nullptr);
}

// The length padding is refused here because its first block must already contain the message
// length, which this form does not receive.
void LvCbcMac::init() {
    if (!isKeySet()) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvCbcMac::init");
    if (padAlgo == LV_MAC_PAD_LENGTH_MSG_ZERO)
        LV_THROW(LvFsmException,
                 "Przy metodzie dopełnienia LV_MAC_PAD_LENGTH_MSG_ZERO należy użyć funkcji init z parametrem.",
                 "LvCbcMac::init");
    openSession();
}

void LvCbcMac::init(unsigned int messageOctets) {
    if (!isKeySet()) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvCbcMac::init");
    if (padAlgo != LV_MAC_PAD_LENGTH_MSG_ZERO)
        LV_THROW(LvFsmException,
                 "Funkcja init z parametrem wymaga metody dopełnienia LV_MAC_PAD_LENGTH_MSG_ZERO.",
                 "LvCbcMac::init");
    // Only blocks under 8 octets can be too short, since a 32-bit octet count times 8 needs at
    // most 35 bits. Testing blockOctets first also keeps the shift below 64, from where it would
    // be undefined. With 4-octet blocks, 0x20000000 octets make 2^32 bits and are refused.
    if (blockOctets < 8 && (uint64_t(messageOctets) * 8u) >> (8 * blockOctets))
        LV_THROW(LvArgumentRangeException, "Za długa reprezentacja długości wiadomości.", "LvCbcMac::init");
    startWithLength(messageOctets);
}

// The result does not depend on how the message is cut into pieces. Between calls bufferedOctets +
// freeOctets equals blockOctets, and a full block does not wait in the buffer. With 16-octet
// blocks and 10 octets buffered, a piece of 5 is only stored; a piece of 30 fills the buffer with
// 6, chains one further block directly and leaves 8.
void LvCbcMac::step(const LvOctet *data, unsigned int octets) {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCbcMac::step");
    // Returns before emptyMessage is cleared, so a session fed only with empty pieces still counts
    // as empty when it is padded.
    if (octets == 0) return;
    emptyMessage = false;
    LvOctet *buf = buffer;
    LvOctet *chain = chainValue;
    if (bufferedOctets) {
        if (octets < freeOctets) {
            std::memcpy(buf + bufferedOctets, data, octets);
            bufferedOctets += octets;
            freeOctets -= octets;
            return;
        }
        std::memcpy(buf + bufferedOctets, data, freeOctets);
        data += freeOctets;
        octets -= freeOctets;
        xorInto(chain, buf, blockOctets);
        cipher->encryptBlock(chain, nullptr);
        bufferedOctets = 0;
        freeOctets = blockOctets;
    }
    // Whole blocks go straight into the chaining value, even a possible last one.
    lvaes::Schedule sch;
    // Two or more blocks go to niCbcMac in one call if fastSchedule can supply a schedule for this
    // cipher; otherwise the loop below does the same work block by block. With 16-octet blocks, 50
    // octets give whole = 3, so 48 are consumed and 2 go to the buffer.
    if (octets >= 2 * blockOctets && lvaes::fastSchedule(cipher, false, sch)) {
        const unsigned int whole = octets / blockOctets;
        lvaes::niCbcMac(sch.rk, sch.rounds, chain, data, whole);
        data += whole * blockOctets;
        octets -= whole * blockOctets;
    }
    while (octets >= blockOctets) {
        xorInto(chain, data, blockOctets);
        cipher->encryptBlock(chain, nullptr);
        data += blockOctets;
        octets -= blockOctets;
    }
    if (octets) std::memcpy(buf, data, octets);
    bufferedOctets = octets;
    freeOctets = blockOctets - octets;
}

// For 1 and 2 it returns before sessionOpen is cleared, so the session stays open. After 1 the
// buffer is untouched, and a further step can still complete the block.
int LvCbcMac::finishChain() {
    if (padAlgo == LV_MAC_PAD_NONE && bufferedOctets) return 1;
    LvOctet *buf = buffer;
    LvOctet *chain = chainValue;
    // lvMacPad completes the block in buf and returns how many octets are left to chain. A full
    // block is encrypted as the last one; with 0 nothing is added and the chaining value itself is
    // the MAC.
    const unsigned int n = lvMacPad(padAlgo, buf, blockOctets, bufferedOctets, emptyMessage);
    if (n == blockOctets) {
        xorInto(buf, chain, blockOctets);
        cipher->encryptBlock(buf, nullptr);
        std::memcpy(static_cast<LvOctet *>(macValue), buf, blockOctets);
    } else if (n == 0) {
        std::memcpy(static_cast<LvOctet *>(macValue), chain, blockOctets);
    } else {
        return 2;
    }
    buffer.clear();
    bufferedOctets = 0;
    freeOctets = blockOctets;
    macReady = true;
    sessionOpen = false;
    return 0;
}

// Turns the codes of finishChain into exceptions. LvEMac and LvAnsiMac do the same in their own
// finish and then add their last transformation.
void LvCbcMac::finish() {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCbcMac::finish");
    switch (finishChain()) {
        case 1:
            LV_THROW(LvEncryptionDecryptionException,
                     "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.", "LvCbcMac::finish");
        case 2: LV_THROW(LvInternalErrorException, "Nieprawidłowa długość dopełnienia.", "LvCbcMac::finish");
        default: break;
    }
}

// The flag is read from the cipher and not kept here, so after setBlockCipher it tells the state
// of the new cipher.
bool LvCbcMac::isKeySet() const { return lvbc::hasKey(cipher); }
LvMacAlgo LvCbcMac::getId() const { return LV_MAC_ALGO_CBC_MAC; }
const char *LvCbcMac::getName() const { return "CBC-MAC"; }
unsigned int LvCbcMac::getMacOctets() const { return blockOctets; }
unsigned int LvCbcMac::getKeyMinOctets() const { return cipher->getKeyMinOctets(); }
unsigned int LvCbcMac::getKeyMaxOctets() const { return cipher->getKeyMaxOctets(); }
unsigned int LvCbcMac::getKeyStepOctets() const { return cipher->getKeyStepOctets(); }
const uint32_t *LvCbcMac::getOid() const { return LV_MAC_CBCMAC_OID; }
const LvOctet *LvCbcMac::getOidDer() const { return LV_MAC_CBCMAC_OID_DER; }

// ---------------------------------------------------------------- LvEMac

LvEMac::LvEMac() : LvCbcMac(LV_BC_ALGO_AES, LV_MAC_PAD_MSG_ZERO), secondCipher(lvBcCreateObject(LV_BC_ALGO_AES)) {}

// The base has already copied bc into cipher. A second copy is needed because the two objects are
// keyed with different halves of the key.
LvEMac::LvEMac(const LvBc *bc, LvMacPadAlgo pad) : LvCbcMac(bc, pad), secondCipher(cipher->copyObject()) {}

LvEMac::LvEMac(LvBcAlgo algo, LvMacPadAlgo pad) : LvCbcMac(algo, pad), secondCipher(lvBcCreateObject(algo)) {}

LvEMac::LvEMac(const LvEMac &o) : LvCbcMac(o), secondCipher(o.secondCipher->copyObject()) {}

LvEMac::~LvEMac() { delete secondCipher; }

LvMac *LvEMac::copyObject() const { return new LvEMac(*this); }

// Calls the LvBcMac version and not that of LvCbcMac, so that initInternalState runs once, after
// both ciphers have changed. The two must have the same block size, as the second works on the
// block the first produced.
void LvEMac::setBlockCipher(const LvBc *bc) {
    LvBcMac::setBlockCipher(bc);
    LvBc *fresh = cipher->copyObject();
    delete secondCipher;
    secondCipher = fresh;
    initInternalState();
}

void LvEMac::setBlockCipher(LvBcAlgo algo) {
    LvBcMac::setBlockCipher(algo);
    LvBc *fresh = lvBcCreateObject(algo);
    delete secondCipher;
    secondCipher = fresh;
    initInternalState();
}

void LvEMac::setKey(const LvOctet *key, unsigned int octets) {
    if (octets % 2 != 0)
        LV_THROW_ARGS(LvBadKeyLengthException,
                      (octets, getKeyMinOctets(), getKeyMaxOctets(), getKeyStepOctets()),
                      "Długość klucza dla tego schematu musi być parzysta.", "LvEMac::setKey");
    // With TDES a key of 48 octets gives 24 to each cipher. An odd count was refused above, since
    // the division would silently drop its last octet.
    const unsigned int half = octets / 2;
    cipher->setKey(key, half, LV_KEY_EXPANSION_BOTH);
    // The decryption schedule is needed as well: LvAnsiMac inherits this method and decrypts with
    // secondCipher.
    secondCipher->setKey(key + half, half, LV_KEY_EXPANSION_BOTH);
    sessionOpen = false;
    macReady = false;
}

void LvEMac::init() {
    if (!isKeySet()) LV_THROW(LvNotInitException, "Nie wprowadzono klucza.", "LvEMac::init");
    if (padAlgo == LV_MAC_PAD_LENGTH_MSG_ZERO)
        LV_THROW(LvFsmException,
                 "Przy dopełnieniu LV_MAC_PAD_LENGTH_MSG_ZERO należy korzystać z innej instancji funkcji init.",
                 "LvEMac::init");
    openSession();
}

void LvEMac::init(unsigned int messageOctets) {
    if (!isKeySet()) LV_THROW(LvNotInitException, "Nie wprowadzono klucza.", "LvEMac::init");
    if (padAlgo != LV_MAC_PAD_LENGTH_MSG_ZERO)
        LV_THROW(LvFsmException,
                 "Przy dopełnieniu innym niż LV_MAC_PAD_LENGTH_MSG_ZERO należy korzystać z innej instancji funkcji init.",
                 "LvEMac::init");
    if (blockOctets < 8 && (uint64_t(messageOctets) * 8u) >> (8 * blockOctets))
        LV_THROW(LvArgumentRangeException, "Reprezentacja liczby oktetów jest dłuższa niż długość bloku schematu.",
                 "LvEMac::init");
    startWithLength(messageOctets);
}

void LvEMac::finish() {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvEMac::finish");
    switch (finishChain()) {
        case 1:
            LV_THROW(LvEncryptionDecryptionException,
                     "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.", "LvEMac::finish");
        case 2:
            LV_THROW(LvInternalErrorException, "Funkcja lvMacPad zwróciła dopełnienie złej długości.",
                     "LvEMac::finish");
        default: break;
    }
    // Encrypts the chain result in place under the second key. finishChain has by now set
    // macReady, so macValue holds the EMAC only once this line has run.
    secondCipher->encryptBlock(macValue, nullptr);
}

// init asks this first, so a session does not open while just one of the two ciphers has a key.
bool LvEMac::isKeySet() const { return lvbc::hasKey(cipher) && lvbc::hasKey(secondCipher); }
LvMacAlgo LvEMac::getId() const { return LV_MAC_ALGO_EMAC; }
const char *LvEMac::getName() const { return "EMAC"; }
unsigned int LvEMac::getKeyMinOctets() const { return 2 * cipher->getKeyMinOctets(); }
unsigned int LvEMac::getKeyMaxOctets() const { return 2 * cipher->getKeyMaxOctets(); }
unsigned int LvEMac::getKeyStepOctets() const { return 2 * cipher->getKeyStepOctets(); }
const uint32_t *LvEMac::getOid() const { return LV_MAC_EMAC_OID; }
const LvOctet *LvEMac::getOidDer() const { return LV_MAC_EMAC_OID_DER; }

// ---------------------------------------------------------------- LvAnsiMac

LvAnsiMac::LvAnsiMac() {}
LvAnsiMac::LvAnsiMac(const LvBc *bc, LvMacPadAlgo pad) : LvEMac(bc, pad) {}
LvAnsiMac::LvAnsiMac(LvBcAlgo algo, LvMacPadAlgo pad) : LvEMac(algo, pad) {}
LvAnsiMac::LvAnsiMac(const LvAnsiMac &o) : LvEMac(o) {}
LvAnsiMac::~LvAnsiMac() {}

LvMac *LvAnsiMac::copyObject() const { return new LvAnsiMac(*this); }

void LvAnsiMac::finish() {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nierozpoczęta sesja.", "LvAnsiMac::finish");
    switch (finishChain()) {
        case 1:
            LV_THROW(LvEncryptionDecryptionException, "Niewłaściwa długość danych przy braku dopełnienia.",
                     "LvAnsiMac::finish");
        case 2:
            LV_THROW(LvInternalErrorException, "Funkcja lvMacPad nie zwróciła pełnego bloku.", "LvAnsiMac::finish");
        default: break;
    }
    // Decrypting under the second key and encrypting under the first turns the last block into
    // E-D-E, while the earlier blocks cost one encryption each. With two equal key halves the
    // decryption cancels the encryption before it, and the result is the plain CBC-MAC.
    secondCipher->decryptBlock(macValue, nullptr);
    cipher->encryptBlock(macValue, nullptr);
}

LvMacAlgo LvAnsiMac::getId() const { return LV_MAC_ALGO_ANSI_MAC; }
const char *LvAnsiMac::getName() const { return "ANSI MAC"; }
const uint32_t *LvAnsiMac::getOid() const { return LV_MAC_ANSI_MAC_OID; }
const LvOctet *LvAnsiMac::getOidDer() const { return LV_MAC_ANSI_MAC_OID_DER; }

LvAnsiMacEx::LvAnsiMacEx() {}
LvAnsiMacEx::LvAnsiMacEx(const LvBc *bc, LvMacPadAlgo pad) : LvAnsiMac(bc, pad) {}
LvAnsiMacEx::LvAnsiMacEx(LvBcAlgo algo, LvMacPadAlgo pad) : LvAnsiMac(algo, pad) {}
LvAnsiMacEx::LvAnsiMacEx(const LvAnsiMacEx &o) : LvAnsiMac(o) {}

LvAnsiMacEx::~LvAnsiMacEx() {
    delete secondCipher;
    secondCipher = nullptr;  // the base destructor's delete then does nothing
}

LvMac *LvAnsiMacEx::copyObject() const { return new LvAnsiMacEx(*this); }

// ---------------------------------------------------------------- LvAesCmac

LvAesCmac::LvAesCmac() : LvCbcMac(LV_BC_ALGO_AES, LV_MAC_PAD_NONE), k1(16u), k2(16u), lastBlockOctets(0), lastBlock(16u) {}

LvAesCmac::LvAesCmac(const LvAesCmac &o)
    : LvCbcMac(o), k1(o.k1), k2(o.k2), lastBlockOctets(o.lastBlockOctets), lastBlock(o.lastBlock) {}

LvAesCmac::~LvAesCmac() {}

LvMac *LvAesCmac::copyObject() const { return new LvAesCmac(*this); }

void LvAesCmac::setKey(const LvOctet *key, unsigned int octets) {
    if (octets != 16 && octets != 24 && octets != 32)
        LV_THROW_ARGS(LvBadKeyLengthException, (octets, 16, 32, 8),
                      "Długość klucza musi być równa 128, 192 lub 256 bitów.", "LvAesCmac::setKey");
    cipher->setKey(key, octets, LV_KEY_EXPANSION_BOTH);
    generateSubkeys(key, static_cast<int>(octets));
    sessionOpen = false;
    macReady = false;
}

// CMAC takes L as the encrypted zero block, k1 as L doubled and k2 as k1 doubled. The local LvAes
// needs only the encryption schedule and leaves cipher untouched. A negative count is refused
// before the cast could turn it into a huge unsigned one.
void LvAesCmac::generateSubkeys(const LvOctet *key, int octets) {
    if (octets < 0)
        LV_THROW_ARGS(LvBadKeyLengthException, (0, 16, 32, 8),
                      "Długość klucza musi być równa 128, 192 lub 256 bitów.", "LvAesCmac::setKey");
    LvAes aes;
    aes.setKey(key, static_cast<unsigned int>(octets), LV_KEY_EXPANSION_ENCRYPT);
    LvOctMem l(16u);
    aes.encryptBlock(l, nullptr);
    // Doubling in GF(2^128) with the constant Rb = 0x87.
    auto dbl = [](const LvOctet *in, LvOctet *out) {
        const LvOctet msb = in[0] >> 7;
        for (int i = 0; i < 15; ++i) out[i] = static_cast<LvOctet>((in[i] << 1) | (in[i + 1] >> 7));
        // 0 - msb is 0 or -1, so the constant is masked in without a branch on a key-dependent
        // bit. An input of 0x80 followed by zeros loses its top bit and gives fifteen zero octets
        // and 0x87.
        out[15] = static_cast<LvOctet>((in[15] << 1) ^ (0x87 & (0 - msb)));
    };
    dbl(l, k1);
    dbl(k1, k2);
}

void LvAesCmac::init() {
    if (!isKeySet()) LV_THROW(LvNotInitException, "Nie wprowadzono klucza.", "LvAesCmac::init");
    // The subkeys and the held-back block are AES blocks: another cipher cannot chain them.
    if (blockOctets != 16)
        LV_THROW(LvArgumentRangeException, "Szyfr blokowy musi mieć blok 16 oktetów.", "LvAesCmac::init");
    openSession();
    // openSession does not know the held-back block; without this reset, octets of an abandoned
    // session would lead the new message.
    lastBlockOctets = 0;
}

// The newest 1 to 16 octets stay in lastBlock, because only finish knows which block is the last
// and needs a subkey. The base is thus given multiples of 16 only. A first piece of 40 octets
// fills lastBlock with 16, chains them, chains 16 more from data and holds back 8.
void LvAesCmac::step(const LvOctet *data, unsigned int octets) {
    if (octets == 0) return;
    emptyMessage = false;
    LvOctet *last = lastBlock;
    const unsigned int fill = octets < 16 - lastBlockOctets ? octets : 16 - lastBlockOctets;
    std::memcpy(last + lastBlockOctets, data, fill);
    lastBlockOctets += fill;
    data += fill;
    octets -= fill;
    if (octets == 0) return;
    // More data follows a full held-back block: it is not the last one.
    LvCbcMac::step(last, 16);
    unsigned int keep = octets % 16;
    // A remainder of 0 means the data ends on a block, and that full block has to be held back.
    // For 32 octets the base call below then gets 0 octets and returns at once.
    if (keep == 0) keep = 16;
    LvCbcMac::step(data, octets - keep);
    std::memcpy(last, data + octets - keep, keep);
    lastBlockOctets = keep;
}

// A short last block is padded with 0x80 and zeros and takes k2, a full one takes k1, so a padded
// message cannot collide with a full one of the same octets. With 8 octets held, octet 8 becomes
// 0x80 and 7 zeros follow. An empty message takes the short path with 0x80 in octet 0.
void LvAesCmac::finish() {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvAesCmac::finish");
    LvOctet *last = lastBlock;
    if (lastBlockOctets < 16) {
        last[lastBlockOctets] = 0x80;
        std::memset(last + lastBlockOctets + 1, 0, 15 - lastBlockOctets);
        xorInto(last, k2, 16);
    } else {
        xorInto(last, k1, 16);
    }
    // Chaining the prepared block leaves the MAC in chainValue. finishChain and its padding are
    // not used, so the result is copied and the session closed here.
    LvCbcMac::step(last, 16);
    std::memcpy(static_cast<LvOctet *>(macValue), static_cast<const LvOctet *>(chainValue), 16);
    lastBlock.clear();
    lastBlockOctets = 0;
    macReady = true;
    sessionOpen = false;
}

LvMacAlgo LvAesCmac::getId() const { return LV_MAC_ALGO_AES_CMAC; }
const char *LvAesCmac::getName() const { return "AES-CMAC"; }
unsigned int LvAesCmac::getMacOctets() const { return 16; }
unsigned int LvAesCmac::getKeyMinOctets() const { return 16; }
unsigned int LvAesCmac::getKeyMaxOctets() const { return 32; }
unsigned int LvAesCmac::getKeyStepOctets() const { return 8; }
