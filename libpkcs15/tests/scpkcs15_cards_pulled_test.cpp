// The IAS-ECC, SetCOS 4.4.1 and CosmopolIC card simulators pulled from the
// reader at every command of an RSA key generation, of a key import in the
// card's format and of a new data object (a directory file made for it),
// each on a personalised card (a PKCS#15 application
// with the user PIN and a key of the card): once the card is back and the
// application is read afresh, the lists are those of before the call or
// those of a complete call, never a mix, the card holds the files and keys
// of that state and nothing else, and the card's own key still signs what
// openssl verifies.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "libsmartcard/sc_card_cosmopolic.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_card_setcos441.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/tests/cosmopolic_cardside.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "libsmartcard/tests/setcos441_cardside.h"
#include "pcscd/rsa_components.h"
#include "pkcs15_pulled_support.h"
#include "scpkcs15card.h"
#include "scpkcs15objectlist.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char* const kSo = "87654321";
const char* const kUser = "4711";
const char* const kCardKey = "Card key";
const char* const kNew = "Pulled";

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A key of openssl with its components in the import's order.
struct OpensslKey {
    Pkey pkey;
    std::vector<Bytes> parts;  // n, e, d, p, q, dp, dq, qinv
};

const OpensslKey& importedCardKey()
{
    static OpensslKey k = [] {
        OpensslKey c;
        c.pkey.reset(EVP_RSA_gen(1024));
        if (!c.pkey)
            return c;
        for (const char* name : {"n", "e", "d", "rsa-factor1", "rsa-factor2", "rsa-exponent1", "rsa-exponent2",
                                 "rsa-coefficient1"}) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(c.pkey.get(), name, &bn) != 1)
                break;
            Bytes v(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, v.data());
            BN_clear_free(bn);
            c.parts.push_back(v);
        }
        return c;
    }();
    return k;
}

// The key the issuer placed on the IAS-ECC card beside the application's,
// under a reference no list names.
const OpensslKey& issuerKey()
{
    static OpensslKey k = [] {
        OpensslKey c;
        c.pkey.reset(EVP_RSA_gen(1024));
        if (!c.pkey)
            return c;
        for (const char* name : {"n", "e", "d", "rsa-factor1", "rsa-factor2", "rsa-exponent1", "rsa-exponent2",
                                 "rsa-coefficient1"}) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(c.pkey.get(), name, &bn) != 1)
                break;
            Bytes v(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, v.data());
            BN_clear_free(bn);
            c.parts.push_back(v);
        }
        return c;
    }();
    return k;
}

int bitsOf(const Bytes& v)
{
    size_t i = 0;
    while (i < v.size() && v[i] == 0)
        ++i;
    if (i == v.size())
        return 0;
    int bits = static_cast<int>(8 * (v.size() - i));
    for (unsigned char top = v[i]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1))
        --bits;
    return bits;
}

long importKey(SCPkcs15App* app, const char* label, unsigned char id, const std::vector<Bytes>& parts)
{
    if (parts.size() != 8)
        return SC_E_BAD_PARAMS;
    SCPkcs15ObjectAttributeList key;
    key.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    key.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned int>(std::strlen(label)));
    key.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    const SCPkcs15AttributeType order[] = {
        SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
        SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
        SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
    };
    for (size_t i = 0; i < 8; ++i)
        key.AddIntegerAttribute(order[i], parts[i].data(), static_cast<unsigned int>(parts[i].size()));
    void* handle = nullptr;
    return app->CreateObject(&key, &handle, 0);
}

std::string hex4(unsigned int v)
{
    char cell[8];
    std::snprintf(cell, sizeof cell, "%04X", v & 0xFFFF);
    return cell;
}

// ---- the simulated cards ----

// One card type of the table: a fresh personalised card of it, the driver on
// it, and what it holds.
class SimCard {
public:
    virtual ~SimCard() = default;
    virtual Bytes Atr() const = 0;
    virtual unsigned long Protocol() const = 0;
    virtual Bytes Process(const Bytes& apdu) = 0;
    // Taken out and put back: powered afresh, files and keys kept.
    virtual void Reset() = 0;
    // The driver on the card in `reader`, attached (null when none).
    virtual SCCard* Driver(SCReader* reader) = 0;
    // A PKCS#15 application with the user PIN and the card's key, through
    // `card` on this fresh card; empty, or what failed.
    virtual std::string Personalise(SCCard* card) = 0;
    // The card key's public half.
    virtual EVP_PKEY* CardKey() const = 0;
    // The files, keys and PINs on the card, one a line.
    virtual std::vector<std::string> Held() const = 0;
    // Keys on the card that no list names (the issuer's) sign what openssl
    // verifies, through the driver `card`: empty, or what failed.
    virtual std::string UnlistedKeysSign(SCCard* card) const
    {
        (void)card;
        return "";
    }
    // The public half of the key pair the card generated (null when none),
    // other than those of the lines `leftovers` names.
    virtual EVP_PKEY* NewKey(const std::vector<std::string>& leftovers = {}) const
    {
        (void)leftovers;
        return nullptr;
    }
    // Whether `line` of Held() is a key object, or the public key file an
    // EC key has beside it, that a change may leave under a reference no
    // list names (a card whose keys are kept by reference only).
    virtual bool KeyObjectLine(const std::string& line) const
    {
        (void)line;
        return false;
    }
};

// The default profile with the user PIN through the PKCS#15 layer, and the
// openssl key imported under kCardKey.
std::string defaultProfileWithKey(SCCard* card, SCSecurityObjectInfo& info)
{
    SCPkcs15Card p15(card);
    SCPkcs15App* app = nullptr;
    if (p15.CreateNewDefaultPkcs15Profile(&app, info, "Pulled Token") != 0 || app == nullptr)
        return "no default profile";
    SCCard::PinInitParams user, so;
    user.pinTryLimit = 3;
    so.pinTryLimit = 3;
    const long w = p15.WritePkcs15Profile(app, kUser, &user, kSo, &so);
    if (w != 0)
        return "profile not written: " + std::to_string(w);
    SCPkcs15AuthObject* pin = nullptr;
    if (app->FindAuthObject(0, &pin) != 0 || app->VerifyPin(pin, kUser, true, nullptr) != 0)
        return "user PIN refused";
    const long r = importKey(app, kCardKey, 0x45, importedCardKey().parts);
    return r == 0 ? "" : "card key not imported: " + std::to_string(r);
}

class SetcosSim : public SimCard {
public:
    SetcosSim() { sim.MakeBlank(); }
    Bytes Atr() const override { return scripted::hex(setcos441sim::kAtr); }
    unsigned long Protocol() const override { return SC_RF_PROTO_T1; }
    Bytes Process(const Bytes& apdu) override
    {
        // GET CHALLENGE as the card answers it: eight bytes.
        if (apdu.size() == 5 && apdu[1] == 0x84 && apdu[4] == 0x08)
            return Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00};
        return sim.handle(apdu);
    }
    void Reset() override { sim.ResetState(); }
    SCCard* Driver(SCReader* reader) override
    {
        SCCard* made = nullptr;
        if (SCCard_SetCOS441::CreateClassIfRecognizedCard(reader, &made) != SC_OK || made == nullptr)
            return nullptr;
        if (made->AttachToReader(reader, false) != SC_OK) {
            delete made;
            return nullptr;
        }
        return made;
    }
    std::string Personalise(SCCard* card) override
    {
        SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
        info.extAuthKeyRef = 0x03;
        const unsigned char authKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                           0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
        SCCard::PinInitParams soInit;
        soInit.pinTryLimit = 3;
        if (card->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, "TOOL", 4, authKey, sizeof authKey, kSo, &soInit,
                                 nullptr, nullptr, nullptr, 0) != SC_OK)
            return "cannot initialise the card";
        const unsigned char id[16] = {0x53, 0x34, 0x34, 0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0x43, 0x65, 0x87};
        if (static_cast<SCCard_SetCOS441*>(card)->WriteCardIdData(id, sizeof id) != SC_OK)
            return "no identification data";
        return defaultProfileWithKey(card, info);
    }
    EVP_PKEY* CardKey() const override { return importedCardKey().pkey.get(); }
    std::vector<std::string> Held() const override
    {
        std::vector<std::string> out;
        std::function<void(const setcos441sim::Card::Node&, const std::string&)> walk =
            [&](const setcos441sim::Card::Node& n, const std::string& at) {
                const std::string path = at.empty() ? hex4(n.fid) : at + "/" + hex4(n.fid);
                out.push_back("F " + path + (n.file.key ? " key" : ""));
                for (const auto& c : n.children)
                    walk(*c.second, path);
            };
        if (sim.root)
            walk(*sim.root, "");
        for (const auto& f : sim.files)
            out.push_back("F " + hex4(f.first) + (f.second.key ? " key" : ""));
        for (const auto& p : sim.pins)
            out.push_back("P " + hex4(p.first));
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    setcos441sim::Card sim;
};

class CosmopolicSim : public SimCard {
public:
    CosmopolicSim()
    {
        sim.tree = true;
        sim.files.erase(0x5015);
        sim.appletSelected = true;
    }
    Bytes Atr() const override { return scripted::hex("3B 7B 18 00 00 00 31 E8 54 27 E6 00 00 01 90 00"); }
    unsigned long Protocol() const override { return SC_RF_PROTO_T0; }
    Bytes Process(const Bytes& apdu) override { return sim.handle(apdu); }
    // The applet is the card's default application.
    void Reset() override
    {
        sim.appletSelected = true;
        sim.current = 0x3F00;
        sim.chainBuffer.clear();
        sim.keyChain.clear();
    }
    SCCard* Driver(SCReader* reader) override
    {
        SCCard* made = nullptr;
        if (SCCard_CosmopolIC::CreateClassIfRecognizedCard(reader, &made) != SC_OK || made == nullptr)
            return nullptr;
        if (made->AttachToReader(reader, false) != SC_OK) {
            delete made;
            return nullptr;
        }
        return made;
    }
    std::string Personalise(SCCard* card) override
    {
        SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
        return defaultProfileWithKey(card, info);
    }
    EVP_PKEY* CardKey() const override { return importedCardKey().pkey.get(); }
    std::vector<std::string> Held() const override
    {
        std::vector<std::string> out;
        for (const auto& f : sim.files)
            out.push_back("F " + hex4(f.second.parent) + "/" + hex4(f.first) + (f.second.key ? " key" : "") +
                          (f.second.parts.empty() ? "" : " parts"));
        for (const auto& p : sim.pins)
            out.push_back("P " + hex4(p.first));
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    cosmopolicsim::Card sim;
};

// The IAS-ECC card, whose keys are on it already: the application's files
// name the RSA-2048 key as the card's key. New keys go in DF 5015.
class IasSim : public SimCard {
public:
    // With `rules` the card holds the access rules of its files and of
    // those it creates, and refuses what they do not allow.
    // With `withIssuerKey` the issuer's RSA key is on the card under
    // kIssuerKeyRef, the first reference after the card key's, which no
    // list names.
    explicit IasSim(bool withRules = false, bool withIssuerKey = false) : rules(withRules), issuer(withIssuerKey)
    {
        sim.SetEnforceRules(rules);
    }
    static constexpr unsigned char kIssuerKeyRef = 0x82;
    // The issuer's key imported through the driver, as its personalisation
    // leaves it: objects of both halves under the reference in DF 5015.
    static long PlaceIssuerKey(SCCard* card, unsigned char ref)
    {
        const std::vector<Bytes>& k = issuerKey().parts;
        if (k.size() != 8)
            return SC_E_NO_MEMORY;
        const unsigned short df[] = {0x3F00, 0x5015};
        long r = card->ChangeDirByPath(df, 2, nullptr);
        if (r < 0)
            return r;
        const SCSecurityObjectInfo profile(0x01, 0x02, SC_REF_NONE);
        return card->RsaImportPrivateKey(k[0].data(), bitsOf(k[0]), k[2].data(), bitsOf(k[2]), k[1].data(),
                                         bitsOf(k[1]), k[3].data(), bitsOf(k[3]), k[4].data(), bitsOf(k[4]),
                                         k[5].data(), bitsOf(k[5]), k[6].data(), bitsOf(k[6]), k[7].data(),
                                         bitsOf(k[7]), 0, ref, 0, 0, &profile);
    }
    std::string UnlistedKeysSign(SCCard* card) const override
    {
        if (!issuer)
            return "";
        if (!sim.HasSdo(0xBF9000u | (kIssuerKeyRef & 0x7Fu)) || !sim.HasSdo(0xBFA000u | (kIssuerKeyRef & 0x7Fu)))
            return "the issuer's key objects are gone";
        std::vector<unsigned char> hash(32);
        for (size_t i = 0; i < hash.size(); ++i)
            hash[i] = static_cast<unsigned char>(3 * i + 1);
        unsigned char sig[256];
        unsigned short length = sizeof sig;
        const unsigned short df[] = {0x3F00, 0x5015};
        long r = card->ChangeDirByPath(df, 2, nullptr);
        if (r == 0)
            r = card->RsaSign(nullptr, 0, kIssuerKeyRef, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 128,
                              hash.data(), 32, sig, &length);
        if (r != 0)
            return "the issuer's key does not sign: " + std::to_string(r);
        EVP_PKEY_CTX* v = EVP_PKEY_CTX_new(issuerKey().pkey.get(), nullptr);
        const bool ok = v != nullptr && EVP_PKEY_verify_init(v) == 1 &&
                        EVP_PKEY_CTX_set_rsa_padding(v, RSA_PKCS1_PADDING) == 1 &&
                        EVP_PKEY_CTX_set_signature_md(v, EVP_sha256()) == 1 &&
                        EVP_PKEY_verify(v, sig, length, hash.data(), hash.size()) == 1;
        EVP_PKEY_CTX_free(v);
        return ok ? "" : "openssl refuses the issuer key's signature";
    }
    // On the card with rules, the rules of the user's files: anybody reads
    // them, the user (authenticated in SE 10) reads, updates and deletes.
    static Bytes UserFileRules() { return {0x01, 0x00, 0x43, 0x1A, 0x1A, 0x1A}; }
    Bytes Atr() const override { return sim.Atr(); }
    unsigned long Protocol() const override { return SC_RF_PROTO_T1; }
    Bytes Process(const Bytes& apdu) override { return sim.Process(apdu); }
    void Reset() override { sim.Reset(); }
    SCCard* Driver(SCReader* reader) override
    {
        SCCard* made = nullptr;
        if (SCCard_IAS::CreateClassIfRecognizedCard(reader, &made) != SC_OK || made == nullptr)
            return nullptr;
        if (made->AttachToReader(reader, false) != SC_OK ||
            static_cast<SCCard_IAS*>(made)->SelectIASApplet(nullptr) != SC_OK) {
            delete made;
            return nullptr;
        }
        return made;
    }
    std::string Personalise(SCCard* card) override
    {
        auto tlv = [](unsigned int tag, const Bytes& v) {
            Bytes out;
            if (tag > 0xFF)
                out.push_back(static_cast<unsigned char>(tag >> 8));
            out.push_back(static_cast<unsigned char>(tag));
            if (v.size() > 0xFF) {
                out.push_back(0x82);
                out.push_back(static_cast<unsigned char>(v.size() >> 8));
            } else if (v.size() > 0x7F) {
                out.push_back(0x81);
            }
            out.push_back(static_cast<unsigned char>(v.size()));
            out.insert(out.end(), v.begin(), v.end());
            return out;
        };
        auto cat = [](std::initializer_list<Bytes> parts) {
            Bytes out;
            for (const Bytes& p : parts)
                out.insert(out.end(), p.begin(), p.end());
            return out;
        };
        auto utf8 = [&](const std::string& s) { return tlv(0x0C, Bytes(s.begin(), s.end())); };
        auto path = [&](std::initializer_list<unsigned short> ids) {
            Bytes p;
            for (unsigned short id : ids) {
                p.push_back(static_cast<unsigned char>(id >> 8));
                p.push_back(static_cast<unsigned char>(id));
            }
            return tlv(0x30, tlv(0x04, p));
        };
        const Bytes p15Aid{0xA0, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
        // The maker's profile (1.3.6.1.4.1.32473.9.2.7.1): an application
        // this suite changes.
        const Bytes profile{0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x09, 0x02, 0x07, 0x01};
        const Bytes dir = tlv(0x61, cat({tlv(0x4F, p15Aid), tlv(0x50, {'P', 'u', 'l', 'l'}),
                                         tlv(0x51, Bytes{0x3F, 0x00, 0x50, 0x15}), tlv(0x73, tlv(0x06, profile))}));
        const Bytes authId = tlv(0x04, {0x01});
        // The user PIN, reference 1: case-sensitive, initialized, ASCII
        // digits, 4 to 8.
        const Bytes aodf =
            tlv(0x30, cat({tlv(0x30, cat({utf8("User PIN"), tlv(0x03, {0x06, 0x40})})), tlv(0x30, authId),
                           tlv(0xA1, tlv(0x30, cat({tlv(0x03, {0x03, 0x88}), tlv(0x0A, {0x01}), tlv(0x02, {0x04}),
                                                    tlv(0x02, {0x08}), tlv(0x02, {0x08}), tlv(0x80, {0x01})})))}));
        // The card's key, a local reference in DF 5015; sign and decrypt.
        const unsigned char kCardKeyRef = static_cast<unsigned char>(0x80 | cardsim::IasCard::kRsa2048);
        const Bytes prkdf = tlv(
            0x30, cat({tlv(0x30, cat({utf8(kCardKey), tlv(0x03, {0x07, 0x80}), authId})),
                       tlv(0x30, cat({tlv(0x04, {0x45}), tlv(0x03, {0x05, 0x60}),
                                      tlv(0x02, {0x00, kCardKeyRef})})),
                       tlv(0xA1, tlv(0x30, cat({path({0x3F00, 0x5015}), tlv(0x02, {0x08, 0x00})})))}));
        const Bytes odf = cat({tlv(0xA8, path({0x3F00, 0x5015, 0x4401})), tlv(0xA0, path({0x3F00, 0x5015, 0x4402}))});
        // Version 0, serial 01 02 03, label "Card", no flags.
        const Bytes tokenInfo = scripted::hex("30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00");
        sim.AddFileUnder(0x3F00, 0x2F00, dir, false);
        if (!rules) {
            sim.AddFileUnder(0x3F00, 0x5015, {}, true);
            sim.AddFileUnder(0x5015, 0x5032, tokenInfo, false);
            sim.AddFileUnder(0x5015, 0x5031, odf, false);
            sim.AddFileUnder(0x5015, 0x4401, aodf, false);
            sim.AddFileUnder(0x5015, 0x4402, prkdf, false);
            if (issuer) {
                const long r = PlaceIssuerKey(card, kIssuerKeyRef);
                if (r != 0)
                    return "the issuer's key not placed: " + std::to_string(r);
            }
            return "";
        }
        // The maker's rules: the user PIN authenticates in SE 10, which the
        // application's security record does not name (no seInfo, and not
        // one of the default environments). The user makes files in DF 5015
        // and writes the ODF and the directory files; anybody reads them.
        const unsigned char se = 0x0A;
        const unsigned char user = static_cast<unsigned char>(0x10 | se);
        sim.AddPinEnvironment(se, cardsim::IasCard::kUserPin);
        const Bytes userWrites = UserFileRules();
        sim.AddFileUnder(0x3F00, 0x5015, {}, true, Bytes{0x07, user, user, user});
        sim.AddFileUnder(0x5015, 0x5032, tokenInfo, false, Bytes{0x01, 0x00});
        sim.AddFileUnder(0x5015, 0x5031, odf, false, userWrites);
        sim.AddFileUnder(0x5015, 0x4401, aodf, false, Bytes{0x01, 0x00});
        sim.AddFileUnder(0x5015, 0x4402, prkdf, false, userWrites);
        return "";
    }
    EVP_PKEY* CardKey() const override { return cardsim::IasCard::Key(cardsim::IasCard::kRsa2048); }
    std::vector<std::string> Held() const override { return sim.Contents(); }
    EVP_PKEY* NewKey(const std::vector<std::string>& leftovers = {}) const override
    {
        for (const std::string& l : sim.Contents())
            if (l.size() == 8 && l[0] == 'G' && std::find(leftovers.begin(), leftovers.end(), l) == leftovers.end() &&
                !(issuer && l == "G BF90" + hex4(kIssuerKeyRef & 0x7Fu).substr(2)))
                return sim.Generated(static_cast<unsigned int>(std::stoul(l.substr(2), nullptr, 16)));
        return nullptr;
    }
    // The objects of the four key classes ("O BF90rr", "G BF90rr", ...) and
    // the EC public key file ("F 5015/81rr").
    bool KeyObjectLine(const std::string& line) const override
    {
        if (line.size() == 8 && (line[0] == 'O' || line[0] == 'G') && line.compare(2, 2, "BF") == 0) {
            const std::string cls = line.substr(4, 2);
            return cls == "90" || cls == "A0" || cls == "92" || cls == "A2";
        }
        return line.size() == 11 && line.compare(0, 9, "F 5015/81") == 0;
    }
    const cardsim::IasCard& Card() const { return sim; }

private:
    bool rules;
    bool issuer;
    cardsim::IasCard sim{0};
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<SimCard>()> make;
    const char* userPin;
    // The one operation of the table the card runs, or null for all.
    const char* only = nullptr;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

const Kind kKinds[] = {
    {"IasEcc", [] { return std::unique_ptr<SimCard>(new IasSim); }, "1234"},
    // The card that holds the rules: the files and keys a change makes take
    // the rules of its user environment, which its security record does
    // not name.
    {"IasEccRules", [] { return std::unique_ptr<SimCard>(new IasSim(true)); }, "1234"},
    // The issuer's key under the first reference no list names: every
    // change, cut or not, with a journal or without, leaves it, and it
    // still signs.
    {"IasEccIssuerKey", [] { return std::unique_ptr<SimCard>(new IasSim(false, true)); }, "1234"},
    {"Setcos441", [] { return std::unique_ptr<SimCard>(new SetcosSim); }, kUser},
    {"CosmopolIC", [] { return std::unique_ptr<SimCard>(new CosmopolicSim); }, kUser},
};

struct Operation {
    const char* name;
    std::function<long(SCPkcs15App*)> run;
    // Run with the card refusing the journal: the change orders its writes
    // so that one of them makes it.
    bool withoutJournal = false;
    // Run on a card whose ODF names no data-object list and has no room for
    // another entry (SetCOS 4.4.1 only, where the ODF grows anew): the
    // change makes a directory file and grows the ODF to name it.
    bool tightOdf = false;
    // An EC key pair (on the IAS-ECC cards only).
    bool ecKey = false;
    // An RSA key pair whose public half the simulator tells (IAS-ECC only):
    // the new key is made to sign.
    bool rsaGeneration = false;
};

long generate(SCPkcs15App* app)
{
    const unsigned char id = 0x71;
    SCPkcs15ObjectAttributeList prv, pub;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    prv.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    pub.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    void* hPrv = nullptr;
    void* hPub = nullptr;
    return app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
}

long newDataObject(SCPkcs15App* app)
{
    SCPkcs15ObjectAttributeList data;
    data.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    data.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    const char value[] = "pulled data";
    data.AddBinaryAttribute(SC_ATTR_DATA_VALUE, reinterpret_cast<const unsigned char*>(value), sizeof value - 1);
    void* handle = nullptr;
    return app->CreateObject(&data, &handle, 0);
}

long generateEc(SCPkcs15App* app)
{
    const unsigned char id = 0x73;
    static const unsigned char kP256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    SCPkcs15ObjectAttributeList prv, pub;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
    prv.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    prv.AddFlagsAttribute(SC_ATTR_KEY_USAGE, 0x4, 0x3FF);
    SCPkcs15ObjectAttribute* params = prv.AddNewTail(SC_ATTR_PRKEY_EC_PARAMS);
    if (params == nullptr || !params->SetData(SC_ATTR_PRKEY_EC_PARAMS, kP256, sizeof kP256))
        return SC_E_NO_MEMORY;
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_EC_KEY);
    pub.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    void* hPrv = nullptr;
    void* hPub = nullptr;
    return app->EcGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
}

// CREATE FILE of the journal.
bool makesJournal(const scripted::Bytes& c)
{
    static const unsigned char kJournalFid[] = {0x83, 0x02, 0x5F, 0xF0};
    return c.size() > 5 && c[1] == 0xE0 &&
           std::search(c.begin() + 5, c.end(), std::begin(kJournalFid), std::end(kJournalFid)) != c.end();
}

const Operation kOperations[] = {
    {"generation", generate},
    {"import in the card's format",
     [](SCPkcs15App* app) {
         static const std::vector<Bytes> parts = pcscdkeys::rsaComponents(1024);
         return importKey(app, kNew, 0x72, parts);
     }},
    {"data object", newDataObject},
    {"generation without a journal", generate, true, false, false, true},
    {"data object growing the ODF", newDataObject, false, true},
    {"data object growing the ODF without a journal", newDataObject, true, true},
    {"EC generation", generateEc, false, false, true},
    {"EC generation without a journal", generateEc, true, false, true},
    {"import in the card's format without a journal",
     [](SCPkcs15App* app) {
         static const std::vector<Bytes> parts = pcscdkeys::rsaComponents(1024);
         return importKey(app, kNew, 0x72, parts);
     },
     true},
    {"data object without a journal", newDataObject, true},
};

class CardsPulled : public scripted::ReaderFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        ASSERT_EQ(importedCardKey().parts.size(), 8u) << "openssl made no key";
        sim = GetParam().make();
        scripted::script().atr = sim->Atr();
        connect(sim->Protocol(), false);
    }
    void TearDown() override
    {
        p15.reset();
        card.reset();
        sim.reset();
        ReaderFixture::TearDown();
    }

    // A fresh personalised card in the reader; with `tightOdf` its ODF
    // without the data-object entry (see Operation).
    void Fresh(bool tightOdf = false)
    {
        p15.reset();
        app = nullptr;
        card.reset();
        sim = GetParam().make();
        Answer();
        card.reset(sim->Driver(m_reader));
        ASSERT_NE(card, nullptr) << "no driver for the card";
        const std::string error = sim->Personalise(card.get());
        ASSERT_EQ(error, "");
        if (tightOdf) {
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            ASSERT_EQ(pulledtest::DropDataObjectEntry(card.get(), app), "");
        }
    }

    void Answer()
    {
        scripted::script().gone = 0;
        SimCard* s = sim.get();
        scripted::script().fallback = [s](const scripted::Bytes& c) { return s->Process(c); };
    }

    // The card taken out and put back (powered afresh), a new driver on it.
    void Reconnect()
    {
        p15.reset();
        app = nullptr;
        card.reset();
        Answer();
        sim->Reset();
        card.reset(sim->Driver(m_reader));
        ASSERT_NE(card, nullptr) << "no driver for the card";
    }

    // The application read afresh, as on every new connection, the user
    // logged in.
    void ReadApplication()
    {
        p15.reset(new SCPkcs15Card(card.get()));
        ASSERT_EQ(p15->ReadProfileList(), 0);
        app = p15->GetProfile(0);
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(app->ReadProfile(true), 0);
        SCPkcs15AuthObject* pin = nullptr;
        ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
        ASSERT_EQ(app->VerifyPin(pin, GetParam().userPin, true, nullptr), 0);
    }

    // The labels of the objects of each class, sorted.
    std::vector<std::string> Listing() { return pulledtest::Listing(app, true); }

    // The card's own key signs, and openssl verifies the signature; so do
    // the keys no list names.
    void CardKeySigns()
    {
        pulledtest::ExpectKeySigns(app, kCardKey, sim->CardKey(), 512);
        EXPECT_EQ(sim->UnlistedKeysSign(card.get()), "");
    }

    static std::string Show(const std::vector<std::string>& lines) { return pulledtest::Show(lines); }

    static bool Runs(const Operation& op)
    {
        if (op.tightOdf && std::strcmp(GetParam().name, "Setcos441") != 0)
            return false;
        if (op.ecKey && std::strncmp(GetParam().name, "IasEcc", 6) != 0)
            return false;
        return GetParam().only == nullptr || std::strcmp(GetParam().only, op.name) == 0;
    }

    // The card's answers, with the journal refused when `refuse` (security
    // status not satisfied) and the card pulled at command `pullAt` (none
    // when 0).
    void Answer(bool refuse, size_t pullAt, size_t* count)
    {
        SimCard* s = sim.get();
        scripted::script().fallback = [s, refuse, pullAt, count](const scripted::Bytes& c) {
            if (pullAt != 0 && ++*count == pullAt) {
                scripted::script().gone = SC_E_CARD_REMOVED;
                return scripted::Bytes();
            }
            return refuse && makesJournal(c) ? scripted::Bytes{0x69, 0x82} : s->Process(c);
        };
    }

    std::unique_ptr<SimCard> sim;
    std::unique_ptr<SCCard> card;
    std::unique_ptr<SCPkcs15Card> p15;
    SCPkcs15App* app = nullptr;
};

TEST_P(CardsPulled, EveryCommandLeavesTheStateOfBeforeOrAfter)
{
    for (const Operation& op : kOperations) {
        if (!Runs(op))
            continue;
        SCOPED_TRACE(op.name);
        // The complete call, for its commands and the state it leaves.
        ASSERT_NO_FATAL_FAILURE(Fresh(op.tightOdf));
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedBefore = Listing(), heldBefore = sim->Held();
        ASSERT_NO_FATAL_FAILURE(CardKeySigns());
        const size_t mark = scripted::script().sent.size();
        size_t none = 0;
        Answer(op.withoutJournal, 0, &none);
        const long done = op.run(app);
        const size_t commands = scripted::script().sent.size() - mark;
        if (std::getenv("CARDS_PULLED_SHOW") != nullptr)
            for (size_t i = mark; i < scripted::script().sent.size(); ++i)
                std::printf("%zu: %s\n", i - mark + 1, scripted::toHex(scripted::script().sent[i]).c_str());
        ASSERT_EQ(done, 0) << std::hex << done;
        ASSERT_GT(commands, 0u);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedAfter = Listing(), heldAfter = sim->Held();
        ASSERT_NE(listedAfter, listedBefore) << "the complete call lists nothing new";
        ASSERT_NE(heldAfter, heldBefore) << "the complete call put nothing on the card";

        // A pulled call may send more commands than the complete one (a
        // reading the driver had cached): pulled at each until one completes.
        for (size_t at = 1;; ++at) {
            ASSERT_LE(at, pulledtest::kPullBound * commands) << "no pulled call completes";
            SCOPED_TRACE("pulled at command " + std::to_string(at) + " of " + std::to_string(commands));
            ASSERT_NO_FATAL_FAILURE(Fresh(op.tightOdf));
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            ASSERT_EQ(Show(sim->Held()), Show(heldBefore)) << "the personalisation differs from row to row";
            // As before the complete call, so that the commands are the same.
            ASSERT_EQ(Listing(), listedBefore);
            ASSERT_NO_FATAL_FAILURE(CardKeySigns());
            size_t count = 0;
            Answer(op.withoutJournal, at, &count);
            const long result = op.run(app);
            if (count < at)
                break;
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            const std::vector<std::string> listed = Listing();
            const bool before = listed == listedBefore;
            // Without a journal a change made before the pull (only an old
            // file left to delete) is a success; with one, closing it fails.
            if (op.withoutJournal)
                EXPECT_TRUE(result < 0 || (!before && listed == listedAfter))
                    << "the call reported success with the card pulled before the change was made";
            else
                EXPECT_LT(result, 0) << "the call reported success with the card pulled";
            EXPECT_TRUE(before || listed == listedAfter) << "listed:\n" << Show(listed) << "before:\n"
                                                         << Show(listedBefore) << "after:\n" << Show(listedAfter);
            const std::vector<std::string> held = sim->Held();
            const std::vector<std::string>& state = before ? heldBefore : heldAfter;
            // With a journal the cut change is taken back; without one the
            // next connection's sweep deletes the files it made and no list
            // names (a directory file's copy or the old file, a key file):
            // the card holds what its lists name. On a card that keeps keys
            // by reference only, key objects no list names stay without a
            // journal (the issuer's look the same): the cut change's key, under
            // one reference, is all it may hold besides.
            std::vector<std::string> extra, lost;
            std::set_difference(held.begin(), held.end(), state.begin(), state.end(), std::back_inserter(extra));
            std::set_difference(state.begin(), state.end(), held.begin(), held.end(), std::back_inserter(lost));
            EXPECT_TRUE(lost.empty()) << "the card lost what the lists name:\n" << Show(lost);
            // The reference a key line names, without the bit of a local
            // reference (the objects' tags carry it, the file's name not).
            const auto refOf = [](const std::string& line) {
                return std::stoul(line.substr(line.size() - 2), nullptr, 16) & 0x7F;
            };
            if (op.withoutJournal && !extra.empty() && sim->KeyObjectLine(extra.front())) {
                const unsigned long ref = refOf(extra.front());
                for (const std::string& line : extra)
                    EXPECT_TRUE(sim->KeyObjectLine(line) && refOf(line) == ref)
                        << "the card holds what the lists do not name: " << line;
            } else {
                EXPECT_EQ(Show(held), Show(state)) << "the card holds what the lists do not name";
            }
            const bool newKeySigns = op.rsaGeneration && std::strncmp(GetParam().name, "IasEcc", 6) == 0;
            if (op.withoutJournal) {
                if (!before && newKeySigns)
                    ASSERT_NO_FATAL_FAILURE(pulledtest::ExpectKeySigns(app, kNew, sim->NewKey(extra), 512));
                // What the cut change left in the way does not stop the next
                // one: the call made again completes, under another
                // reference, and the objects left stay.
                if (before) {
                    size_t none = 0;
                    Answer(true, 0, &none);
                    ASSERT_EQ(op.run(app), 0) << "the call made again after the pull failed";
                    ASSERT_NO_FATAL_FAILURE(Reconnect());
                    ASSERT_NO_FATAL_FAILURE(ReadApplication());
                    EXPECT_EQ(Show(Listing()), Show(listedAfter));
                    const std::vector<std::string> again = sim->Held();
                    EXPECT_TRUE(std::includes(again.begin(), again.end(), extra.begin(), extra.end()))
                        << "the objects the cut change left were deleted:\n" << Show(extra);
                    if (newKeySigns)
                        ASSERT_NO_FATAL_FAILURE(pulledtest::ExpectKeySigns(app, kNew, sim->NewKey(extra), 512));
                }
            }
            ASSERT_NO_FATAL_FAILURE(CardKeySigns());
        }
    }
}

// The card refuses to make the journal file (security status not
// satisfied): each operation goes on without it and completes, and the card
// holds no journal afterwards.
TEST_P(CardsPulled, RefusedJournalLetsTheChangeGoOnWithoutIt)
{
    static const unsigned char kJournalFid[] = {0x83, 0x02, 0x5F, 0xF0};
    // The generation and the import: the rows that make keys.
    for (size_t i = 0; i < 2; ++i) {
        const Operation& op = kOperations[i];
        if (!Runs(op))
            continue;
        SCOPED_TRACE(op.name);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedBefore = Listing();
        int refused = 0;
        SimCard* s = sim.get();
        scripted::script().fallback = [s, &refused](const scripted::Bytes& c) {
            if (c.size() > 5 && c[1] == 0xE0 &&
                std::search(c.begin() + 5, c.end(), std::begin(kJournalFid), std::end(kJournalFid)) != c.end()) {
                ++refused;
                return scripted::Bytes{0x69, 0x82};
            }
            return s->Process(c);
        };
        const long done = op.run(app);
        ASSERT_EQ(done, 0) << "the refused journal ended the call: " << std::hex << done;
        EXPECT_EQ(refused, 1) << "the journal asked for other than once in the call";
        for (const std::string& l : sim->Held())
            EXPECT_EQ(l.find("5FF0"), std::string::npos) << "a journal is on the card: " << l;
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listed = Listing();
        EXPECT_NE(listed, listedBefore) << "the call lists nothing new";
        EXPECT_EQ(std::count(listed.begin(), listed.end(), std::string("private ") + kNew), 1) << Show(listed);
        ASSERT_NO_FATAL_FAILURE(CardKeySigns());
    }
}

// The import keeps its journal: the card makes it once, refuses none of the
// call's commands (on the card that holds access rules, the journal's rules,
// taken from those of the application's directory files, let the verified
// user write and delete it), and holds no journal afterwards.
TEST_P(CardsPulled, JournalIsKeptUnderTheCardsRules)
{
    static const unsigned char kJournalFid[] = {0x83, 0x02, 0x5F, 0xF0};
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(ReadApplication());
    int made = 0;
    std::vector<std::string> refused;
    SimCard* s = sim.get();
    scripted::script().fallback = [s, &made, &refused](const scripted::Bytes& c) {
        const scripted::Bytes answer = s->Process(c);
        const bool ok = answer.size() >= 2 && answer[answer.size() - 2] == 0x90 && answer.back() == 0x00;
        if (c.size() > 5 && c[1] == 0xE0 &&
            std::search(c.begin() + 5, c.end(), std::begin(kJournalFid), std::end(kJournalFid)) != c.end() && ok)
            ++made;
        if (answer.size() >= 2 && answer[answer.size() - 2] == 0x69 && answer.back() == 0x82)
            refused.push_back(scripted::toHex(c));
        return answer;
    };
    ASSERT_EQ(kOperations[1].run(app), 0);
    EXPECT_EQ(made, 1) << "the card made no journal";
    EXPECT_EQ(Show(refused), "") << "refused by the card";
    for (const std::string& l : sim->Held())
        EXPECT_EQ(l.find("5FF0"), std::string::npos) << "a journal is left on the card: " << l;
}

// Without a journal (the card refuses to make it) and the card pulled at
// every command: the directory file cut while it grew in place is repaired
// when the application reads it again, so that every list reads, keeps every
// record of before and lists nothing the complete call does not, and the
// card's key still signs.
TEST_P(CardsPulled, CutDirectoryFilesWithoutJournalReadAgain)
{
    static const unsigned char kJournalFid[] = {0x83, 0x02, 0x5F, 0xF0};
    const auto refusesJournal = [](const scripted::Bytes& c) {
        return c.size() > 5 && c[1] == 0xE0 &&
               std::search(c.begin() + 5, c.end(), std::begin(kJournalFid), std::end(kJournalFid)) != c.end();
    };
    for (const Operation& op : kOperations) {
        // The rows without a journal are those of the table above again.
        if (!Runs(op) || op.withoutJournal || op.tightOdf)
            continue;
        SCOPED_TRACE(op.name);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedBefore = Listing();
        SimCard* s = sim.get();
        scripted::script().fallback = [s, &refusesJournal](const scripted::Bytes& c) {
            return refusesJournal(c) ? scripted::Bytes{0x69, 0x82} : s->Process(c);
        };
        const size_t mark = scripted::script().sent.size();
        ASSERT_EQ(op.run(app), 0);
        const size_t commands = scripted::script().sent.size() - mark;
        if (std::getenv("CARDS_PULLED_SHOW") != nullptr)
            for (size_t i = mark; i < scripted::script().sent.size(); ++i)
                std::printf("%zu: %s\n", i - mark + 1, scripted::toHex(scripted::script().sent[i]).c_str());
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedAfter = Listing();
        ASSERT_NE(listedAfter, listedBefore);

        // Pulled at each command of the longest run, until one completes.
        for (size_t at = 1;; ++at) {
            ASSERT_LE(at, pulledtest::kPullBound * commands) << "no pulled call completes";
            SCOPED_TRACE("pulled at command " + std::to_string(at) + " of " + std::to_string(commands));
            ASSERT_NO_FATAL_FAILURE(Fresh());
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            ASSERT_EQ(Listing(), listedBefore);
            size_t count = 0;
            s = sim.get();
            scripted::script().fallback = [s, &count, at, &refusesJournal](const scripted::Bytes& c) {
                if (++count == at) {
                    scripted::script().gone = SC_E_CARD_REMOVED;
                    return scripted::Bytes();
                }
                return refusesJournal(c) ? scripted::Bytes{0x69, 0x82} : s->Process(c);
            };
            op.run(app);
            if (count < at)
                break;
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            // Without the journal a key may stay listed without its pair;
            // every list reads, and lists only what the complete call lists.
            const std::vector<std::string> listed = Listing();
            EXPECT_TRUE(std::includes(listed.begin(), listed.end(), listedBefore.begin(), listedBefore.end()) &&
                        std::includes(listedAfter.begin(), listedAfter.end(), listed.begin(), listed.end()))
                << "listed:\n" << Show(listed) << "before:\n" << Show(listedBefore) << "after:\n" << Show(listedAfter);
            ASSERT_NO_FATAL_FAILURE(CardKeySigns());
        }
    }
}

// The card that holds access rules and whose security record names no
// environment for the user PIN: the files a change makes (a generation's
// public key file and new directory files, a data object's value file and
// directory file) get the rules of the card's user files, the generated key
// the user's condition for each of its uses, and that key signs what openssl
// verifies with the public key its file holds.
class CardRules : public CardsPulled {};

TEST_P(CardRules, NewFilesAndKeysTakeTheCardsRules)
{
    struct Case {
        const Operation& op;
        const char* value;  // what the value file holds: "key" or the data
    };
    // Without a journal the generation's directory files are new twins of
    // the old, made like them.
    const Case cases[] = {{kOperations[0], "key"}, {kOperations[2], "pulled data"}, {kOperations[3], "key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op.name);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> heldBefore = sim->Held();
        size_t none = 0;
        Answer(c.op.withoutJournal, 0, &none);
        ASSERT_EQ(c.op.run(app), 0);
        const std::vector<std::string> heldAfter = sim->Held();
        std::vector<std::string> made;
        std::set_difference(heldAfter.begin(), heldAfter.end(), heldBefore.begin(), heldBefore.end(),
                            std::back_inserter(made));
        const cardsim::IasCard& card = static_cast<IasSim*>(sim.get())->Card();
        bool valueSeen = false;
        for (const std::string& line : made) {
            SCOPED_TRACE(line);
            if (line.compare(0, 7, "F 5015/") == 0) {
                Bytes content, rules;
                bool hasRules = false;
                ASSERT_TRUE(card.FileOf(0x5015, static_cast<unsigned int>(std::stoul(line.substr(7), nullptr, 16)),
                                        &content, &hasRules, &rules));
                EXPECT_TRUE(hasRules) << "made without rules";
                EXPECT_EQ(scripted::toHex(rules), scripted::toHex(IasSim::UserFileRules()));
                const unsigned char* p = content.data();
                Pkey key(std::strcmp(c.value, "key") == 0
                             ? d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(content.size()))
                             : nullptr);
                if (key) {
                    valueSeen = true;
                    ASSERT_NE(sim->NewKey(), nullptr);
                    EXPECT_EQ(EVP_PKEY_eq(key.get(), sim->NewKey()), 1) << "the file holds another key";
                    ASSERT_NO_FATAL_FAILURE(pulledtest::ExpectKeySigns(app, kNew, key.get(), 512));
                } else if (std::search(content.begin(), content.end(), c.value, c.value + std::strlen(c.value)) !=
                           content.end()) {
                    valueSeen = true;
                }
            } else if (line.compare(0, 4, "G BF") == 0) {
                // The key object's rules: compact rules whose every
                // condition is the user's.
                const unsigned int tag = static_cast<unsigned int>(std::stoul(line.substr(2), nullptr, 16));
                const std::map<unsigned int, Bytes> docp = card.Components(tag, 0xA0);
                const auto a1 = docp.find(0xA1);
                ASSERT_NE(a1, docp.end()) << "the key has no rules";
                const Bytes& r = a1->second;
                ASSERT_TRUE(r.size() > 3 && r[0] == 0x8C && r[1] == r.size() - 2) << scripted::toHex(r);
                EXPECT_EQ(std::count(r.begin() + 3, r.end(), 0x1A), static_cast<long>(r.size() - 3))
                    << scripted::toHex(r);
            }
        }
        EXPECT_TRUE(valueSeen) << "no new file holds the value:\n" << Show(made);
        if (c.op.withoutJournal)
            EXPECT_NE(std::find(made.begin(), made.end(), "F 5015/4482"), made.end())
                << "the private keys' list was not written beside:\n" << Show(made);
    }
}

// Every reference of the IAS-ECC card's range taken, by keys the lists name
// or by objects no list names (the issuer's): a generation or an import
// fails with no room on the card and writes nothing; the objects stay.
class KeyReferences : public CardsPulled {};

TEST_P(KeyReferences, NoFreeReferenceFailsWithNoRoomAndWritesNothing)
{
    const Operation* const ops[] = {&kOperations[0], &kOperations[1], &kOperations[6], &kOperations[3]};
    for (const Operation* op : ops) {
        SCOPED_TRACE(op->name);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        // Empty public key objects under the references after the card
        // key's, up to the range's last (0x9F).
        const SCSecurityObjectInfo profile(0x01, 0x02, SC_REF_NONE);
        const unsigned short df[] = {0x3F00, 0x5015};
        for (unsigned int ref = 0x82; ref <= 0x9F; ++ref) {
            ASSERT_EQ(card->ChangeDirByPath(df, 2, nullptr), 0);
            ASSERT_EQ(card->CreateKeyFile(112, 1024, 0, 0, SC_FLS_ACTIVATED, 0, 0, profile,
                                          static_cast<unsigned char>(ref), nullptr),
                      0)
                << std::hex << ref;
        }
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedBefore = Listing(), heldBefore = sim->Held();
        ASSERT_EQ(std::count_if(heldBefore.begin(), heldBefore.end(),
                                [](const std::string& l) { return l.compare(0, 6, "O BFA0") == 0; }),
                  0x9F - 0x82 + 1)
            << "the objects did not survive the connection:\n" << Show(heldBefore);
        size_t none = 0;
        Answer(op->withoutJournal, 0, &none);
        EXPECT_EQ(op->run(app), SC_E_NO_SPACE_ON_CARD);
        EXPECT_EQ(Show(sim->Held()), Show(heldBefore)) << "the failed call wrote to the card";
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        EXPECT_EQ(Show(Listing()), Show(listedBefore));
        EXPECT_EQ(Show(sim->Held()), Show(heldBefore));
        ASSERT_NO_FATAL_FAILURE(CardKeySigns());
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, KeyReferences, ::testing::Values(kKinds[0]),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cards, CardRules, ::testing::Values(kKinds[1]),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cards, CardsPulled, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
