// The reader of the long-form values and signature time stamps of a XAdES
// signature (certificates, CRLs and OCSP responses in Base64 DER) over hostile
// documents, as the verifier's view of the signature analyses them; the
// writer of the C and X-L forms then runs on what was read. Only result
// codes may come out: an escaping exception other than MrvApiException traps.

#include <cstdint>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiesxml.h"
#include "src/src/validation/ltvitems.h"
#include "xadeslongforms.h"
#include "xmlctx.h"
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
        if (++done > 2)
            break;
        MVxmlDocs docs(true);
        MRVctx ctx;
        MVxmlCtx ids;
        XmlSigParser parser(nullptr, reader.getRoot(), docs, false, true);
        try {
            if (parser.processSignature(&ctx, signature) != 0)
                continue;
            SignaturePropertiesXml props(&ctx, parser, ids);
            if (props.analyze(static_cast<ml::Lang>(0)) != 0)
                continue;
            ItemsToArchive items;
            if (const SignatureCrtValues* c = props.getCrtValues())
                items.certificates.certificates = c->certificates;
            if (const SignatureRevValues* r = props.getRevValues())
                items.revocationValues.values = r->values;
            try {
                XadesLongForms::addRefForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, 2);
            } catch (const MrvApiException&) {
            }
            try {
                XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, nullptr);
            } catch (const MrvApiException&) {
            }
        } catch (const MrvApiException&) {
        } catch (...) {
            __builtin_trap();
        }
    }
    reader.freeDoc();
    return 0;
}
