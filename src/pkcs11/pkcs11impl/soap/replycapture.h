// The start of the last reply a gSOAP context received, kept by a plugin of
// the context: a service fault that the runtime could not decode (a code
// outside the schema's enumeration fails the whole fault) is still read from
// its XML.
#ifndef PKCS11IMPL_SOAP_REPLYCAPTURE_H
#define PKCS11IMPL_SOAP_REPLYCAPTURE_H

#include <cstddef>
#include <string>

struct soap;

namespace connector {
namespace replycapture {

// Bytes kept of one reply; the rest is not looked into.
constexpr std::size_t MAX_KEPT = 256 * 1024;

// Registers the plugin on the context (once); false when it cannot.
bool attach(struct soap* s);
// What was kept of the reply received last; null without the plugin.
const std::string* lastReply(struct soap* s);
// Drops what was kept, as a new call starts.
void forget(struct soap* s);

}  // namespace replycapture
}  // namespace connector

#endif
