// The signature parser over hostile documents: the document is loaded and
// every ds:Signature in it (a few at most) is read by processSignature with
// the references digested, and a parsed one checked by verifySignatureValue. Any outcome but a result code is a fault:
// processSignature turns format failures into codes itself, so an escaping
// exception, an internal assertion included, traps.

#include <cstdint>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "xmlsignature.h"
#include "fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlReader reader;
    if (!loadFuzzDocument(reader, data, size))
        return 0;
    std::vector<xmlNode*> signatures;
    XmlReader::findNodes(reader.getRoot(), "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Signature)",
                         signatures);
    std::size_t done = 0;
    for (xmlNode* signature : signatures) {
        if (++done > 4)
            break;
        MVxmlDocs docs(true);
        MRVctx ctx;
        XmlSigParser parser(nullptr, reader.getRoot(), docs, true, (done & 1) == 0);
        try {
            int rc = parser.processSignature(&ctx, signature);
            if (rc == 0) {
                for (std::size_t i = 0; i < parser.references.size(); ++i)
                    (void)parser.referenceMatches(i);
                if (parser.signer == nullptr)
                    __builtin_trap();
                (void)parser.verifySignatureValue();
            }
        } catch (...) {
            __builtin_trap();
        }
    }
    reader.freeDoc();
    return 0;
}
