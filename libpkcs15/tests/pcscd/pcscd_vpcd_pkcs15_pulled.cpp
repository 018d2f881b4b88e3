// A card pulled from the reader in the middle of an RSA key generation or a
// key import in the card's format, and put back with its files: on the
// ClassIC card simulator behind a real pcscd and the virtual reader, the
// operation is cut throughout its sequence of commands (taken from a
// complete run). The call must end with an error, and after the card is
// back and the application is read afresh, either the complete call's
// records are listed, each with its file, or no new key record and no new
// key file is left. pcscd and its companions are needs of their Debian
// packages.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libpkcs15/scpkcs15app.h"
#include "rsa_components.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "sc_card_classic.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"
#include "suite_part.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

const char* const kSoPin = "87654321";
const char* const kUserPin = "4711";
const char* const kLabel = "Pulled";
// The card stays out of the reader this long before it is put back.
const int kReinsertMs = 200;

class PcscdPkcs15Pulled : public smoke::PcscdCardSuite<PcscdPkcs15Pulled> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_pulled"); }
};

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

using pcscdkeys::rsaComponents;

// The reader with the simulated card, its application and the user PIN
// verified.
struct Session {
    std::unique_ptr<SCReaderPcsc> reader;
    SCCard_ClassIC* card = nullptr;
    std::unique_ptr<SCPkcs15Card> p15;
    SCPkcs15App* app = nullptr;
    std::string error;

    bool Connect()
    {
        reader.reset(new SCReaderPcsc(kReader));
        if (reader->Init(0) != SC_OK || reader->WaitForCardInsert(20000) != SC_OK)
            return fail("no card in the reader");
        SCReader::SetCardFactory(SCCard::CreateCard);
        if (reader->Connect(SC_RF_SHARED) != SC_OK)
            return fail("cannot connect");
        card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
        if (card == nullptr)
            return fail("the card got no ClassIC driver");
        return true;
    }
    // A new card: set up, with the default application written.
    bool Personalise()
    {
        SCSecurityObjectInfo info;
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams soInit;
        if (card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "PULLED", 6, nullptr, 0, kSoPin, &soInit,
                                 nullptr, nullptr, nullptr, 0) != SC_OK)
            return fail("cannot initialise the card");
        p15.reset(new SCPkcs15Card(card));
        if (p15->CreateNewDefaultPkcs15Profile(&app, info, "Pulled Token") != 0)
            return fail("no default profile");
        SCCard::PinInitParams user, so;
        if (p15->WritePkcs15Profile(app, kUserPin, &user, kSoPin, &so) != 0)
            return fail("profile not written");
        return true;
    }
    // The application read afresh from the card, the user PIN verified.
    bool ReadApplication()
    {
        p15.reset(new SCPkcs15Card(card));
        app = nullptr;
        if (p15->ReadProfileList() != 0 || (app = p15->GetProfile(0)) == nullptr || app->ReadProfile(true) != 0)
            return fail("the application does not read");
        SCPkcs15AuthObject* user = nullptr;
        if (app->FindAuthObject(0, &user) != 0 || user == nullptr)
            return fail("no user PIN");
        if (app->VerifyPin(user, kUserPin, true, nullptr) != 0)
            return fail("user PIN refused");
        return true;
    }
    void Close()
    {
        p15.reset();
        app = nullptr;
        if (reader) {
            reader->Disconnect(0);
            reader->Release();
            reader.reset();
        }
    }
    bool fail(const std::string& why)
    {
        error = why;
        return false;
    }
};

// The records the application lists under our label.
std::vector<void*> labelled(SCPkcs15App* app)
{
    SCPkcs15ObjectAttributeList byLabel;
    byLabel.AddStringAttribute(SC_ATTR_LABEL, kLabel, static_cast<unsigned int>(std::strlen(kLabel)));
    PointerList found(8);
    std::vector<void*> out;
    if (app->FindObjects(&byLabel, found, false) <= 0)
        return out;
    for (__ListPosition* pos = found.GetHeadPosition(); pos != nullptr;)
        out.push_back(PointerList::GetNext(pos));
    return out;
}

// The absolute paths of the files behind these records.
std::vector<std::vector<unsigned short>> valuePaths(SCPkcs15App* app, const std::vector<void*>& records)
{
    std::vector<std::vector<unsigned short>> out;
    for (void* record : records) {
        SCPkcs15PathObjectInfo* list = app->FindListWithObject(record);
        SCPkcs15PathObjectInfo* value = nullptr;
        if (list == nullptr || list->GetObjectValue(record, &value, true) < 0 || value == nullptr)
            continue;
        unsigned short count = 0;
        const unsigned short* ids = value->GetAbsolutePath(&count);
        if (ids != nullptr && count > 0)
            out.emplace_back(ids, ids + count);
    }
    return out;
}

// The files of the key's directory that may hold a new key: the files the
// complete run made and their neighbours (the next free identifiers).
std::vector<std::vector<unsigned short>> candidates(const std::vector<std::vector<unsigned short>>& made)
{
    std::set<std::vector<unsigned short>> out;
    for (const std::vector<unsigned short>& p : made)
        for (int d = -2; d <= 4; ++d) {
            std::vector<unsigned short> q = p;
            q.back() = static_cast<unsigned short>(q.back() + d);
            out.insert(q);
        }
    return {out.begin(), out.end()};
}

std::string hexPath(const std::vector<unsigned short>& p)
{
    std::string s;
    char buf[8];
    for (unsigned short id : p) {
        std::snprintf(buf, sizeof buf, "%04X", id);
        s += (s.empty() ? "" : "/") + std::string(buf);
    }
    return s;
}

// The end of a long log.
std::string tail(const std::string& log)
{
    return log.size() <= 1500 ? log : log.substr(log.size() - 1500);
}

struct Operation {
    const char* name;
    std::function<long(SCPkcs15App*)> run;
    // The directory files the call writes last, the private keys' first.
    std::size_t directories;
};

class PulledCard {
public:
    PulledCard(smoke::PcscdHarness& h, smoke::Proc& vicc) : h_(h), vicc_(vicc) {}

    // The simulated card (re)inserted with these switches, connected.
    bool Insert(Session& s, const std::vector<std::string>& switches, const std::string& log)
    {
        // A card that ended its connection itself may still be shown for a
        // moment: a new card must not be taken for it.
        vicc_.Stop();
        SCReaderPcsc watch(kReader);
        if (watch.Init(0) == SC_OK)
            watch.WaitForCardRemove(15000);
        std::vector<std::string> args = {"classic-empty"};
        args.insert(args.end(), switches.begin(), switches.end());
        if (!h_.StartVicc(vicc_, kViccPort, args, log))
            return s.fail("cannot start the virtual card");
        return s.Connect();
    }

    void Check(const Operation& op)
    {
        SCOPED_TRACE(op.name);
        const std::string cmdLog = h_.dir + "/cmds_" + op.name + ".log";
        std::size_t first = 0, last = 0;
        std::vector<std::vector<unsigned short>> made;
        {
            Session s;
            ASSERT_TRUE(Insert(s, {"cmdlog=" + cmdLog}, std::string("vicc_") + op.name + "0.log") &&
                        s.Personalise() && s.ReadApplication())
                << s.error << "\n" << vicc_.Output();
            first = readLines(cmdLog).size() + 1;
            const long r = op.run(s.app);
            ASSERT_EQ(r, 0) << std::hex << r << "\n" << vicc_.Output();
            last = readLines(cmdLog).size();
            s.Close();
            ASSERT_TRUE(s.Connect() && s.ReadApplication()) << s.error;
            const std::vector<void*> keys = labelled(s.app);
            ASSERT_FALSE(keys.empty()) << "the complete run lists no new key";
            records_ = keys.size();
            made = valuePaths(s.app, keys);
            ASSERT_FALSE(made.empty()) << "the complete run's keys name no file";
            for (const std::vector<unsigned short>& p : made)
                EXPECT_EQ(s.card->SelectByPath(p.data(), static_cast<unsigned short>(p.size()), nullptr), SC_OK)
                    << hexPath(p);
            s.Close();
        }
        ASSERT_LT(first, last);
        // Where the sequence creates its first file, and where the private
        // keys' directory file is complete: its first bytes are written
        // last, and the public keys' directory file follows.
        const std::vector<std::string> lines = readLines(cmdLog);
        std::size_t firstCreation = 0;
        std::vector<std::size_t> heads;
        for (std::size_t k = first; k <= last; ++k) {
            if (firstCreation == 0 && lines[k - 1].compare(3, 2, "E0") == 0)
                firstCreation = k;
            if (lines[k - 1].compare(3, 8, "D6 00 00") == 0)
                heads.push_back(k);
        }
        ASSERT_NE(firstCreation, 0u) << "no CREATE FILE";
        ASSERT_GE(heads.size(), op.directories);
        bounds_.first = first;
        bounds_.firstCreation = firstCreation;
        bounds_.privateWritten = op.directories > 1 ? heads[heads.size() - op.directories] : last + 1;
        // The next call runs after a pull at each point where the card is
        // left in another state: the first file made, the private keys'
        // directory file made but not complete, complete, and the last
        // command.
        bounds_.nextCall = {firstCreation + 1, bounds_.privateWritten - 1, bounds_.privateWritten,
                            bounds_.privateWritten + 1, last};
        const std::vector<std::vector<unsigned short>> probe = candidates(made);
        // CTest runs the rows in parts side by side (SUITE_TEST_PART).
        suitetest::TestPart part;
        for (std::size_t at : PullPoints(first, last)) {
            if (!part.next())
                continue;
            SCOPED_TRACE("pulled at command " + std::to_string(at) + " of " + std::to_string(first) + ".." +
                         std::to_string(last) + " (first file at " + std::to_string(firstCreation) +
                         ", private directory written at " + std::to_string(bounds_.privateWritten) + ")");
            Row(op, at, probe);
        }
    }

private:
    // Where the card is pulled: with SUITE_PULL_EVERY_COMMAND=1 at every
    // command of first..last; otherwise at each change of the card's state
    // (the first file made, the private keys' directory file complete, the
    // ends) and at every eighth command between, which keeps the run short
    // while every kind of cut is still met.
    std::vector<std::size_t> PullPoints(std::size_t first, std::size_t last) const
    {
        std::set<std::size_t> at;
        const char* every = std::getenv("SUITE_PULL_EVERY_COMMAND");
        const std::size_t stride = every != nullptr && std::string(every) == "1" ? 1 : 8;
        for (std::size_t k = first; k <= last; k += stride)
            at.insert(k);
        for (std::size_t k : {first, first + 1, last - 1, last})
            at.insert(k);
        for (std::size_t k : bounds_.nextCall)
            at.insert(k);
        at.insert(bounds_.firstCreation - 1);
        at.insert(bounds_.firstCreation);
        std::vector<std::size_t> points;
        for (std::size_t k : at)
            if (k >= first && k <= last)
                points.push_back(k);
        return points;
    }

    // The card pulled at command `at` of the operation.
    void Row(const Operation& op, std::size_t at, const std::vector<std::vector<unsigned short>>& probe)
    {
        const std::size_t first = bounds_.first;
        {
            const std::string rowLog = h_.dir + "/cmds_" + op.name + "_" + std::to_string(at) + ".log";
            Session s;
            // The pull point counts from the card's first command: a set-up
            // that took another number of commands (pcscd powering the card
            // up once more) is done again on a new card.
            std::size_t before = 0;
            for (int attempt = 0; attempt < 3 && before + 1 != first; ++attempt) {
                s.Close();
                std::remove(rowLog.c_str());
                ASSERT_TRUE(Insert(s, {"cmdlog=" + rowLog, "endat=" + std::to_string(at),
                                       "reinsert=" + std::to_string(kReinsertMs)},
                                   std::string("vicc_") + op.name + ".log") &&
                            s.Personalise() && s.ReadApplication())
                    << s.error << "\n" << tail(vicc_.Output());
                before = readLines(rowLog).size();
            }
            ASSERT_EQ(before + 1, first) << "the set-up took another number of commands";
            const long r = op.run(s.app);
            EXPECT_LT(r, 0) << "the call reported success with the card pulled";
            s.Close();

            // The card comes back by itself; pcscd may show the old card for
            // a moment, so a failed first read is tried again.
            Session again;
            bool back = false;
            for (int attempt = 0; attempt < 40 && !back; ++attempt) {
                if (attempt > 0) {
                    again.Close();
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                back = again.Connect() && again.ReadApplication();
            }
            ASSERT_TRUE(back) << again.error << " (the call answered " << std::hex << r << ")\n" << tail(vicc_.Output());
            // The clean-up that could not reach the pulled card runs when the
            // application is read again: the records are those of before the
            // call (and no key or key file is left) or those of the complete
            // call, each with its file; never a private key without its
            // public one.
            const std::vector<void*> left = labelled(again.app);
            const std::size_t leftRecords = left.size();
            EXPECT_TRUE(left.empty() || left.size() == records_) << left.size() << " key records left";
            if (left.empty()) {
                for (const std::vector<unsigned short>& p : probe)
                    EXPECT_NE(again.card->SelectByPath(p.data(), static_cast<unsigned short>(p.size()), nullptr),
                              SC_OK)
                        << "left on the card by the call: " << hexPath(p);
            } else {
                for (const std::vector<unsigned short>& p : valuePaths(again.app, left))
                    EXPECT_EQ(again.card->SelectByPath(p.data(), static_cast<unsigned short>(p.size()), nullptr),
                              SC_OK)
                        << "a key listed without its file " << hexPath(p);
            }
            // Whatever the pull left does not stand in the way of the next
            // call, nor is it listed beside the new key.
            if (bounds_.nextCall.count(at) == 0) {
                again.Close();
                return;
            }
            const long next = op.run(again.app);
            EXPECT_EQ(next, 0) << "the next call fails: " << std::hex << next;
            again.Close();
            ASSERT_TRUE(again.Connect() && again.ReadApplication()) << again.error;
            EXPECT_EQ(labelled(again.app).size(), records_ + leftRecords) << "records after the next call";
            again.Close();
        }
    }

    smoke::PcscdHarness& h_;
    smoke::Proc& vicc_;
    std::size_t records_ = 0;  // the records a complete call makes
    struct {
        std::size_t first = 0, firstCreation = 0, privateWritten = 0;
        std::set<std::size_t> nextCall;
    } bounds_;  // command numbers of the complete call
};

TEST_F(PcscdPkcs15Pulled, GenerationLeavesNoKeyOrFile)
{
    const unsigned char id = 0x71;
    const Operation generation = {"generation", [&](SCPkcs15App* app) {
                                      SCPkcs15ObjectAttributeList prv, pub;
                                      prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
                                      prv.AddStringAttribute(SC_ATTR_LABEL, kLabel, 6);
                                      prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
                                      prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
                                      pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
                                      pub.AddStringAttribute(SC_ATTR_LABEL, kLabel, 6);
                                      pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
                                      void* hPrv = nullptr;
                                      void* hPub = nullptr;
                                      return app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
                                  },
                                  2};
    PulledCard(h, vicc).Check(generation);
}

TEST_F(PcscdPkcs15Pulled, ImportInCardFormatLeavesNoKeyOrFile)
{
    const std::vector<std::vector<unsigned char>> c = rsaComponents(1024);
    ASSERT_EQ(c.size(), 8u);
    const unsigned char id = 0x72;
    const Operation import = {"import", [&](SCPkcs15App* app) {
                                  SCPkcs15ObjectAttributeList attrs;
                                  attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
                                  attrs.AddStringAttribute(SC_ATTR_LABEL, kLabel, 6);
                                  attrs.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
                                  const SCPkcs15AttributeType order[] = {
                                      SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT,
                                      SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT, SC_ATTR_RSA_PRKEY_PRIME1,
                                      SC_ATTR_RSA_PRKEY_PRIME2,    SC_ATTR_RSA_PRKEY_EXPONENT1,
                                      SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
                                  };
                                  for (std::size_t i = 0; i < 8; ++i)
                                      attrs.AddIntegerAttribute(order[i], c[i].data(),
                                                                static_cast<unsigned int>(c[i].size()));
                                  void* key = nullptr;
                                  return app->CreateObject(&attrs, &key, 0);
                              },
                              1};
    PulledCard(h, vicc).Check(import);
}

}  // namespace
