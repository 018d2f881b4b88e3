// The driver double of the profile and PIN-initialisation tests: the file
// system double, plus DF creation, PIN set-up (with its check-only pass),
// blocking, a serial number and card information with PIN lengths and the
// flag word. Every PIN value sent is kept in pinData (never in the log).
#ifndef LIBPKCS15_TESTS_PKCS15_PROFILECARD_H
#define LIBPKCS15_TESTS_PKCS15_PROFILECARD_H

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "pkcs15_fakecard.h"

namespace p15test {

class ProfileCard : public FakeCard {
public:
    static constexpr std::uint32_t kCheckOnly = 0x8000000;
    static constexpr std::uint32_t kNoValue = 0x0020;

    unsigned char minPin = 4, maxPin = 8, padChar = 0xFF;
    // Flag word of the card information (bit 0x1 files writable).
    std::uint32_t flagWord = 0x1;
    // Non-zero: the answer of the check-only pass, or of every real set-up.
    long checkAnswer = 0;
    long initAnswer = 0;
    // References whose set-up is refused with the code given.
    std::map<unsigned char, long> initRefusal;
    // DFs whose creation is refused with the code given.
    std::map<unsigned short, long> mkdirRefusal;
    // The parameters of the last real set-up, by reference.
    std::map<unsigned char, SCCard::PinInitParams> lastParams;

    long GetCardInfo(SCCardInfo_t* info) const override
    {
        std::memset(info, 0, sizeof *info);
        info->capabilities[0] = minPin;
        info->capabilities[1] = maxPin;
        info->capabilities[2] = padChar;
        for (int b = 0; b < 4; ++b)
            info->capabilities[8 + b] = static_cast<unsigned char>(flagWord >> (8 * b));
        info->cardType = cardType;
        info->model = model;
        return 0;
    }
    long GetCardSerialNumber(unsigned char* buffer, unsigned int length) override
    {
        static const unsigned char serial[] = {0x12, 0x34, 0x56, 0x78};
        if (length < sizeof serial)
            return SC_E_BAD_PARAMS;
        std::memcpy(buffer, serial, sizeof serial);
        return sizeof serial;
    }
    long CreateDir(int, unsigned short fid, const unsigned char* name, unsigned short nameLength, SCFileLifeStatus,
                   unsigned long long accessTemplate, const SCSecurityObjectInfo&, SCFileHeader**) override
    {
        char t[16];
        std::snprintf(t, sizeof t, "%llX", accessTemplate);
        commands.push_back("MKDIR " + hex4(fid) + " " + t + " " + nameOf(name, nameLength));
        auto bad = mkdirRefusal.find(fid);
        if (bad != mkdirRefusal.end())
            return bad->second;
        Path p = cwd;
        p.push_back(fid);
        fs[p].dir = true;
        cwd = p;
        sel = p;
        return 0;
    }
    long InitializePin(unsigned char ref, PinInitParams& params, const char* value, int length,
                       const SCSecurityObjectInfo*) override
    {
        const std::uint32_t flags = static_cast<std::uint32_t>(params.pinFlags);
        const bool check = (flags & kCheckOnly) != 0;
        commands.push_back("INIT " + hex2(ref) + (check ? " check" : ""));
        if (check)
            return checkAnswer;
        const std::string v = value == nullptr ? std::string() : length < 0 ? std::string(value)
                                                                            : std::string(value, length);
        pinData.push_back(v);
        auto bad = initRefusal.find(ref);
        if (bad != initRefusal.end())
            return bad->second;
        if (initAnswer != 0)
            return initAnswer;
        lastParams[ref] = params;
        Pin& p = pins[ref];
        p.value = v;
        p.initialised = (flags & kNoValue) == 0;
        p.tries = p.maxTries = params.pinTryLimit > 0 ? params.pinTryLimit : 3;
        if (params.pukValue != nullptr)
            p.puk = params.pukValueLength < 0 ? std::string(params.pukValue)
                                              : std::string(params.pukValue, params.pukValueLength);
        return 0;
    }
    long BlockPin(unsigned char ref) override
    {
        commands.push_back("BLOCK " + hex2(ref));
        auto it = pins.find(ref);
        if (it == pins.end())
            return SC_E_FILE_NOT_FOUND;
        it->second.tries = 0;
        return 0;
    }

    static std::string hex2(unsigned char b)
    {
        char t[4];
        std::snprintf(t, sizeof t, "%02X", b);
        return t;
    }
    static std::string hex4(unsigned short v)
    {
        char t[8];
        std::snprintf(t, sizeof t, "%04X", v);
        return t;
    }

private:
    static std::string nameOf(const unsigned char* name, unsigned short n)
    {
        std::string s;
        bool text = true;
        for (unsigned short i = 0; i < n; ++i)
            text = text && name[i] >= 0x20 && name[i] < 0x7F;
        if (text)
            return std::string(reinterpret_cast<const char*>(name), n);
        for (unsigned short i = 0; i < n; ++i)
            s += hex2(name[i]);
        return s;
    }
};

}  // namespace p15test

#endif
