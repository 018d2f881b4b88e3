// The remote-signing account's SOAP clients without a service: the address
// rule, the proxy and time-outs handed to the runtime, the literal reading of
// a fault's errors and both clients' fault classification over faults put
// into their context by hand (literal and typed details, no detail, no
// fault).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// The process's SOAP environment comes first (through the clients), then
// the generated serializers.
#include "ActivatorManager.h"
#include "KeyIdManager.h"
#include "ActivationServiceH.h"
#include "KeysServiceH.h"

namespace {

// Runs f and turns its outcome into one string: the text of the runtime_error it threw, or a fixed
// marker when it returned normally. An exception of another type passes through to the caller.
std::string thrown(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(TolvoSvcAddress, NormalisedOrRefused)
{
  struct Case {
    const char* in;
    const char* endpoint;  // null: "invalid address"
  } cases[] = {
      {"https://tolvo.example/web-service/keys", "http://tolvo.example:443/web-service/keys"},
      {"https://tolvo.example:8443/web-service/keys", "http://tolvo.example:8443/web-service/keys"},
      {"https://tolvo.example/", "http://tolvo.example:443/"},
      {"https://tolvo.example", nullptr},
      {"https://", nullptr},
      // The services carry the account's identifiers: nothing but https.
      {"http://tolvo.example/web-service/keys", nullptr},
      {"HTTPS://tolvo.example/web-service/keys", nullptr},
      {"ftp://tolvo.example/web-service/keys", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // 0 makes the keys client and 1 the activation client: both must hold to the same rule.
    for (int which = 0; which < 2; ++which) {
      std::string endpoint;
      // The endpoint is read inside the lambda, so a constructor that throws skips it, and is kept
      // outside, so it outlives the client.
      const std::string error = thrown([&] {
        std::unique_ptr<ServiceManager> m;
        if (which == 0)
          m = std::make_unique<KeyIdManager>(nullptr, c.in, CtxProxyParam{});
        else
          m = std::make_unique<ActivatorManager>(nullptr, c.in, CtxProxyParam{});
        endpoint = m->endpoint();
        // gSOAP's callbacks receive only the soap struct, so its user pointer is their way back to
        // the transport of this client.
        EXPECT_EQ(&m->transport(), m->context()->user) << c.in;
      });
      if (c.endpoint == nullptr) {
        EXPECT_EQ("invalid address", error) << c.in;
      } else {
        EXPECT_EQ("(nothing thrown)", error) << c.in;
        EXPECT_EQ(c.endpoint, endpoint) << c.in;
      }
    }
  }
  // A null address gets the same refusal as a malformed one.
  EXPECT_EQ("invalid address", thrown([] { KeyIdManager(nullptr, nullptr, CtxProxyParam{}); }));
}

// A proxy is handed over only when the host is not empty and the port is above zero;
// "proxy.example" with port 0 or -1 counts as no proxy at all.
TEST(TolvoSvcAddress, ProxyModesAndTimeouts)
{
  struct Case {
    const char* host;
    int port;
    bool used;
  } cases[] = {
      {"proxy.example", 3128, true},
      {"proxy.example", 0, false},
      {"proxy.example", -1, false},
      {"", 3128, false},
  };
  for (const Case& c : cases) {
    CtxProxyParam p;
    p.host = c.host;
    p.port = c.port;
    p.user = "alice";
    p.password = "s3cret";
    KeyIdManager m(nullptr, "https://tolvo.example/ws", p);
    struct soap* s = m.context();
    if (c.used) {
      // The fatal form stops the test here, before the proxy fields are compared.
      ASSERT_NE(nullptr, s->proxy_host) << c.host << ":" << c.port;
      EXPECT_STREQ(c.host, s->proxy_host);
      EXPECT_EQ(c.port, s->proxy_port);
      EXPECT_STREQ("alice", s->proxy_userid);
      EXPECT_STREQ("s3cret", s->proxy_passwd);
    } else {
      // The parameter carries a password in every row, yet without a proxy neither the host nor
      // the password may reach the context.
      EXPECT_EQ(nullptr, s->proxy_host) << c.host << ":" << c.port;
      EXPECT_EQ(nullptr, s->proxy_passwd);
    }
    // The runtime's defaults would wait without end on a silent service.
    EXPECT_EQ(30, s->connect_timeout);
    // gSOAP counts a positive time-out in seconds, and 0 would switch it off.
    EXPECT_EQ(30, s->send_timeout);
    EXPECT_EQ(30, s->recv_timeout);
    // The whole SOAP_IO mask is compared because chunked mode has the buffer bit set too; a test
    // of that bit alone would accept both.
    EXPECT_EQ(SOAP_IO_BUFFER | SOAP_C_UTFSTRING, s->imode & (SOAP_IO | SOAP_C_UTFSTRING));
    EXPECT_TRUE(s->omode & SOAP_XML_STRICT);
    // These two hooks take the place of gSOAP's own socket input and output. If they were lost,
    // the bytes would go past the client's transport.
    EXPECT_EQ(&SoapCryptCtx::cryptSend, s->fsend);
    EXPECT_EQ(&SoapCryptCtx::cryptRecv, s->frecv);
  }
}

TEST(TolvoSvcAddress, ErrorNameTable)
{
  KeyIdManager m(nullptr, "https://tolvo.example/ws", CtxProxyParam{});
  const auto& names = m.errorNames();
  // The size is pinned, so a name added to or dropped from the table shows up here even when it is
  // none of those looked up below.
  EXPECT_EQ(20u, names.size());
  EXPECT_EQ(30, names.at("ACCOUNT_NOT_FOUND"));
  EXPECT_EQ(36, names.at("WRONG_DEVICE_STATUS"));
  EXPECT_EQ(50, names.at("SMS_LIMIT_REACHED"));
  // Names of the service's enumeration without a return code.
  EXPECT_EQ(0u, names.count("IMPROPER_DEVICE_ID_STATUS"));
  // A name missing from the table ends as the general code 2, as the activation row with
  // IMPROPER_DEVICE_ID_STATUS shows further down.
  EXPECT_EQ(0u, names.count("MESSAGE_NOT_FOUND"));
}

// The rows describe a search through text, not an XML parse: tags match only without a prefix,
// entities stay encoded, and a pair counts once both its code and its message are closed.
TEST(TolvoSvcParseErrors, LiteralPairs)
{
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    std::string detail;
    Pairs pairs;
  } cases[] = {
      {"no errors element", "<ns1:WSSignException><message>x</message></ns1:WSSignException>", {}},
      {"errors not closed", "<errors><code>A</code><message>B</message>", {}},
      {"one pair", "<x><errors><code>A</code><message>B</message></errors></x>", {{"A", "B"}}},
      {"two pairs in one element",
       "<errors><code>A</code><message>B</message><code>C</code><message>D</message></errors>",
       {{"A", "B"}, {"C", "D"}}},
      {"only the first errors element",
       "<errors><code>A</code><message>B</message></errors><errors><code>C</code><message>D</message></errors>",
       {{"A", "B"}}},
      {"message not closed ends the reading",
       "<errors><code>A</code><message>B</message><code>C</code><message>D</errors>", {{"A", "B"}}},
      {"code without message", "<errors><code>A</code></errors>", {}},
      {"no entity decoding", "<errors><code>A&amp;B</code><message>&lt;x</message></errors>", {{"A&amp;B", "&lt;x"}}},
      {"prefixed children are not read", "<errors><p:code>A</p:code><p:message>B</p:message></errors>", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    Pairs got;
    for (const ErrorInfo& e : parseErrors(c.detail))
      got.emplace_back(e.code, e.message);
    // The whole list is compared, so order, duplicates and surplus pairs matter as well.
    EXPECT_EQ(c.pairs, got) << c.name;
  }
  // A detail over the bound is cut, not read to its end.
  std::string huge(serviceclient::kMaxDetail, ' ');
  // The spaces alone use up kMaxDetail, so the errors element lies wholly behind the cut and no
  // pair is found.
  huge += "<errors><code>A</code><message>B</message></errors>";
  EXPECT_TRUE(parseErrors(huge).empty());
}

// A fault as the runtime leaves it in the context after a failed call.
struct FaultShape {
  int error = SOAP_SVR_FAULT;  // what the runtime sets for a received fault
  // When false, putFault sets only the error number and leaves the fault pointer null, as after a
  // call that got no reply.
  bool fault = true;
  const char* faultString = "refused";
  const char* literal = nullptr;  // the detail's literal XML
  bool detail = false;            // a detail even without literal or typed content
  // Typed detail: errors (code, message; null leaves it out) and violations.
  std::vector<std::pair<const char*, const char*>> errors;
  // Pairs of field and message; a null leaves that member unset.
  std::vector<std::pair<const char*, const char*>> violations;
  bool typed = false;
  // Read only for a typed detail: false builds the exception with a null problem, so errors and
  // violations are not used.
  bool problem = true;
};

// The generated types of each client's namespace and their allocators in the
// context's memory.
struct ActivationTypes {
  using Client = ActivatorManager;
  // putFault stores this number beside the object. The two namespaces have a tag each, although
  // the class names match.
  static constexpr int kType = SOAP_TYPE_ActivationService__tolvo__WSSignException;
  static auto* exception(struct soap* s) { return ActivationService::soap_new__tolvo__WSSignException(s); }
  static auto* problem(struct soap* s) { return ActivationService::soap_new_tolvo__problem(s); }
  static auto* error(struct soap* s) { return ActivationService::soap_new_tolvo__error(s); }
  static auto* violation(struct soap* s) { return ActivationService::soap_new_tolvo__violation(s); }
};
// Offers the same member names as ActivationTypes, so that the templates putFault and runFaults
// work with either; the generated classes themselves are unrelated types.
struct KeysTypes {
  using Client = KeyIdManager;
  static constexpr int kType = SOAP_TYPE_KeysService__tolvo__WSSignException;
  static auto* exception(struct soap* s) { return KeysService::soap_new__tolvo__WSSignException(s); }
  static auto* problem(struct soap* s) { return KeysService::soap_new_tolvo__problem(s); }
  static auto* error(struct soap* s) { return KeysService::soap_new_tolvo__error(s); }
  static auto* violation(struct soap* s) { return KeysService::soap_new_tolvo__violation(s); }
};

// Null stays null, which keeps an absent element apart from an empty one. The string belongs to
// the context and lives until soap_destroy.
std::string* str(struct soap* s, const char* v)
{
  if (v == nullptr)
    return nullptr;
  std::string* p = soap_new_std__string(s);
  *p = v;
  return p;
}

// Builds the fault in the memory of the context s, so nothing here is freed by hand; runFaults
// releases it after each row.
template <typename T>
void putFault(struct soap* s, const FaultShape& f)
{
  s->error = f.error;
  // Cleared before the early return, so a shape without a fault does not show one left from an
  // earlier call.
  s->fault = nullptr;
  if (!f.fault)
    return;
  s->fault = soap_new_SOAP_ENV__Fault(s);
  if (f.faultString != nullptr)
    s->fault->faultstring = soap_strdup(s, f.faultString);
  // Without a literal, typed or empty detail the pointer stays null, which the clients must tell
  // apart from a detail with nothing in it.
  if (f.literal == nullptr && !f.typed && !f.detail)
    return;
  SOAP_ENV__Detail* d = soap_new_SOAP_ENV__Detail(s);
  // Literal and typed content may be set together; the row "typed wins over its literal" depends
  // on it.
  if (f.literal != nullptr)
    d->__any = soap_strdup(s, f.literal);
  if (f.typed) {
    auto* e = T::exception(s);
    if (f.problem) {
      e->problem = T::problem(s);
      for (const auto& row : f.errors) {
        auto* x = T::error(s);
        x->code = str(s, row.first);
        x->message = str(s, row.second);
        e->problem->errors.push_back(x);
      }
      for (const auto& row : f.violations) {
        auto* v = T::violation(s);
        v->field = str(s, row.first);
        v->message = str(s, row.second);
        e->problem->violations.push_back(v);
      }
    }
    // The detail holds its object as an untyped pointer, so the tag must name the class that was
    // really allocated; a reader casts by it.
    d->__type = T::kType;
    d->fault = e;
  }
  // This is the SOAP 1.1 member of the fault; SOAP 1.2 has a separate one.
  s->fault->detail = d;
}

struct FaultCase {
  const char* name;
  FaultShape fault;
  // What the caller's text holds beforehand. It tells the outcomes apart: "pre:" is appended to,
  // "x" is replaced and "kept" stays.
  const char* textBefore;
  int code;
  const char* text;  // null: any non-empty text other than textBefore
};

constexpr const char* kLiteralGenerated =
    "<ns1:WSSignException><problem><errors><code>DEVICE_ID_ALREADY_GENERATED</code><message>already</message>"
    "</errors></problem></ns1:WSSignException>";
// Two errors elements: parseErrors stops after the first, so the name SECOND must not show up in a
// result.
constexpr const char* kLiteralNotFound =
    "<ns1:WSSignException><problem><errors><code>CERTIFICATE_NOT_FOUND</code><message>no certificate</message>"
    "</errors><errors><code>SECOND</code><message>m</message></errors></problem></ns1:WSSignException>";
// The message stands outside any errors element, so parseErrors finds no pair in it.
constexpr const char* kLiteralNoErrors = "<ns1:WSSignException><message>refused</message></ns1:WSSignException>";

// One client serves all rows of a table, so each row has to leave the context as it found it.
// Every fault is put twice, for a call with a text and one without.
template <typename T>
void runFaults(const std::vector<FaultCase>& cases)
{
  typename T::Client client(nullptr, "https://tolvo.example/web-service/x", CtxProxyParam{});
  struct soap* s = client.context();
  for (const FaultCase& c : cases) {
    putFault<T>(s, c.fault);
    std::string text = c.textBefore;
    EXPECT_EQ(c.code, client.processFault(s, &text)) << c.name;
    if (c.text != nullptr) {
      EXPECT_EQ(c.text, text) << c.name;
    } else {
      // With no fault string the row asks only that some text was written, not which.
      EXPECT_TRUE(!text.empty() && text != c.textBefore) << c.name << ": " << text;
    }
    // Without a text pointer the code stays the same and nothing is written.
    putFault<T>(s, c.fault);
    EXPECT_EQ(c.code == 0 || c.code == 1 || c.code > 2 ? c.code : 2, client.processFault(s, nullptr)) << c.name;
    // soap_destroy deletes the C++ objects and must come before soap_end, which frees the
    // remaining memory of the context.
    soap_destroy(s);
    soap_end(s);
    // The fault was in the memory just released, so the pointer would dangle.
    s->fault = nullptr;
    s->error = SOAP_OK;
  }
}

// Starts from the defaults, a received fault with the string "refused" and no detail, so each row
// states only what differs.
FaultShape shape(std::function<void(FaultShape&)> f)
{
  FaultShape x;
  f(x);
  return x;
}

TEST(TolvoSvcFault, ActivationClassification)
{
  // The bracketed number is the context's error, not the result: SOAP_TCP_ERROR gives 28 in the
  // text while the client returns 2.
  runFaults<ActivationTypes>({
      {"no fault, no error", shape([](FaultShape& f) { f.fault = false; f.error = SOAP_OK; }), "kept", 0, "kept"},
      {"no fault, transport error", shape([](FaultShape& f) { f.fault = false; f.error = SOAP_TCP_ERROR; }), "pre:",
       2, "pre:[TOLVO_ACTIVATION SERVER RETURN CODE:28]"},
      {"TLS error without detail", shape([](FaultShape& f) { f.error = SOAP_SSL_ERROR; f.faultString = "tls"; }),
       "", 1, "tls"},
      {"TLS error without detail or fault string",
       shape([](FaultShape& f) { f.error = SOAP_SSL_ERROR; f.faultString = nullptr; }), "", 1, nullptr},
      {"other error without detail", shape([](FaultShape& f) { f.error = SOAP_EOF; f.faultString = "eof"; }), "x",
       2, "eof"},
      {"no error, fault without detail", shape([](FaultShape& f) { f.error = SOAP_OK; }), "x", 2, "refused"},
      {"literal errors with fault string", shape([](FaultShape& f) { f.literal = kLiteralGenerated; }), "", 2,
       "refused"},
      {"literal errors without fault string",
       shape([](FaultShape& f) { f.literal = kLiteralGenerated; f.faultString = nullptr; }), "", 2,
       "DEVICE_ID_ALREADY_GENERATED[TOLVO_ACTIVATION SERVER RETURN CODE:2]"},
      {"literal without errors, no fault string",
       shape([](FaultShape& f) { f.literal = kLiteralNoErrors; f.faultString = nullptr; }), "", 2,
       "[TOLVO_ACTIVATION SERVER RETURN CODE:2]"},
      {"typed, last code mapped",
       shape([](FaultShape& f) {
         f.typed = true;
         // The first name maps to 30, the second to 50, and the null code changes nothing, so the
         // result is 50. The text joins all three messages, the missing one as empty brackets.
         f.errors = {{"ACCOUNT_NOT_FOUND", "first"}, {"SMS_LIMIT_REACHED", "limit"}, {nullptr, nullptr}};
         // The colon is written when a message exists, even without a field: "[phone:bad]",
         // "[name]" and "[:m]".
         f.violations = {{"phone", "bad"}, {"name", nullptr}, {nullptr, "m"}};
       }),
       "", 50, "error : [first]error : [limit]error : [] violation : [phone:bad] violation : [name] violation : [:m]"},
      {"typed wins over its literal",
       shape([](FaultShape& f) {
         f.typed = true;
         f.literal = kLiteralGenerated;
         // The result 36 comes from this name; the literal's DEVICE_ID_ALREADY_GENERATED leaves no
         // trace in the text.
         f.errors = {{"WRONG_DEVICE_STATUS", "w"}};
       }),
       "", 36, "error : [w]"},
      {"typed, code without a return code",
       shape([](FaultShape& f) {
         f.typed = true;
         // With no mapped code the result falls back to 2, and the fault string is reported
         // instead of the message "i".
         f.errors = {{"IMPROPER_DEVICE_ID_STATUS", "i"}};
       }),
       "", 2, "refused"},
      {"typed without problem",
       shape([](FaultShape& f) {
         f.typed = true;
         f.problem = false;
         f.faultString = nullptr;
       }),
       "", 2, "[TOLVO_ACTIVATION SERVER RETURN CODE:2]"},
      {"empty detail", shape([](FaultShape& f) { f.detail = true; }), "", 2, "refused"},
  });
}

TEST(TolvoSvcFault, KeysClassification)
{
  // In these rows the keys client returns only 1, for a TLS error, or 2. The names go into the
  // text instead of choosing the code.
  runFaults<KeysTypes>({
      // The keys client never reports success from a fault.
      {"no fault, no error", shape([](FaultShape& f) { f.fault = false; f.error = SOAP_OK; }), "", 2,
       "[TOLVO_KEYS SERVER RETURN CODE:0]"},
      {"no fault, transport error", shape([](FaultShape& f) { f.fault = false; f.error = SOAP_TCP_ERROR; }), "pre:",
       2, "pre:[TOLVO_KEYS SERVER RETURN CODE:28]"},
      {"TLS error without detail", shape([](FaultShape& f) { f.error = SOAP_SSL_ERROR; f.faultString = "tls"; }),
       "", 1, "tls"},
      {"other error without detail", shape([](FaultShape& f) { f.error = SOAP_EOF; f.faultString = "eof"; }), "x",
       2, "eof"},
      {"no error, fault string fills an empty text", shape([](FaultShape& f) { f.error = SOAP_OK; }), "", 2,
       "refused"},
      {"no error, fault string keeps a text", shape([](FaultShape& f) { f.error = SOAP_OK; }), "kept", 2, "kept"},
      {"no error, no fault string",
       shape([](FaultShape& f) { f.error = SOAP_OK; f.faultString = nullptr; }), "", 2,
       "[TOLVO_KEYS SERVER RETURN CODE:0]"},
      {"literal name kept over the fault string", shape([](FaultShape& f) { f.literal = kLiteralNotFound; }), "", 2,
       "CERTIFICATE_NOT_FOUND"},
      {"literal without errors", shape([](FaultShape& f) { f.literal = kLiteralNoErrors; }), "", 2, "refused"},
      {"literal without errors or fault string",
       shape([](FaultShape& f) { f.literal = kLiteralNoErrors; f.faultString = nullptr; }), "", 2,
       "[TOLVO_KEYS SERVER RETURN CODE:2]"},
      {"typed: the codes one after the other, then the violations",
       shape([](FaultShape& f) {
         f.typed = true;
         // The text takes the codes, not the messages, with no separator, and skips the entry
         // without a code. SMS_LIMIT_REACHED yields 2 here, where the activation client returns
         // 50.
         f.errors = {{"SMS_LIMIT_REACHED", "a"}, {nullptr, "no code"}, {"ACCOUNT_NOT_FOUND", nullptr}};
         f.violations = {{"keyId", "empty"}, {nullptr, nullptr}};
       }),
       "", 2, "SMS_LIMIT_REACHEDACCOUNT_NOT_FOUND violation : [keyId:empty] violation : []"},
      {"typed without problem", shape([](FaultShape& f) { f.typed = true; f.problem = false; }), "", 2, "refused"},
  });
}

// A fault reply read from memory by the keys proxy's receive step, as it
// comes from the service: the detail's exception declares the service
// namespace under the prefix "ns1".
struct Reply {
  std::string bytes;
  // Offset of the next unread byte; it does not go back, so a reply can be received once.
  std::size_t at = 0;
};

// Stands in for gSOAP's socket read. Once the reply is used up it returns 0, which the runtime
// takes as the end of the input.
std::size_t replyRecv(struct soap* s, char* buf, std::size_t len)
{
  Reply* r = static_cast<Reply*>(s->user);
  // Limited by the buffer and by what is left. Since at grows only by n, it cannot pass the size
  // and the subtraction cannot wrap.
  const std::size_t n = std::min(len, r->bytes.size() - r->at);
  std::memcpy(buf, r->bytes.data() + r->at, n);
  r->at += n;
  return n;
}

Reply faultReply()
{
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
      "<faultcode>SOAP-ENV:Server</faultcode><faultstring>refused</faultstring><detail>"
      "<ns1:WSSignException xmlns:ns1=\"http://tolvo.dalvon.invalid/web-service/\"><problem><errors>"
      "<code>CERTIFICATE_NOT_FOUND</code><message>none</message></errors></problem><message>m</message>"
      "</ns1:WSSignException></detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // The length header is computed from the body, so the body can be edited freely. SOAP 1.1 sends
  // a fault over HTTP with status 500.
  return Reply{"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body};
}

// Receives the reply on a fresh context bound to the keys proxy.
void receiveFault(struct soap* s, Reply& reply)
{
  // The proxy works on the caller's context, and the fault has to outlive it: the caller reads it
  // after this function returns.
  KeysService::KeyEndpointSoapBindingProxy proxy(s);
  s->user = &reply;
  // Casts s->user back to a Reply, so both must be set before the receive.
  s->frecv = &replyRecv;
  s->socket = SOAP_INVALID_SOCKET;
  KeysService::_tolvo__getCertificateByKeyIdResponse r;
  // A received fault counts as a failed call: the response stays unused and the fault is left in
  // the context.
  EXPECT_NE(SOAP_OK, proxy.recv_getCertificateByKeyId(&r));
}

TEST(TolvoSvcFault, DetailArrivesAsLiteralXml)
{
  // The process's SOAP environment decodes a WSSignException of another
  // service under the same prefix: the services' detail must still reach
  // the client as literal text, which the keys client reads.
  {
    struct soap s;
    soap_init(&s);
    // The context keeps a pointer to this object while receiving, so it is a named local and not a
    // temporary.
    Reply reply = faultReply();
    receiveFault(&s, reply);
    ASSERT_NE(nullptr, s.fault);
    ASSERT_NE(nullptr, s.fault->detail);
    ASSERT_NE(nullptr, s.fault->detail->__any);
    EXPECT_NE(nullptr, std::strstr(s.fault->detail->__any, "<code>CERTIFICATE_NOT_FOUND</code>"));
    KeyIdManager keys(nullptr, "https://tolvo.example/web-service/keys", CtxProxyParam{});
    std::string text;
    // The context passed in is not the client's own: the classification works on the one it is
    // given. The literal name wins over the fault string "refused", and the code is 2.
    EXPECT_EQ(2, keys.processFault(&s, &text));
    EXPECT_EQ("CERTIFICATE_NOT_FOUND", text);
    soap_destroy(&s);
    soap_end(&s);
    // Ends the context itself, which lives on the stack; the two calls before it release only what
    // was allocated in it.
    soap_done(&s);
  }
}

}  // namespace
