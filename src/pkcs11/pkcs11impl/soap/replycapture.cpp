// The reply capture of a gSOAP context (replycapture.h).
#include "replycapture.h"

#include <stdsoap2.h>

#include <algorithm>
#include <new>

namespace connector {
namespace replycapture {

namespace {

const char kId[] = "KARVEN-REPLY-CAPTURE-1.0";

struct Kept {
  std::string reply;
  bool bodyOnly = false;  // an HTTP header is no longer kept
  // The hooks the plugin found, called on after its own.
  int (*initRecv)(struct soap*) = nullptr;
  int (*recv)(struct soap*, const char*, size_t) = nullptr;
};

Kept* keptOf(struct soap* s) { return static_cast<Kept*>(soap_lookup_plugin(s, kId)); }

int startReply(struct soap* s)
{
  Kept* k = keptOf(s);
  if (k == nullptr) return SOAP_OK;
  k->reply.clear();
  k->bodyOnly = false;
  return k->initRecv != nullptr ? k->initRecv(s) : SOAP_OK;
}

// Where the body follows an HTTP header the text holds whole; npos while
// the header is not complete.
std::size_t bodyStart(const std::string& text)
{
  const std::size_t crlf = text.find("\r\n\r\n");
  const std::size_t lf = text.find("\n\n");
  if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) return crlf + 4;
  return lf != std::string::npos ? lf + 2 : std::string::npos;
}

int keepBytes(struct soap* s, const char* buf, size_t len)
{
  Kept* k = keptOf(s);
  if (k == nullptr) return SOAP_OK;
  std::string& r = k->reply;
  bool again = false;
  // Once the runtime has read an HTTP header it hands over once more the part
  // of the body it read with the header: from then on the body alone is kept.
  if (buf != nullptr && !k->bodyOnly && r.compare(0, 5, "HTTP/") == 0) {
    const std::size_t body = bodyStart(r);
    if (body != std::string::npos && r.size() - body >= len && r.compare(body, len, buf, len) == 0) {
      r.erase(0, body);
      k->bodyOnly = true;
      again = true;
    }
  }
  if (buf != nullptr && !again && r.size() < MAX_KEPT) r.append(buf, std::min(len, MAX_KEPT - r.size()));
  return k->recv != nullptr ? k->recv(s, buf, len) : SOAP_OK;
}

int copyPlugin(struct soap*, struct soap_plugin* dst, struct soap_plugin* src)
{
  Kept* k = new (std::nothrow) Kept(*static_cast<Kept*>(src->data));
  if (k == nullptr) return SOAP_EOM;
  dst->data = k;
  return SOAP_OK;
}

void deletePlugin(struct soap*, struct soap_plugin* p)
{
  delete static_cast<Kept*>(p->data);
  p->data = nullptr;
}

int createPlugin(struct soap* s, struct soap_plugin* p, void*)
{
  Kept* k = new (std::nothrow) Kept();
  if (k == nullptr) return SOAP_EOM;
  k->initRecv = s->fprepareinitrecv;
  k->recv = s->fpreparerecv;
  s->fprepareinitrecv = &startReply;
  s->fpreparerecv = &keepBytes;
  p->id = kId;
  p->data = k;
  p->fcopy = &copyPlugin;
  p->fdelete = &deletePlugin;
  return SOAP_OK;
}

}  // namespace

bool attach(struct soap* s)
{
  if (s == nullptr) return false;
  if (keptOf(s) != nullptr) return true;
  return soap_register_plugin_arg(s, &createPlugin, nullptr) == SOAP_OK;
}

const std::string* lastReply(struct soap* s)
{
  const Kept* k = s != nullptr ? keptOf(s) : nullptr;
  return k != nullptr ? &k->reply : nullptr;
}

void forget(struct soap* s)
{
  if (Kept* k = s != nullptr ? keptOf(s) : nullptr) {
    k->reply.clear();
    k->bodyOnly = false;
  }
}

}  // namespace replycapture
}  // namespace connector
