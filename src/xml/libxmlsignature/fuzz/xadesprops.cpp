// The XAdES qualifying-properties reader over hostile documents: every
// signature's qualifying properties are read, then the form and the signing
// certificate check run. Only result codes may come out: an escaping
// exception other than the reader's MrvApiException traps.

#include <cstdint>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xadesparser.h"
#include "xmlsignature.h"
#include "fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlReader reader;
    if (!loadFuzzDocument(reader, data, size))
        return 0;
    std::vector<xmlNode*> found;
    XmlReader::findNodes(reader.getRoot(),
                         "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Signature)", found);
    std::size_t done = 0;
    for (xmlNode* signature : found) {
        if (++done > 4)
            break;
        MVxmlDocs docs(true);
        MRVctx ctx;
        XmlSigParser parser(nullptr, reader.getRoot(), docs, false, true);
        try {
            if (parser.processSignature(&ctx, signature) != 0 || parser.qualifyingPropertiesNode == nullptr)
                continue;
            XadesProperties properties;
            try {
                XadesPropertiesParser::parse(&ctx, parser, parser.qualifyingPropertiesNode, properties);
            } catch (const MrvApiException&) {
                continue;
            }
            (void)XadesPropertiesParser::form(parser, &properties);
            if (parser.signerCertificate != nullptr)
                (void)XadesPropertiesParser::namesCertificate(properties.signingCertificate,
                                                              *parser.signerCertificate);
        } catch (...) {
            __builtin_trap();
        }
    }
    reader.freeDoc();
    return 0;
}
