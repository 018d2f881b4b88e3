// The EncryptedData reader over hostile documents: the document is loaded
// and each xenc:EncryptedData in it (a few at most) is read by
// parseEncrypted. Format failures are result codes; an escaping exception, an
// internal assertion included, traps.

#include <cstdint>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "xmlencryption.h"
#include "xmlsignature.h"
#include "fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlReader reader;
    if (!loadFuzzDocument(reader, data, size))
        return 0;
    std::vector<xmlNode*> found;
    XmlReader::findNodes(reader.getRoot(), "xmlns(e=http://www.w3.org/2001/04/xmlenc#) xpointer(//e:EncryptedData)",
                         found);
    if (found.empty())
        found.push_back(reader.getRoot());
    std::size_t done = 0;
    for (xmlNode* encryptedData : found) {
        if (++done > 4)
            break;
        MRVctx ctx;
        XmlEncParser parser(&ctx);
        const int rc = parser.parseEncrypted(reader.getRoot(), encryptedData);
        if (rc == 0 && (parser.encryptedKeys.empty() || parser.cipherValue.empty()))
            __builtin_trap();
    }
    reader.freeDoc();
    return 0;
}
