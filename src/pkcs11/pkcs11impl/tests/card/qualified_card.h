// A card double for the qualified-signature part: the in-memory card of the
// PKCS#15 tests with the SigG directory 3F00 DF01 (user key EFD5, user
// certificate C000, root CA key B000), life states in the headers it
// answers, access conditions per file and operation, the key information of
// the selected key file, writes and resizes that can be refused with a
// chosen code, and a card that is pulled once a given command is reached.
#ifndef PKCS11IMPL_TESTS_QUALIFIED_CARD_H
#define PKCS11IMPL_TESTS_QUALIFIED_CARD_H

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libpkcs15/tests/pkcs15_fakecard.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"

namespace qualtest {

class QualCard : public p15test::FakeCard {
public:
    using FakeCard::ReadBinaryFile;
    using FakeCard::ReadBinaryFilePart;
    using FakeCard::SelectFileByPath;
    // Condition lists by path and operation kind; what is not listed is
    // always allowed.
    std::map<std::pair<Path, std::uint32_t>, std::vector<std::uint16_t>> rules;
    // Life state of the header a selection answers, by path.
    std::map<Path, SCFileLifeStatus> life;
    long analyseResult = 0;
    // The key information of the key file: the call's result, the origin
    // and the lengths it reports.
    long keyResult = 0;
    int keyOrigin = SC_RSA_KEY_ORIGIN_GENERATED;
    unsigned short modulusLength = 256, exponentLength = 3;
    // Non-zero: WRITE BINARY or the resize is answered with this code.
    long writeResult = 0;
    long resizeAnswer = 0;
    // The first command whose log text begins with this pulls the card:
    // it and every later command answer SC_E_CARD_REMOVED.
    std::string pullAt;
    bool pulled = false;

    long ChangeDirByPath(const unsigned short* p, unsigned short n, SCFileHeader** header) override
    {
        if (gone("CD_PATH" + ids(p, n)))
            return SC_E_CARD_REMOVED;
        return withLife(FakeCard::ChangeDirByPath(p, n, header), header);
    }
    long SelectFileByPath(const unsigned short* p, unsigned short n, SCFileHeader** header) override
    {
        if (gone("SELECT_PATH" + ids(p, n)))
            return SC_E_CARD_REMOVED;
        return withLife(FakeCard::SelectFileByPath(p, n, header), header);
    }
    long SelectFileById(unsigned short fid, SCFileHeader** header) override
    {
        if (gone("SELECT" + ids(&fid, 1)))
            return SC_E_CARD_REMOVED;
        return withLife(FakeCard::SelectFileById(fid, header), header);
    }
    long ReadBinaryFile(unsigned char* buffer, unsigned short size) override
    {
        if (gone("READ 0 " + std::to_string(size)))
            return SC_E_CARD_REMOVED;
        return FakeCard::ReadBinaryFile(buffer, size);
    }
    long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size) override
    {
        if (gone("READ " + std::to_string(offset) + " " + std::to_string(size)))
            return SC_E_CARD_REMOVED;
        return FakeCard::ReadBinaryFilePart(offset, buffer, size);
    }
    long WriteBinaryFile(const unsigned char* data, unsigned short size) override
    {
        const std::string text = "WRITE " + std::to_string(size);
        if (gone(text))
            return SC_E_CARD_REMOVED;
        commands.push_back(text);
        if (writeResult != 0)
            return writeResult;
        auto it = fs.find(sel);
        if (it == fs.end() || it->second.dir)
            return SC_E_BAD_USAGE;
        if (size > it->second.data.size())
            return SC_E_FILE_TOO_SMALL;
        std::copy(data, data + size, it->second.data.begin());
        return 0;
    }
    // The file of the current directory is resized; it stays selected.
    long ResizeBinaryFile(unsigned short fid, int size, SCFileHeader**) override
    {
        const std::string text = "RESIZE" + ids(&fid, 1) + " " + std::to_string(size);
        if (gone(text))
            return SC_E_CARD_REMOVED;
        commands.push_back(text);
        if (resizeAnswer != 0)
            return resizeAnswer;
        Path p = cwd;
        p.push_back(fid);
        auto it = fs.find(p);
        if (it == fs.end())
            return SC_E_FILE_NOT_FOUND;
        it->second.data.assign(static_cast<size_t>(size), 0);
        sel = p;
        return 0;
    }
    long EraseBinaryFile() override
    {
        if (gone("ERASE"))
            return SC_E_CARD_REMOVED;
        return FakeCard::EraseBinaryFile();
    }
    // The conditions of the rules table; the log names the path, the
    // operations and the identifiers of the headers handed in.
    long AnalyseAccessConditions(const unsigned short* p, unsigned short n, SCAccessInfo* infos, int infoCount,
                                 SCFileHeader** headers, int headerCount, bool, const SCSecurityObjectInfo*) override
    {
        std::string text = "ANALYSE" + ids(p, n) + " ops";
        for (int i = 0; i < infoCount; ++i)
            text += " " + std::to_string(infos[i].operation);
        text += " headers";
        for (int i = 0; i < headerCount; ++i) {
            const unsigned short fid = headers[i] != nullptr ? headers[i]->GetFid() : 0;
            text += ids(&fid, 1);
        }
        if (gone(text))
            return SC_E_CARD_REMOVED;
        commands.push_back(text);
        if (analyseResult != 0)
            return analyseResult;
        const Path path(p, p + n);
        for (int i = 0; i < infoCount; ++i) {
            auto it = rules.find({path, infos[i].operation});
            const bool set = it == rules.end()
                                 ? infos[i].SetConditionAlways()
                                 : infos[i].SetConditions(it->second.empty() ? nullptr : it->second.data(),
                                                          static_cast<int>(it->second.size()));
            if (!set)
                return SC_E_NO_MEMORY;
        }
        return 0;
    }
    long RsaGetPublicKey(unsigned short* modLen, unsigned short* expLen, unsigned char* modulus,
                         unsigned char* exponent, SCRsaKeyOrigin* origin, unsigned char ref) override
    {
        char cell[48];
        const bool buffers = modulus != nullptr || exponent != nullptr;
        std::snprintf(cell, sizeof cell, "KEYINFO %02X%s", ref, buffers ? " +out" : "");
        if (gone(cell))
            return SC_E_CARD_REMOVED;
        commands.push_back(cell);
        if (modLen != nullptr)
            *modLen = modulusLength;
        if (expLen != nullptr)
            *expLen = exponentLength;
        if (origin != nullptr)
            *origin = static_cast<SCRsaKeyOrigin>(keyOrigin);
        return keyResult;
    }

    static std::string ids(const unsigned short* p, unsigned short n)
    {
        std::string s;
        char cell[8];
        for (unsigned short i = 0; i < n; ++i) {
            std::snprintf(cell, sizeof cell, " %04X", p[i]);
            s += cell;
        }
        return s;
    }

private:
    bool gone(const std::string& text)
    {
        if (!pulled && !pullAt.empty() && text.compare(0, pullAt.size(), pullAt) == 0)
            pulled = true;
        if (pulled)
            commands.push_back("PULLED " + text);
        return pulled;
    }
    long withLife(long r, SCFileHeader** header)
    {
        if (r == 0 && header != nullptr && *header != nullptr && *header != SCFileHeader::NoneMarker()) {
            auto it = life.find(sel);
            if (it != life.end())
                (*header)->SetLifeStatus(it->second);
        }
        return r;
    }
};

}  // namespace qualtest

#endif
