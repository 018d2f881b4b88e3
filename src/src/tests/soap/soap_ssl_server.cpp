// The echo service on the runtime's own OpenSSL layer, for the transport's
// tests: `soap_ssl_server KEYFILE` binds 127.0.0.1 on a port the kernel
// picks, prints "PORT n", then serves at most 20 connections (30 s for each
// accept) and prints "CONNECTION reused=0|1" for each handshake.
#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "echo.nsmap"
#include "EchoH.h"

namespace Echo {
int ns__echo(struct soap*, std::string text, std::string* result)
{
    *result = text;
    return SOAP_OK;
}

int ns__blob(struct soap* soap, int size, std::string* result)
{
    if (size < 0 || size > (1 << 22))
        return soap_sender_fault(soap, "size out of range", nullptr);
    result->assign(static_cast<std::size_t>(size), 'b');
    return SOAP_OK;
}
}  // namespace Echo

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    struct soap* soap = soap_new();
    if (soap_ssl_server_context(soap, SOAP_SSL_NO_AUTHENTICATION | SOAP_TLSv1_2, argv[1], nullptr, nullptr, nullptr,
                                nullptr, nullptr, "soap_ssl_server") != SOAP_OK) {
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
    for (int i = 0; i < 20; ++i) {
        if (!soap_valid_socket(soap_accept(soap)))
            break;
        if (soap_ssl_accept(soap) == SOAP_OK) {
            std::printf("CONNECTION reused=%d\n", SSL_session_reused(soap->ssl) ? 1 : 0);
            std::fflush(stdout);
            Echo::soap_serve(soap);
        }
        soap_destroy(soap);
        soap_end(soap);
    }
    soap_free(soap);
    return 0;
}
