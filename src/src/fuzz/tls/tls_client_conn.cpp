// Feeds a server's bytes to a client connection whose random generator is
// seeded with fixed bytes, so that its ClientHello, randoms and key shares are
// the same on every run and a recorded server flight stays valid for it.
//
// Input: mode, suite (2 bytes), chunk, then what the server sends.
//   mode 0: a fresh handshake offering TLS 1.0-1.3 with the suites 0x1301
//           and the given one;
//   mode 1: the same connection resuming a stored TLS 1.2 session of the
//           given suite (session id 32 x 0x33, master secret 48 x 0x5A).
// The server's bytes are handed over `chunk` bytes at a time (0: at once),
// each answer of the client dropped. In fuzz builds signatures and record
// MACs are not checked, so mutated flights reach the message parsers and the
// handshake logic behind them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tls/sessionparameters.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"

using namespace TLSAPI;

namespace {

// A core context with a memory database and nothing trusted.
struct Core {
    Core()
    {
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", "tlsclientfuzz");
        ctx.dbManager.init(&config);
        ctx.dbManager.createDb();
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
    }
    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
};

void setOpt(TLSContext& c, TLSOption id, unsigned char v) { c.setOption(id, &v, 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static Core* core = new Core();
    unsigned char seed[32] = {3, 1, 4, 1, 5, 9, 2, 6};
    core->ctx.rbg.seedFixed(seed, sizeof seed);

    const unsigned mode = data[0] & 1;
    const TLSCipherSuite suite = TLSCipherSuite(data[1]) << 8 | data[2];
    const std::size_t chunk = data[3];
    data += 4;
    size -= 4;

    TLSContext context(true);
    const TLSCipherSuite suites[2] = {0x1301, suite};
    if (context.setCipherSuites(suites, 2) != 0)
        return 0;
    setOpt(context, TLS_USE_VERSION_13, 1);
    // The versions and suites that are off by default are explored too.
    setOpt(context, TLS_USE_VERSION_10, 1);
    setOpt(context, TLS_USE_VERSION_11, 1);
    setOpt(context, TLS_USE_3DES, 1);
    setOpt(context, TLS_IGNORE_CRL_CHECK, 1);
    TLSSession* session = nullptr;
    if (context.createSession(&session, &core->ctx) != 0)
        return 0;
    std::unique_ptr<TLSClientConnection> conn(dynamic_cast<TLSClientConnection*>(session));
    if (!conn)
        std::abort();
    conn->serverName = "localhost";
    if (mode == 1) {
        SessionParameters stored;
        stored.version = TLS_VERSION_33;
        stored.cipherSuite = suite;
        const std::vector<unsigned char> master(48, 0x5A);
        stored.setMasterSecret(master.data(), master.size());
        OutputBuffer out;
        out.data.push_back(32);
        out.data.insert(out.data.end(), 32, 0x33);
        if (stored.write(out) != IO_OK || conn->setResumeParams(out.data.data(), long(out.size())) != 0)
            return 0;
    }

    OutputBuffer toSend, appData;
    long n = 0;
    unsigned char none = 0;
    if (conn->unprotect(&none, &n, toSend, appData) != 0)
        return 0;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t take = chunk == 0 ? size - at : std::min(chunk, size - at);
        n = static_cast<long>(take);
        toSend.data.clear();
        appData.data.clear();
        const int st = conn->unprotect(data + at, &n, toSend, appData);
        at += take;
        if (st > 1)
            break;
        if (conn->getHandshakeStatus() != HAND_NOT_FINISH) {
            // Connected: application data goes out, and a ticket may be exported.
            const unsigned char ping[4] = {'p', 'i', 'n', 'g'};
            toSend.data.clear();
            if (conn->protect(ping, 4, toSend) != 0)
                std::abort();
            OutputBuffer resume;
            conn->getResumeParams(resume);
        }
    }
    return 0;
}
