// Shared by the XML fuzz targets: libxml2's messages about malformed input are
// silenced (they would drown the fuzzer's output), and the fuzz bytes are
// loaded as a document by the engine's reader under its parse rules. Each
// target includes this once; everything stays local to it, as the replay
// driver links every target of the library into one program.
#ifndef XMLSIGNATURE_FUZZ_DOCUMENT_H
#define XMLSIGNATURE_FUZZ_DOCUMENT_H

#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>

#include "xmlsignature.h"

namespace {

void quiet(void*, const char*, ...) {}
[[maybe_unused]] const bool kQuiet = [] {
    xmlSetGenericErrorFunc(nullptr, quiet);
    return true;
}();

// The fuzz bytes as a document; false for fewer than 4 or more than 64 KiB
// of bytes, or bytes that do not parse.
[[maybe_unused]] bool loadFuzzDocument(XmlReader& reader, const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return false;
    return reader.loadXml(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)) == 0;
}

}  // namespace

#endif
