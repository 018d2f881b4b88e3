// Fuzz target: the WS-Security header put into a parsed SOAP envelope.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>

#include "src/src/net/soapcryptctx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 18)
        return 0;
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), "in.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return 0;
    const int rc = SoapCryptCtx::addSoapHeader(doc);
    if (rc < 0 || rc > 3)
        __builtin_trap();
    if (rc == 0) {
        // The header went in: a second pass finds it.
        if (SoapCryptCtx::addSoapHeader(doc) != 1)
            __builtin_trap();
        xmlChar* out = nullptr;
        int n = 0;
        xmlDocDumpMemory(doc, &out, &n);
        xmlFree(out);
    }
    xmlFreeDoc(doc);
    return 0;
}
