// The exchanges of the network manager with directory-protocol ("dc")
// servers: CRL by issuer, certificate search, and the full certificate
// download into the context's certificate store.
#include <cctype>
#include <memory>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "src/src/net/dcproto.h"
#include "src/src/net/dcsocket.h"
#include "src/src/net/netmgr.h"
#include "src/src/net/netmgr_internal.h"

using namespace netmgr_detail;

namespace {

const CommonError kMemory = CommonError(1);
const CommonError kCrlNotFound = CommonError(16);
const CommonError kConnectFailed = CommonError(17);
const CommonError kProtocol = CommonError(25);
const CommonError kCertExists = CommonError(13);

// The socket's results as the manager reports them.
CommonError mapSocketResult(int r)
{
  // A cancelled wait is a socket failure, not an unreachable server: the
  // server stays off the bad-connection list.
  static const int kMap[] = {0, 20, 19, 24, 21, 1, 20};
  ZIRIZ_ASSERT(r >= 0 && r <= 6);
  return CommonError(kMap[r]);
}

// A received message, released when the scope ends.
struct Received {
  char* data = nullptr;
  int length = 0;
  ~Received() { delete[] data; }
  void reset()
  {
    delete[] data;
    data = nullptr;
    length = 0;
  }
};

// Four decimal numbers separated by dots, and nothing else.
bool isDottedNumbers(const char* address)
{
  if (address == nullptr)
    return false;
  int groups = 0;
  const char* p = address;
  for (;;) {
    if (!std::isdigit(static_cast<unsigned char>(*p)))
      return false;
    while (std::isdigit(static_cast<unsigned char>(*p)))
      ++p;
    ++groups;
    if (*p == '\0')
      return groups == 4;
    if (*p != '.' || groups == 4)
      return false;
    ++p;
  }
}

// The requester of certificate requests: the subject of the user's signing
// certificate, or the empty name when the user has none.
DistinguishedName requesterName(MRVctx* ctx)
{
  const std::shared_ptr<SignedCertificate> cert = ctx->keyManager.signCert;
  if (cert == nullptr)
    return DistinguishedName();
  return cert->tbsCertificate.subject;
}

// Stores one downloaded certificate: 0 stored, 13 already there, 2 database
// failure.
CommonError storeCertificate(MRVctx* ctx, SignedCertificate& cert)
{
  CrtDb& db = ctx->certManager.crtDb();
  SignedCertificate stored;
  if (db.find(stored, nullptr, cert.tbsCertificate.issuer, cert.tbsCertificate.serialNumber) == 1 && stored == cert)
    return kCertExists;
  const int r = db.insert(cert);
  ZIRIZ_ASSERT(r == 0 || r == 1 || r == 5);
  if (r == 1)
    return CE_OK;
  return r == 5 ? kCertExists : CE_DB;
}

// Decodes one received message as a frame: 0, 1 out of memory, 25 for
// anything that is not exactly one frame.
CommonError readFrame(const Received& msg, ASNQuennarRequestFrame& frame)
{
  const long r = frame.readFromBuff(msg.data, msg.length, 0);
  if (r == EASN_MEM)
    return kMemory;
  if (r < 1 || r != msg.length)
    return kProtocol;
  return CE_OK;
}

// Decodes the body of a frame into `value`: 0, 25 unreadable, 1 out of memory.
CommonError readBody(const ASNQuennarRequestFrame& frame, ASNobject& value)
{
  if (!frame.hasBody)
    return kProtocol;
  const int r = value << frame.body;
  if (r == -1)
    return kProtocol;
  if (r == 0)
    return kMemory;
  return CE_OK;
}

}  // namespace

CommonError NetworkManager::sendASNObject(MessageClientSocket& socket, ASNobject& object)
{
  MemFile der;
  try {
    if (object.write(&der) <= 0)
      return kMemory;
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
  // The frame's length field cannot carry a larger payload.
  if (der.len > MessageClientSocket::kMaxPayload)
    return kMemory;
  const int added = socket.addMessage(reinterpret_cast<const char*>(der.pBuf), static_cast<int>(der.len));
  if (added == MessageClientSocket::MCS_MEMORY)
    return kMemory;
  ZIRIZ_ASSERT(added == 0);
  return mapSocketResult(socket.send(timeoutMs));
}

namespace {

// Sends the frame {type, now, payload or NULL}.
CommonError sendFrame(NetworkManager& mgr, MessageClientSocket& socket, int type, const ASNobject* payload)
{
  ASNQuennarRequestFrame frame;
  if (frame.build(type, payload) != 1)
    return kMemory;
  return mgr.sendASNObject(socket, frame);
}

// Connects for one exchange and sets its total deadline: the manager's time
// for one whole call, else twice its network time-out. 0, or 17.
CommonError openExchange(NetworkManager& mgr, MessageClientSocket& socket, const char* address, int port)
{
  ZIRIZ_ASSERT(mgr.ctx != nullptr);
  const long connectTimeout = mgr.ctx->cfgManager.getIntOpt(17);
  socket.setCancelFlag(&mgr.ctx->callsCancelled);
  if (socket.connect(address, port, connectTimeout) != MessageClientSocket::MCS_OK)
    return kConnectFailed;
  const long span = mgr.totalTimeoutMs > 0 ? mgr.totalTimeoutMs : (mgr.timeoutMs > 0 ? 2 * mgr.timeoutMs : 0);
  if (span > 0)
    socket.setDeadline(MessageClientSocket::steadyNowMs() + span);
  return CE_OK;
}

// Sends the frame that ends an exchange and closes the connection.
CommonError endExchange(NetworkManager& mgr, MessageClientSocket& socket, int endType)
{
  const CommonError sent = sendFrame(mgr, socket, endType, nullptr);
  if (sent != CE_OK)
    return sent;
  return mapSocketResult(socket.close());
}

}  // namespace

CommonError NetworkManager::queryForCRLDc(const char* address, int port, const DistinguishedName& issuer,
                                          X509time* time, ASNsequenceList<SignedCertRevList>& crls)
{
  ASNCrlRequest request;
  request.issuer = issuer;
  if (time != nullptr) {
    request.time = *time;
    request.time.setType(X509time::UTC_TIME);
    request.timePresent = true;
  }

  MessageClientSocket socket;
  CommonError rc = openExchange(*this, socket, address, port);
  if (rc != CE_OK)
    return rc;
  rc = sendFrame(*this, socket, ASNQuennarRequestFrame::CRL_REQUEST, &request);
  if (rc != CE_OK)
    return rc;

  // First the number of parts, in a message of its own.
  Received msg;
  rc = mapSocketResult(socket.readMessage(msg.data, msg.length, timeoutMs));
  if (rc != CE_OK)
    return rc;
  if (msg.length != 1)
    return kProtocol;
  const int parts = static_cast<unsigned char>(msg.data[0]);

  MemFile der;
  for (int i = 0; i < parts; ++i) {
    msg.reset();
    rc = mapSocketResult(socket.readMessage(msg.data, msg.length, timeoutMs));
    if (rc != CE_OK)
      return rc;
    try {
      if (msg.length > 0 && der.write(static_cast<uint64_t>(msg.length), msg.data) != 0)
        return kMemory;
    } catch (const std::bad_alloc&) {
      return kMemory;
    }
  }

  rc = endExchange(*this, socket, ASNQuennarRequestFrame::CRL_EXCHANGE_END);
  if (rc != CE_OK)
    return rc;
  if (parts == 0)
    return kCrlNotFound;

  // The parts must form exactly one CRL.
  auto crl = std::make_unique<SignedCertRevList>();
  const long r = crl->readFromBuff(reinterpret_cast<const char*>(der.pBuf), static_cast<long>(der.len), 0);
  if (r == EASN_MEM)
    return kMemory;
  if (r <= 0 || r != static_cast<long>(der.len))
    return kProtocol;
  if (crls.AddTail(crl.get()) == nullptr)
    return kMemory;
  crl.release();
  return CE_OK;
}

CommonError NetworkManager::queryForCertificatesDc(const char* address, int port, int selector,
                                                   const ASNobject* value, ASNsequenceList<SignedCertificate>& certs)
{
  ZIRIZ_ASSERT(selector == 0 || selector == 1 || selector == 2);
  ZIRIZ_ASSERT(value != nullptr);
  ASNCertificateRequest request;
  request.requester = requesterName(ctx);
  if (request.setValue(selector, *value) != 1)
    return kMemory;

  MessageClientSocket socket;
  CommonError rc = openExchange(*this, socket, address, port);
  if (rc != CE_OK)
    return rc;
  rc = sendFrame(*this, socket, ASNQuennarRequestFrame::CERT_REQUEST, &request);
  if (rc != CE_OK)
    return rc;

  // Ends by the server's end frame, or by the socket's read bounds.
  for (;;) {
    Received msg;
    rc = mapSocketResult(socket.readMessage(msg.data, msg.length, timeoutMs));
    if (rc != CE_OK)
      return rc;
    ASNQuennarRequestFrame frame;
    rc = readFrame(msg, frame);
    if (rc != CE_OK)
      return rc;
    if (frame.type == ASNQuennarRequestFrame::CERTIFICATE) {
      auto cert = std::make_unique<SignedCertificate>();
      rc = readBody(frame, *cert);
      if (rc != CE_OK)
        return rc;
      if (certs.AddTail(cert.get()) == nullptr)
        return kMemory;
      cert.release();
    } else if (frame.type == ASNQuennarRequestFrame::CERTS_END) {
      return endExchange(*this, socket, ASNQuennarRequestFrame::CERT_EXCHANGE_END);
    } else {
      return kProtocol;
    }
  }
}

CommonError NetworkManager::queryForAllCertificates(const char* address, int port, ASNinteger& lastNumber,
                                                    long* count)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  if (ctx->cfgManager.getIntOpt(18) != 0) {
    reportWarning(ctx, "Praca sieciowa jest wyłączona");
    if (count != nullptr)
      *count = 0;
    return CE_OK;
  }
  if (count != nullptr)
    *count = 0;
  if (!isDottedNumbers(address))
    return kConnectFailed;

  ASNCertificateRequest request;
  request.requester = requesterName(ctx);
  if (request.setValue(3, lastNumber) != 1)
    return kMemory;

  MessageClientSocket socket;
  CommonError rc = openExchange(*this, socket, address, port);
  if (rc != CE_OK)
    return rc;
  rc = sendFrame(*this, socket, ASNQuennarRequestFrame::FULL_DOWNLOAD, &request);
  if (rc != CE_OK)
    return rc;

  // Certificates are stored only once the server has ended the download.
  ASNsequenceList<SignedCertificate> received;
  for (;;) {
    Received msg;
    rc = mapSocketResult(socket.readMessage(msg.data, msg.length, timeoutMs));
    if (rc != CE_OK)
      return rc;
    ASNQuennarRequestFrame frame;
    rc = readFrame(msg, frame);
    if (rc != CE_OK)
      return rc;
    if (frame.type == ASNQuennarRequestFrame::CERTIFICATE) {
      rc = sendFrame(*this, socket, ASNQuennarRequestFrame::CERT_ACK, nullptr);
      if (rc != CE_OK)
        return rc;
      auto cert = std::make_unique<SignedCertificate>();
      rc = readBody(frame, *cert);
      if (rc != CE_OK)
        return rc;
      if (received.AddTail(cert.get()) == nullptr)
        return kMemory;
      cert.release();
    } else if (frame.type == ASNQuennarRequestFrame::CERTS_END) {
      ASNinteger number;
      rc = readBody(frame, number);
      if (rc != CE_OK)
        return rc;
      lastNumber = number;
      for (__ListPosition* p = received.GetHeadPosition(); p != nullptr;) {
        SignedCertificate* cert = ASNsequenceList<SignedCertificate>::GetNext(p);
        const CommonError stored = storeCertificate(ctx, *cert);
        if (stored != CE_OK && stored != kCertExists)
          return stored;
        if (count != nullptr)
          ++*count;
      }
      received.clean();
      return endExchange(*this, socket, ASNQuennarRequestFrame::CERT_EXCHANGE_END);
    } else {
      return kProtocol;
    }
  }
}
