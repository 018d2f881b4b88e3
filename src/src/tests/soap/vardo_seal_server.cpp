// The remote-seal service double: a gSOAP server generated from the core's
// wire schema (src/src/soap/vardo_service.h), in a process of its own.
//
//   vardo_seal_server [--tls KEYFILE] [--key RSAKEY] [--ns URI] [--count N]
//
// Binds 127.0.0.1 on a port the kernel picks and prints "PORT n"; serves at
// most N connections (default 20, 30 s for each accept, 10 s for each read
// and write), then exits. --tls: TLS 1.2 and later with the key and
// certificate of KEYFILE (PEM, key first) on the runtime's OpenSSL layer.
// --ns: the service namespace (default http://seal.invalid/signService).
//
// For each CSSignDigest it prints
//   "REQUEST session=<sessionId> hash=<hex> password=<0|1> description=<0|1>"
// and answers by the session identifier:
//   fault:A[,B]   a fault whose detail holds ns1:WSSignException with the
//                 codes A (and B), each a number 0-18, message "violations A"
//   fault:        the same exception without a code
//   raw:A         a detail element WSSignException of another namespace
//                 (urn:raw-detail) with code A (0-18)
//   raw-junk      a detail holding an unrelated element
//   empty-detail  a fault with an empty detail element
//   nodetail      a fault without detail
//   noreturn      a success without a return element
//   anything else a success: with --key, the RSA PKCS#1 v1.5 signature of
//                 the hash bytes taken as a DER DigestInfo; without, the
//                 bytes "SIG(" + hash + ")".
#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SignServiceSoapBinding.nsmap"
#include "soapH.h"

namespace {

EVP_PKEY* g_key = nullptr;

const char* const kCodeNames[19] = {
    "SignError",      "KeyError",           "NoSignContext",     "NoKeyToSign",
    "KeyContextExpired", "WrongPswd",       "InternalError",     "KeyIdNotFound",
    "AuthTokenIsEmpty", "WrongSignedAuthTokenFormat", "InvalidTokenSignature", "NoRightToKey",
    "InvalidAuthToken", "WrongKeyType",     "OutOfBandwidth",    "WrongKeyUsageTime",
    "KeyNotLoaded",   "KeyCrtExpired",      "IncorrectKeyCrtStatus"};

int codeNumber(const std::string& text)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return (end != text.c_str() && *end == '\0' && n >= 0 && n < 19) ? static_cast<int>(n) : -1;
}

std::string hex(const unsigned char* p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

int refuse(soap* soap, SOAP_ENV__Detail* detail)
{
    soap_receiver_fault(soap, "refused by the seal service", nullptr);
    soap->fault->detail = detail;
    return SOAP_FAULT;
}

SOAP_ENV__Detail* newDetail(soap* soap)
{
    SOAP_ENV__Detail* d = soap_new_SOAP_ENV__Detail(soap);
    soap_default_SOAP_ENV__Detail(soap, d);
    return d;
}

bool rsaSign(const unsigned char* in, int n, std::vector<unsigned char>& out)
{
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(g_key, nullptr);
    size_t len = 0;
    bool ok = c != nullptr && EVP_PKEY_sign_init(c) > 0 && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0 &&
              EVP_PKEY_sign(c, nullptr, &len, in, static_cast<size_t>(n)) > 0;
    if (ok) {
        out.resize(len);
        ok = EVP_PKEY_sign(c, out.data(), &len, in, static_cast<size_t>(n)) > 0;
        out.resize(len);
    }
    EVP_PKEY_CTX_free(c);
    return ok;
}

}  // namespace

int __ns1__CSSignDigest(soap* soap, _ns1__CSSignDigest* request, _ns1__CSSignDigestResponse* response)
{
    const std::string session = request->sessionId;
    std::printf("REQUEST session=%s hash=%s password=%d description=%d\n", session.c_str(),
                hex(request->hash.__ptr, request->hash.__size).c_str(), request->password ? 1 : 0,
                request->description ? 1 : 0);
    std::fflush(stdout);
    if (session.compare(0, 6, "fault:") == 0) {
        SOAP_ENV__Detail* d = newDetail(soap);
        d->ns1__WSSignException = soap_new__ns1__WSSignException(soap);
        std::string rest = session.substr(6);
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            const int n = codeNumber(rest.substr(0, comma));
            if (n >= 0)
                d->ns1__WSSignException->code.push_back(static_cast<ns1__wsSignErrorCode>(n));
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
        d->ns1__WSSignException->message = soap_new_std__string(soap);
        *d->ns1__WSSignException->message = "violations " + session.substr(6);
        return refuse(soap, d);
    }
    if (session.compare(0, 4, "raw:") == 0) {
        const int n = codeNumber(session.substr(4));
        SOAP_ENV__Detail* d = newDetail(soap);
        const std::string xml = std::string("<x:WSSignException xmlns:x=\"urn:raw-detail\"><code>") +
                                (n >= 0 ? kCodeNames[n] : "Unknown") + "</code></x:WSSignException>";
        d->__any = soap_strdup(soap, xml.c_str());
        return refuse(soap, d);
    }
    if (session == "raw-junk") {
        SOAP_ENV__Detail* d = newDetail(soap);
        d->__any = soap_strdup(soap, "<other xmlns=\"urn:raw-detail\">no exception here</other>");
        return refuse(soap, d);
    }
    if (session == "empty-detail")
        return refuse(soap, newDetail(soap));
    if (session == "nodetail")
        return refuse(soap, nullptr);
    if (session == "noreturn")
        return SOAP_OK;
    std::vector<unsigned char> sig;
    if (g_key != nullptr) {
        if (!rsaSign(request->hash.__ptr, request->hash.__size, sig))
            return soap_receiver_fault(soap, "RSA signing failed", nullptr);
    } else {
        const std::string s = "SIG(" + std::string(reinterpret_cast<const char*>(request->hash.__ptr),
                                                   static_cast<size_t>(request->hash.__size)) + ")";
        sig.assign(s.begin(), s.end());
    }
    response->return_ = soap_new_xsd__base64Binary(soap);
    response->return_->__size = static_cast<int>(sig.size());
    response->return_->__ptr = static_cast<unsigned char*>(soap_malloc(soap, sig.size() + 1));
    std::memcpy(response->return_->__ptr, sig.data(), sig.size());
    return SOAP_OK;
}

int main(int argc, char** argv)
{
    const char* tlsKey = nullptr;
    const char* ns = "http://seal.invalid/signService";
    int count = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--tls") {
            tlsKey = argv[i + 1];
        } else if (opt == "--key") {
            FILE* f = std::fopen(argv[i + 1], "r");
            g_key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
            if (f)
                std::fclose(f);
            if (g_key == nullptr) {
                std::fprintf(stderr, "cannot read the key %s\n", argv[i + 1]);
                return 2;
            }
        } else if (opt == "--ns") {
            ns = argv[i + 1];
        } else if (opt == "--count") {
            count = std::atoi(argv[i + 1]);
        } else {
            return 2;
        }
    }
    struct soap* soap = soap_new1(SOAP_C_UTFSTRING);
    const Namespace table[] = {
        {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
        {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
        {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
        {"ns1", ns, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr}};
    soap_set_namespaces(soap, table);
    if (tlsKey != nullptr &&
        soap_ssl_server_context(soap, SOAP_SSL_NO_AUTHENTICATION | SOAP_TLSv1_2, tlsKey, nullptr, nullptr, nullptr,
                                nullptr, nullptr, "vardo_seal_server") != SOAP_OK) {
        soap_print_fault(soap, stderr);
        return 1;
    }
    soap->accept_timeout = 30;
    soap->recv_timeout = 10;
    soap->send_timeout = 10;
    soap->bind_flags = SO_REUSEADDR;
    if (!soap_valid_socket(soap_bind(soap, "127.0.0.1", 0, 10))) {
        soap_print_fault(soap, stderr);
        return 1;
    }
    sockaddr_in address{};
    socklen_t n = sizeof address;
    getsockname(soap->master, reinterpret_cast<sockaddr*>(&address), &n);
    std::printf("PORT %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        if (!soap_valid_socket(soap_accept(soap)))
            break;
        if (tlsKey == nullptr || soap_ssl_accept(soap) == SOAP_OK)
            soap_serve(soap);
        soap_destroy(soap);
        soap_end(soap);
    }
    EVP_PKEY_free(g_key);
    soap_free(soap);
    return 0;
}
