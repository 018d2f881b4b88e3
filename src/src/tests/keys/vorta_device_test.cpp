// The key manager's Vorta device entry points: on the system's own function
// set (every call answers 0), and on a scripted device that answers device
// counts, card records, certificates, file lists, sequences and checks.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/src/tests/keys/vorta_test_support.h"

namespace {

using vtest::Bytes;
using vtest::script;

// Certificates made by the openssl command line once for the suite: two
// self-signed CAs, a CA certified by the first (not self-signed) and a
// self-signed certificate that is no CA.
struct Certs {
    Bytes ca1, ca2, sub, leaf;
};

const Certs& certs()
{
    static const Certs c = [] {
        suitetest::ScratchDir dir;
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
        const bool ok = suitetest::run(
            dir, "openssl req -x509 " + ec + " -keyout ca1.key -subj /CN=vca1 -days 30" + ca +
                     " -outform DER -out ca1.der && "
                     "openssl req -x509 " + ec + " -keyout ca2.key -subj /CN=vca2 -days 30" + ca +
                     " -outform DER -out ca2.der && "
                     "openssl x509 -inform DER -in ca1.der -out ca1.pem && "
                     "openssl req -new " + ec + " -keyout sub.key -subj /CN=vsub -out sub.csr && "
                     "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign\\n' > ext && "
                     "openssl x509 -req -in sub.csr -CA ca1.pem -CAkey ca1.key -set_serial 7 -days 30 "
                     "-extfile ext -outform DER -out sub.der && "
                     "openssl req -x509 " + ec + " -keyout leaf.key -subj /CN=vleaf -days 30 "
                     "-addext basicConstraints=critical,CA:FALSE -outform DER -out leaf.der");
        if (!ok)
            throw std::runtime_error("openssl could not make the test certificates");
        Certs r;
        r.ca1 = suitetest::readFile<Bytes>(dir.file("ca1.der"));
        r.ca2 = suitetest::readFile<Bytes>(dir.file("ca2.der"));
        r.sub = suitetest::readFile<Bytes>(dir.file("sub.der"));
        r.leaf = suitetest::readFile<Bytes>(dir.file("leaf.der"));
        return r;
    }();
    return c;
}

// One CA buffer entry: the 2-byte field, then the certificate.
void entry(Bytes& to, const Bytes& der)
{
    to.push_back(0xAB);
    to.push_back(0xCD);
    to.insert(to.end(), der.begin(), der.end());
}

std::string subjectCN(const SignedCertificate& c)
{
    MemFile m;
    EXPECT_GT(c.write(&m), 0);
    const std::string der(reinterpret_cast<const char*>(m[0]), static_cast<std::size_t>(m.length()));
    for (const char* cn : {"vca1", "vca2", "vsub", "vleaf"})
        if (der.find(cn) != std::string::npos)
            return cn;
    return "?";
}

class VortaBuiltIn : public vtest::VortaTest {};

TEST_F(VortaBuiltIn, EveryDeviceOperationFailsTheWayADeviceFailureDoes)
{
    MRVctx& c = makeVortaCtx();
    KeyManager& km = c.keyManager;

    EXPECT_EQ(0, km.vtIsCompatible(VT_MODE_CLASSIC));
    EXPECT_EQ(0, km.vortaCompatible);
    EXPECT_EQ(1, reportCount("<I>KeyManager::vtIsCompatible: VtIsCompatible: 0</I>"));

    EXPECT_EQ(0, KeyManager::getNofVortas());

    TMR_STS_T tmr;
    VRT_STS_T vrt;
    std::memset(&tmr, 0x11, sizeof tmr);
    EXPECT_EQ(23, km.getVortaTMRStatus(tmr, vrt));
    EXPECT_EQ(1, reportCount("<E>KeyManager::getVortaTMRStatus: VtGetVortaInfo. VtGetLastError: 0</E>"));
    EXPECT_EQ(0x11, tmr.raw[0]) << "no card: the records are left alone";

    c.lastDevError = 99;
    long y = 1, mo = 2, d = 3, h = 4, mi = 5, s = 6;
    EXPECT_EQ(EKM_VRT_COM, km.getDeviceTime(y, mo, d, h, mi, s));
    EXPECT_EQ(0u, c.lastDevError) << "the library's last error is kept";
    EXPECT_EQ(1, reportCount("KeyManager::getDeviceTime: VtGetTimeEx nie powiodlo sie"));
    EXPECT_EQ(1, y);
    EXPECT_EQ(6, s);

    std::uint32_t id = 0;
    EXPECT_EQ(EKM_VRT_COM, km.beginVrtSequence(&id));
    EXPECT_EQ(0u, id);
    EXPECT_EQ(EKM_OK, km.endVrtSequence(&id)) << "nothing open";

    const unsigned char sig[4] = {1, 2, 3, 4};
    const unsigned char digest[20] = {};
    EXPECT_EQ(17, km.verifySignatureRsaVorta(5, sig, 4, digest, 20, LV_HASH_DHF_ALGO_SHA1));
    EXPECT_EQ(EKM_BAD_ARGS, km.verifySignatureRsaVorta(5, sig, 0, digest, 20, LV_HASH_DHF_ALGO_SHA1));

    SignedCertificate cert;
    MemFile der(const_cast<unsigned char*>(certs().ca1.data()), static_cast<long>(certs().ca1.size()), 0);
    ASSERT_GT(cert.read(&der, static_cast<long>(certs().ca1.size()), 0), 0);
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(EKM_VRT_COM, km.verifyCrtOnVorta(9, cert, kind));
    }
    EXPECT_THROW(km.verifyCrtOnVorta(9, cert, 4), ZirizException);
    EXPECT_THROW(km.verifyCrtOnVorta(0, cert, 1), ZirizException);

    SignedCertificate user;
    EXPECT_EQ(21, km.vortaReadUserCrt(user, 2));
    ASNsequenceList<SignedCertificate> cas;
    EXPECT_EQ(21, km.vortaReadCaCerts(cas));
    int size = 5;
    EXPECT_EQ(EKM_VRT_COM, km.vortaGetFileSize(1, nullptr, 3, size));
    EXPECT_EQ(EKM_BAD_ARGS, km.vtWriteCACert(certs().ca1.data(), 0));
    EXPECT_EQ(EKM_VRT_COM, km.vtWriteCACert(certs().ca1.data(), static_cast<int>(certs().ca1.size())));
}

TEST_F(VortaBuiltIn, OperationsThatCheckTheDeviceKindRefuseOtherProfiles)
{
    MRVctx& c = makeVortaCtx(std::string(), MRVPROFILE_TYPE_PKCS11);
    KeyManager& km = c.keyManager;
    long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(3, km.getDeviceTime(y, mo, d, h, mi, s));
    EXPECT_EQ(3, km.vtWriteCACert(certs().ca1.data(), static_cast<int>(certs().ca1.size())));
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    int na = 0, nb = 0;
    EXPECT_EQ(3, km.vtGetCACertEx(&a, &na, &b, &nb));
    EXPECT_EQ(EKM_BAD_ARGS, km.vtGetCACertEx(nullptr, &na, &b, &nb));
    std::uint32_t id = 0;
    EXPECT_THROW(km.beginVrtSequence(&id), ZirizException);
    EXPECT_THROW(km.endVrtSequence(&id), ZirizException);
    EXPECT_THROW(km.beginVrtSequenceIfNeededForMsgProcess(&id, 1), ZirizException);
    const unsigned char sig[1] = {1};
    EXPECT_THROW(km.verifySignatureRsaVorta(1, sig, 1, sig, 1, LV_HASH_DHF_ALGO_SHA1), ZirizException);
    EXPECT_THROW(km.writeAliasPass(), ZirizException);
    EXPECT_THROW(km.readAliasPass(), ZirizException);
    EXPECT_THROW(km.cleanAliasPass(), ZirizException);
}

TEST_F(VortaBuiltIn, WaitingWithoutADeviceEndsAfterFivePolls)
{
    const auto start = std::chrono::steady_clock::now();
    KeyManager::waitForVorta();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 4.9);
    EXPECT_LT(seconds, 7.0);
}

class VortaScripted : public vtest::VortaTest {};

TEST_F(VortaScripted, DeviceCountFollowsTheInformationAnswers)
{
    useScript();
    struct Case {
        const char* what;
        std::vector<std::uint32_t> answers;
        int count;
        int queries;
    } cases[] = {
        {"two more, then the last", {1, 1, 531}, 3, 3},
        {"the only device", {531}, 1, 1},
        {"an answer that is neither", {1, 7}, 0, 2},
        {"no answer", {0}, 0, 1},
        {"every index says more: bounded at 256 queries", {1}, 0, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script().infoAnswers = c.answers;
        script().infoQueries = 0;
        EXPECT_EQ(c.count, KeyManager::getNofVortas());
        EXPECT_EQ(c.queries, script().infoQueries);
    }
}

TEST_F(VortaScripted, CardStatusFindsTheProfilesCard)
{
    useScript();
    struct Case {
        const char* what;
        std::string cardId;  // empty: the profile names no card
        std::vector<VRT_STS_T> devices;
        std::vector<std::uint32_t> infoAnswers;
        std::vector<std::uint32_t> cardAnswers;
        int result;
        int chosen;  // index of the device copied out, -1 zero-filled, -2 untouched
        int errorEntries;
    } cases[] = {
        {"one card", "", {vtest::deviceRecord(3, 1)}, {531}, {1}, 0, 0, 1},
        {"two cards and the profile names none", "", {vtest::deviceRecord(3, 1), vtest::deviceRecord(3, 2)},
         {1, 531}, {1, 531}, 43, -1, 2},
        {"a device in another state is not asked", "", {vtest::deviceRecord(1, 1), vtest::deviceRecord(4, 2)},
         {1, 531}, {1, 1}, 0, 1, 2},
        {"a card query without answer", "", {vtest::deviceRecord(2, 1)}, {531}, {9}, 23, -2, 1},
        {"matching: the card with the profile's identifier", std::string(16, '\x22'),
         {vtest::deviceRecord(3, 1), vtest::deviceRecord(3, 2), vtest::deviceRecord(3, 3)}, {1, 1, 531},
         {1, 1, 1}, 0, 1, 2},
        {"matching: no card has it", std::string(16, '\x77'), {vtest::deviceRecord(3, 1)}, {531}, {1}, 23, -2, 1},
        {"the walk stops at an answer that is neither", "", {vtest::deviceRecord(3, 1), vtest::deviceRecord(3, 2)},
         {5}, {1, 1}, 23, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MRVctx& ctx = makeVortaCtx(c.cardId);
        script().devices = c.devices;
        script().infoAnswers = c.infoAnswers;
        script().cardAnswers = c.cardAnswers;
        script().cards.clear();
        for (std::size_t i = 0; i < c.devices.size(); ++i)
            script().cards.push_back(vtest::cardRecord(static_cast<unsigned char>(0x11 * (i + 1))));
        TMR_STS_T tmr;
        VRT_STS_T vrt;
        std::memset(&tmr, 0x5A, sizeof tmr);
        std::memset(&vrt, 0x5A, sizeof vrt);
        EXPECT_EQ(c.result, ctx.keyManager.getVortaTMRStatus(tmr, vrt));
        EXPECT_EQ(c.errorEntries, reportCount("KeyManager::getVortaTMRStatus: VtGetVortaInfo. VtGetLastError: "));
        if (c.chosen >= 0) {
            EXPECT_EQ(0, std::memcmp(&vrt, &c.devices[c.chosen], sizeof vrt));
            EXPECT_EQ(0, std::memcmp(&tmr, &script().cards[c.chosen], sizeof tmr));
        } else if (c.chosen == -1) {
            EXPECT_EQ(std::vector<unsigned char>(sizeof tmr, 0), std::vector<unsigned char>(tmr.raw, tmr.raw + sizeof tmr));
            EXPECT_EQ(std::vector<unsigned char>(sizeof vrt, 0), std::vector<unsigned char>(vrt.raw, vrt.raw + sizeof vrt));
        } else {
            EXPECT_EQ(0x5A, tmr.raw[20]);
            EXPECT_EQ(0x5A, vrt.raw[20]);
        }
    }
}

TEST_F(VortaScripted, AProfileCardThatIsNeitherSetNorDefaultIsAnInternalError)
{
    useScript();
    script().infoAnswers = {531};
    MRVctx& c = makeVortaCtx();
    ASSERT_EQ(0, c.cfgManager.getProfile()->setAttr(MRVPROFILE_ATTR_VORTA_CARD_ID | MRVPROFILE_ATTR_FLAG_NONE,
                                                     std::string()));
    TMR_STS_T tmr;
    VRT_STS_T vrt;
    EXPECT_THROW(c.keyManager.getVortaTMRStatus(tmr, vrt), ZirizException);
    EXPECT_EQ(0, script().infoQueries) << "raised before the device is asked";
}

TEST_F(VortaScripted, CaCertificatesKeepOnlyNewSelfSignedCAs)
{
    useScript();
    MRVctx& c = makeVortaCtx();
    const Certs& k = certs();
    script().caOk = true;
    entry(script().caBuffer, k.ca1);
    entry(script().caBuffer, k.leaf);  // not a CA
    entry(script().caBuffer, k.sub);   // a CA, not self-signed
    entry(script().caBuffer, k.ca1);   // a second copy
    entry(script().caBuffer, k.ca2);
    ASNsequenceList<SignedCertificate> list;
    ASSERT_EQ(EKM_OK, c.keyManager.vortaReadCaCerts(list));
    std::vector<std::string> names, mirrored;
    for (__ListPosition* at = list.GetHeadPosition(); at != nullptr;)
        names.push_back(subjectCN(*list.GetNext(at)));
    for (__ListPosition* at = c.keyManager.vortaCaCerts.GetHeadPosition(); at != nullptr;)
        mirrored.push_back(subjectCN(*c.keyManager.vortaCaCerts.GetNext(at)));
    EXPECT_EQ((std::vector<std::string>{"vca1", "vca2"}), names);
    EXPECT_EQ(names, mirrored);
}

TEST_F(VortaScripted, DamagedCaBuffersFailAndKeepWhatWasRead)
{
    useScript();
    const Certs& k = certs();
    struct Case {
        const char* what;
        Bytes tail;  // after one good CA entry
    } cases[] = {
        {"a certificate cut short", Bytes{0, 0, k.ca2[0], k.ca2[1], k.ca2[2], k.ca2[3]}},
        {"a lone octet of a length field", Bytes{0}},
        {"a length field without a certificate", Bytes{0, 0}},
        {"not DER", Bytes{0, 0, 0x04, 0x02, 0x41, 0x42}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        MRVctx& c = makeVortaCtx();
        script().caOk = true;
        script().caBuffer.clear();
        entry(script().caBuffer, k.ca1);
        script().caBuffer.insert(script().caBuffer.end(), cs.tail.begin(), cs.tail.end());
        ASNsequenceList<SignedCertificate> list;
        EXPECT_EQ(21, c.keyManager.vortaReadCaCerts(list));
        EXPECT_EQ(1, list.GetCount()) << "the certificate appended before the failure stays";
        EXPECT_EQ(0, c.keyManager.vortaCaCerts.GetCount()) << "the mirror is set only on success";
    }
}

TEST_F(VortaScripted, UserCertificateIsReadFromTheCard)
{
    useScript();
    MRVctx& c = makeVortaCtx();
    struct Case {
        const char* what;
        bool ok;
        Bytes cert;
        int which;
        int result;
    } cases[] = {
        {"the signing certificate", true, certs().leaf, 2, EKM_OK},
        {"the encryption certificate", true, certs().ca2, 1, EKM_OK},
        {"not a certificate", true, Bytes{0x30, 0x03, 0x02, 0x01, 0x05}, 2, 21},
        {"nothing delivered", true, Bytes{}, 2, 21},
        {"the device fails", false, certs().leaf, 2, 21},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        script().certOk = cs.ok;
        script().userCert = cs.cert;
        SignedCertificate cert;
        EXPECT_EQ(cs.result, c.keyManager.vortaReadUserCrt(cert, cs.which));
        EXPECT_EQ(cs.which, script().certWhich);
        if (cs.result == EKM_OK) {
            MemFile out;
            ASSERT_GT(cert.write(&out), 0);
            EXPECT_EQ(cs.cert, Bytes(out[0], out[0] + out.length()));
        }
    }
    EXPECT_EQ(1, reportCount("KeyManager::vortaReadUserCrt: VtGetCert nie powiodlo sie"));
}

TEST_F(VortaScripted, FileSizeComesFromTheCardsFileList)
{
    useScript();
    MRVctx& c = makeVortaCtx();
    // Entries: identifier, an octet not read, the size in machine order.
    Bytes list;
    for (std::uint16_t id : {3, 9, 200}) {
        const std::uint16_t size = static_cast<std::uint16_t>(id * 100 + 1);
        list.push_back(static_cast<unsigned char>(id));
        list.push_back(0xEE);
        list.resize(list.size() + 2);
        std::memcpy(&list[list.size() - 2], &size, 2);
    }
    script().listOk = true;
    script().fileList = list;
    struct Case {
        const char* what;
        std::uint8_t count;
        unsigned char id;
        int size;
    } cases[] = {
        {"first entry", 3, 3, 301},
        {"last entry", 3, 200, 20001},
        {"absent", 3, 4, -1},
        {"beyond the count written", 2, 200, -1},
        {"no entries", 0, 3, -1},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        script().fileCount = cs.count;
        int size = 77;
        EXPECT_EQ(EKM_OK, c.keyManager.vortaGetFileSize(1, nullptr, cs.id, size));
        EXPECT_EQ(cs.size, size);
        EXPECT_EQ(128, script().capacityIn);
    }
}

TEST_F(VortaScripted, SequencesClockAndChecksFollowTheDevice)
{
    useScript();
    MRVctx& c = makeVortaCtx();
    KeyManager& km = c.keyManager;

    script().seqAnswer = 0x42;
    std::uint32_t id = 0;
    ASSERT_EQ(EKM_OK, km.beginVrtSequence(&id));
    EXPECT_EQ(0x42u, id);
    script().failError = 0x3003;
    EXPECT_EQ(EKM_VRT_COM, km.endVrtSequence(&id));
    EXPECT_EQ(0x42u, id) << "an end the device refused keeps the identifier";
    EXPECT_EQ(0x3003u, c.lastDevError);
    script().endAnswer = 1;
    EXPECT_EQ(EKM_OK, km.endVrtSequence(&id));
    EXPECT_EQ(0u, id);
    const int ends = script().endCalls;
    EXPECT_EQ(EKM_OK, km.endVrtSequence(&id));
    EXPECT_EQ(ends, script().endCalls) << "nothing open: the device is not asked";

    std::uint32_t msgSeq = 0;
    EXPECT_EQ(EKM_OK, km.beginVrtSequenceIfNeededForMsgProcess(&msgSeq, 2)) << "signing needs no sequence";
    EXPECT_EQ(0u, msgSeq);
    EXPECT_EQ(EKM_OK, km.beginVrtSequenceIfNeededForMsgProcess(&msgSeq, 8));
    EXPECT_EQ(0x42u, msgSeq);
    script().seqAnswer = 0x43;
    EXPECT_EQ(EKM_OK, km.beginVrtSequenceIfNeededForMsgProcess(&msgSeq, 1));
    EXPECT_EQ(0x42u, msgSeq) << "one already open is kept";
    EXPECT_EQ(EKM_BAD_ARGS, km.beginVrtSequenceIfNeededForMsgProcess(nullptr, 1));

    script().timeOk = true;
    const std::uint16_t year = 2026;
    std::memcpy(script().time7, &year, 2);
    script().time7[2] = 12;
    script().time7[3] = 19;
    script().time7[4] = 17;
    script().time7[5] = 30;
    script().time7[6] = 59;
    long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_EQ(EKM_OK, km.getDeviceTime(y, mo, d, h, mi, s));
    EXPECT_EQ((std::vector<long>{2026, 12, 19, 17, 30, 59}), (std::vector<long>{y, mo, d, h, mi, s}));

    const unsigned char digest[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const unsigned char sig[8] = {9};
    struct Case {
        const char* what;
        Bytes fromDevice;
        int result;
    } cases[] = {
        {"the digest in the signature", Bytes(digest, digest + 20), EKM_OK},
        {"a different digest", Bytes(20, 0xFF), 17},
        {"a shorter digest", Bytes(digest, digest + 16), 17},
    };
    script().hashOk = true;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        script().hashOut = cs.fromDevice;
        EXPECT_EQ(cs.result, km.verifySignatureRsaVorta(0x42, sig, 8, digest, 20, LV_HASH_DHF_ALGO_SHA256));
    }
    EXPECT_EQ(2, reportCount("KeyManager::verifyMsgSignature: skrot wiadomosci rozny od skrotu w podpisie"));

    SignedCertificate cert;
    MemFile der(const_cast<unsigned char*>(certs().ca1.data()), static_cast<long>(certs().ca1.size()), 0);
    ASSERT_GT(cert.read(&der, static_cast<long>(certs().ca1.size()), 0), 0);
    script().checkOk = true;
    for (int kind : {3, 2, 1})
        EXPECT_EQ(EKM_OK, km.verifyCrtOnVorta(0x42, cert, kind));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), script().checkCalls);

    script().caExOk = true;
    script().ca1 = certs().ca1;
    script().ca2.clear();
    unsigned char* a = nullptr;
    unsigned char* b = reinterpret_cast<unsigned char*>(&id);
    int na = -1, nb = -1;
    ASSERT_EQ(EKM_OK, km.vtGetCACertEx(&a, &na, &b, &nb));
    std::unique_ptr<unsigned char[]> ownA(a), ownB(b);
    EXPECT_EQ(certs().ca1, Bytes(a, a + na));
    EXPECT_EQ(nullptr, b) << "an absent certificate is null with length 0";
    EXPECT_EQ(0, nb);
}

TEST_F(VortaScripted, DeviceInitAnnouncesTheProfilesModeAndWaitsOncePerMode)
{
    useScript();
    script().compatibleAnswer = 1;
    script().infoAnswers = {531};  // one device: a wait ends after two polls
    struct Case {
        const char* what;
        bool setType;
        std::int64_t type;
        std::uint32_t mode;
    } cases[] = {
        {"no type: classic", false, 0, VT_MODE_CLASSIC},
        {"type 1: classic", true, 1, VT_MODE_CLASSIC},
        {"type 0: the TLS kind", true, 0, VT_MODE_TLS},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        MRVctx& c = makeVortaCtx();
        if (cs.setType) {
            ASSERT_EQ(0, c.cfgManager.getProfile()->setAttr(MRVPROFILE_ATTR_VORTA_TYPE, proftest::le8(cs.type)));
        }
        script().modes.clear();
        EXPECT_EQ(EKM_OK, c.keyManager.deviceInit());
        EXPECT_EQ((std::vector<std::uint32_t>{cs.mode}), script().modes);
        EXPECT_EQ(1, c.keyManager.vortaCompatible);
        EXPECT_EQ(1, reportCount("KeyManager::vtIsCompatible: VtIsCompatible: 1"));
        // The mode was waited for once in this process: the next one is quick.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(EKM_OK, c.keyManager.deviceInit());
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9);
    }
}

TEST_F(VortaScripted, CardCertificatesBringTheirKeyLengths)
{
    useScript();
    MRVctx& c = makeVortaCtx();
    script().devices = {vtest::deviceRecord(3, 1)};
    script().infoAnswers = {531};
    script().cardAnswers = {1};
    script().cards = {vtest::cardRecord(0x11)};
    script().certOk = true;
    script().userCert = certs().leaf;
    script().caOk = true;
    script().caBuffer.clear();
    KeyManager& km = c.keyManager;
    ASSERT_EQ(EKM_OK, km.loadVortaCertificates());
    ASSERT_TRUE(km.signCert && km.encCert);
    EXPECT_EQ(km.signCert, km.encCert);  // one certificate for both keys
    // P-256: bits, as the certificate reports them.
    EXPECT_EQ(256, km.signKeyLength);
    EXPECT_EQ(256, km.decryptKeyLength);
}

}  // namespace
