// A scripted Vorta device for the tests: a function table that answers from
// a script, and runs the device's side of the callback protocol for the
// streamed message calls. The product code is the real client, unchanged;
// the tests swap the table in for the life of a fixture.
#ifndef SRC_SRC_TESTS_VORTA_TEST_SUPPORT_H
#define SRC_SRC_TESTS_VORTA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/mrvprofile_testutil.h"
#include "src/api/core/mrvctx.h"
#include "src/src/keys/vorta.h"
#include "src/src/keys/vortaseq.h"

namespace vtest {

using Bytes = std::vector<unsigned char>;

// Arguments of a streamed message call, as the device received them.
struct StreamCall {
    bool encrypt = false;
    std::uint32_t seqId = 0;
    std::uint8_t cipher = 0;
    std::uint8_t hash = 0;
    std::uint32_t blockLength = 0;
    Bytes keyBlock;
    Bytes ivIn;
    unsigned char* result = nullptr;  // the encrypting call's result buffer
    std::uint32_t* resultLength = nullptr;
    unsigned char* iv = nullptr;
    VtCallback callback = nullptr;
    void* context = nullptr;
};

struct Script {
    // Information queries: the answer of VtGetLastError after query i (the
    // last answer repeats), the device records and the card records.
    std::vector<std::uint32_t> infoAnswers;
    std::vector<VRT_STS_T> devices;
    std::vector<std::uint32_t> cardAnswers;
    std::vector<TMR_STS_T> cards;
    int infoQueries = 0;
    int cardQueries = 0;

    std::uint32_t compatibleAnswer = 0;
    std::vector<std::uint32_t> modes;  // announced compatibility modes
    std::uint32_t failError = 0;  // VtGetLastError after a failed operation

    // Operation answers: true succeeds with the data below.
    bool timeOk = false;
    unsigned char time7[7] = {};
    bool caOk = false;
    Bytes caBuffer;
    bool caExOk = false;
    Bytes ca1, ca2;
    bool certOk = false;
    Bytes userCert;
    std::uint8_t certWhich = 0;
    bool listOk = false;
    Bytes fileList;
    std::uint8_t fileCount = 0;
    std::uint8_t capacityIn = 0;
    std::uint32_t seqAnswer = 0;
    std::uint32_t endAnswer = 0;
    int endCalls = 0;
    bool checkOk = false;
    std::vector<int> checkCalls;  // 1 NV, 2 RAM, 3 auto
    std::vector<Bytes> checkedCerts;  // the DER of each check, in order
    int checkFailsAt = -1;            // the check (from 0) that fails even with checkOk
    bool hashOk = false;
    Bytes hashOut;

    // The streamed calls; null answers 0 at once.
    std::function<std::uint32_t(StreamCall&)> stream;
};

inline Script& script()
{
    static Script s;
    return s;
}
// Read by the worker thread after the streamed call returns.
inline std::atomic<std::uint32_t>& lastError()
{
    static std::atomic<std::uint32_t> e{0};
    return e;
}

// Copies the bytes out (nothing for none) and returns their count.
inline std::uint32_t put(unsigned char* to, const Bytes& from)
{
    if (!from.empty())
        std::memcpy(to, from.data(), from.size());
    return static_cast<std::uint32_t>(from.size());
}

inline std::uint32_t fail()
{
    lastError() = script().failError;
    return 0;
}

// One certificate check of the device: recorded, and answered as scripted.
inline std::uint32_t check(int kind, const unsigned char* der, std::uint32_t n)
{
    Script& s = script();
    const bool failing = static_cast<int>(s.checkCalls.size()) == s.checkFailsAt;
    s.checkCalls.push_back(kind);
    s.checkedCerts.emplace_back(der, der + n);
    return s.checkOk && !failing ? 1 : fail();
}

inline const VortaFunctionTable& scriptedTable()
{
    static const VortaFunctionTable t = [] {
        VortaFunctionTable f = vortaBuiltInFunctions();
        f.isCompatible = [](std::uint32_t mode) -> std::uint32_t {
            script().modes.push_back(mode);
            return script().compatibleAnswer;
        };
        f.getLastError = []() -> std::uint32_t { return lastError(); };
        f.getVortaInfo = [](void*, std::uint32_t index, void* vrt) -> std::uint32_t {
            Script& s = script();
            ++s.infoQueries;
            if (index < s.devices.size())
                std::memcpy(vrt, &s.devices[index], sizeof(VRT_STS_T));
            lastError() = s.infoAnswers.empty() ? 0 : s.infoAnswers[std::min<std::size_t>(index, s.infoAnswers.size() - 1)];
            return 0;
        };
        f.getTMRInfo = [](const void* vrt, std::uint32_t, std::uint32_t, void* tmr) -> std::uint32_t {
            Script& s = script();
            ++s.cardQueries;
            // The card of the device whose record was passed.
            std::size_t i = 0;
            while (i < s.devices.size() && std::memcmp(&s.devices[i], vrt, sizeof(VRT_STS_T)) != 0)
                ++i;
            if (i < s.cards.size())
                std::memcpy(tmr, &s.cards[i], sizeof(TMR_STS_T));
            lastError() = i < s.cardAnswers.size() ? s.cardAnswers[i] : 0;
            return 0;
        };
        f.getTimeEx = [](void*, const void*, unsigned char* t7) -> std::uint32_t {
            if (!script().timeOk)
                return fail();
            std::memcpy(t7, script().time7, 7);
            return 1;
        };
        f.getCACert = [](void*, const void*, unsigned char* b, std::uint32_t cap, std::uint32_t* n) -> std::uint32_t {
            Script& s = script();
            if (!s.caOk || s.caBuffer.size() > cap)
                return fail();
            *n = put(b, s.caBuffer);
            return 1;
        };
        f.getCACertEx = [](void*, const void*, unsigned char* b1, std::uint32_t, std::uint32_t* n1, unsigned char* b2,
                           std::uint32_t, std::uint32_t* n2) -> std::uint32_t {
            Script& s = script();
            if (!s.caExOk)
                return fail();
            *n1 = put(b1, s.ca1);
            *n2 = put(b2, s.ca2);
            return 1;
        };
        f.getCert = [](void*, const unsigned char*, std::uint8_t which, unsigned char* b, std::uint32_t,
                       std::uint32_t* n) -> std::uint32_t {
            Script& s = script();
            s.certWhich = which;
            if (!s.certOk)
                return fail();
            *n = put(b, s.userCert);
            return 1;
        };
        f.tmrListFiles = [](std::uint32_t, const unsigned char*, unsigned char* b, std::uint8_t* count) -> std::uint32_t {
            Script& s = script();
            s.capacityIn = *count;
            if (!s.listOk)
                return fail();
            put(b, Bytes(s.fileList.begin(), s.fileList.begin() + std::min<std::size_t>(s.fileList.size(), 512)));
            *count = s.fileCount;
            return 1;
        };
        f.beginSeq = [](void*, const unsigned char*) -> std::uint32_t {
            return script().seqAnswer != 0 ? script().seqAnswer : fail();
        };
        f.endSeq = [](void*, std::uint32_t) -> std::uint32_t {
            ++script().endCalls;
            return script().endAnswer != 0 ? script().endAnswer : fail();
        };
        f.checkCertPubCANv = [](void*, std::uint32_t, const unsigned char* der, std::uint32_t n) -> std::uint32_t {
            return check(1, der, n);
        };
        f.checkCertPubCARam = [](void*, std::uint32_t, const unsigned char* der, std::uint32_t n) -> std::uint32_t {
            return check(2, der, n);
        };
        f.checkCAAutoCert = [](void*, std::uint32_t, const unsigned char* der, std::uint32_t n) -> std::uint32_t {
            return check(3, der, n);
        };
        f.decryptHash = [](void*, std::uint32_t, const unsigned char*, std::uint32_t, unsigned char* b,
                           std::uint32_t cap, std::uint32_t* n) -> std::uint32_t {
            Script& s = script();
            if (!s.hashOk || s.hashOut.size() > cap)
                return fail();
            *n = put(b, s.hashOut);
            return 1;
        };
        f.encryptSignMsg = [](void*, std::uint32_t seq, std::uint8_t cipher, std::uint32_t, std::uint32_t,
                              std::uint8_t hash, std::uint32_t, unsigned char* result, std::uint32_t,
                              std::uint32_t* resultLength, unsigned char* iv, std::uint32_t block, std::uint32_t*,
                              VtCallback cb, void* ctx) -> std::uint32_t {
            StreamCall c;
            c.encrypt = true;
            c.seqId = seq;
            c.cipher = cipher;
            c.hash = hash;
            c.blockLength = block;
            c.ivIn.assign(iv, iv + block);
            c.result = result;
            c.resultLength = resultLength;
            c.iv = iv;
            c.callback = cb;
            c.context = ctx;
            return script().stream ? script().stream(c) : fail();
        };
        f.decryptMsg = [](void*, std::uint32_t seq, std::uint8_t cipher, std::uint32_t, std::uint32_t, std::uint32_t,
                          const unsigned char* key, std::uint32_t keyLength, unsigned char* iv, std::uint32_t block,
                          unsigned char*, std::uint32_t, std::uint32_t*, VtCallback cb, void* ctx) -> std::uint32_t {
            StreamCall c;
            c.seqId = seq;
            c.cipher = cipher;
            c.blockLength = block;
            if (keyLength > 0)
                c.keyBlock.assign(key, key + keyLength);
            c.ivIn.assign(iv, iv + block);
            c.iv = iv;
            c.callback = cb;
            c.context = ctx;
            return script().stream ? script().stream(c) : fail();
        };
        return f;
    }();
    return t;
}

// A device record with a state code, and a card record with an identifier.
inline VRT_STS_T deviceRecord(unsigned char state, unsigned char tag)
{
    VRT_STS_T v{};
    v.raw[VRT_STATE_OFFSET] = state;
    v.raw[0] = tag;  // tells the devices apart
    return v;
}
inline TMR_STS_T cardRecord(unsigned char idByte)
{
    TMR_STS_T t{};
    std::memset(t.raw + TMR_ID_OFFSET, idByte, TMR_ID_LENGTH);
    t.raw[0] = idByte;
    return t;
}

// The key manager on a Vorta profile, with the scripted device in place of
// the built-in set while `scripted` is on.
class VortaTest : public kmtest::TokenTest {
protected:
    void SetUp() override
    {
        kmtest::TokenTest::SetUp();
        script() = Script();
        lastError() = 0;
    }
    void TearDown() override
    {
        vortaSetFunctionTable(nullptr);
        kmtest::TokenTest::TearDown();
    }
    void useScript() { vortaSetFunctionTable(&scriptedTable()); }

    // A context on a Vorta profile; a card identifier makes the profile
    // name its card.
    MRVctx& makeVortaCtx(const std::string& cardId = std::string(), long profileType = MRVPROFILE_TYPE_VORTA23)
    {
        ctx.reset(new MRVctx);
        std::unique_ptr<MrvProfile> p(createProfileOfType(profileType));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_VORTA_TEST")));
        if (!cardId.empty()) {
            EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_VORTA_CARD_ID, cardId));
        }
        if (profileType == MRVPROFILE_TYPE_PKCS11) {
            EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(FAKEP11_PATH)));
        }
        ctx->cfgManager.init(ctx.get());
        EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
        EXPECT_EQ(0, ctx->keyManager.init(ctx.get()));
        return *ctx;
    }

    // How often `needle` occurs in the report.
    int reportCount(const std::string& needle)
    {
        const std::string r = reportText();
        int n = 0;
        for (std::size_t at = r.find(needle); at != std::string::npos; at = r.find(needle, at + 1))
            ++n;
        return n;
    }
};

// Waits until `done` holds, at most `seconds`.
inline bool eventually(const std::function<bool()>& done, int seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vtest

#endif
