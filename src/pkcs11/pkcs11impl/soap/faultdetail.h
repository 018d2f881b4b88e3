// The service exceptions of the two cloud services as they arrive in a SOAP
// fault's detail, read from the detail's XML text. Elements are matched by
// their local names, since the runtime hands the detail over without the
// namespace declarations of the envelope around it.
#ifndef PKCS11IMPL_SOAP_FAULTDETAIL_H
#define PKCS11IMPL_SOAP_FAULTDETAIL_H

#include <cstddef>
#include <string>
#include <vector>

namespace connector {
namespace faultdetail {

// Largest detail text that is looked into.
constexpr std::size_t MAX_DETAIL = 256 * 1024;

struct Item {
  bool hasFirst = false;   // error: code; violation: field
  std::string first;
  bool hasMessage = false;
  std::string message;
};

// The remote-signing service's WSSignException: the errors and violations of
// its problem.
struct SignException {
  bool hasProblem = false;
  std::vector<Item> errors;
  std::vector<Item> violations;
};

// The remote-seal service's WSSignException: its first code and its message.
struct SealException {
  bool hasCode = false;
  std::string code;
  bool hasMessage = false;
  std::string message;
};

// False when `xml` is not a well-formed WSSignException element.
bool parseSignException(const char* xml, SignException& out);
bool parseSealException(const char* xml, SealException& out);
// The remote-seal exception in the detail of a whole reply (its HTTP header,
// when there is one, first): false when the reply is no well-formed SOAP
// envelope with a fault whose detail holds one.
bool parseSealExceptionInReply(const std::string& reply, SealException& out);

}  // namespace faultdetail
}  // namespace connector

#endif
