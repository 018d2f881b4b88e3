// Reference processing over hostile documents: every ds:Reference found is
// read, its transforms parsed, its same-document chain built and run, and
// every ds:SignedInfo read by the parser and canonicalised. Any
// outcome but a result code (MrvApiException) or the empty-chain refusal is a
// fault, internal assertions included.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "xmlmisc.h"
#include "xmlsha1transform.h"
#include "xmlsignature.h"
#include "fuzz_document.h"

namespace {

// Follows one reference in the order each step needs the last: its fields are read, the transforms
// parsed, the URI classified, then the chain built and run. Refusals leave as exceptions, which
// the caller sorts.
void processOne(xmlNode* root, xmlNode* reference)
{
    LvHashAlgo algo = static_cast<LvHashAlgo>(0);
    xmlNode* transforms = nullptr;
    std::string uri, type, digest;
    XmlSignature::processReference(nullptr, reference, algo, &transforms, uri, type, digest);
    std::vector<XmlTransformParameter> parameters;
    bool enveloped = false;
    if (transforms != nullptr)
        XmlSignature::processTransforms(nullptr, transforms, parameters, &enveloped);
    std::string target;
    int uriType = XmlSignature::classifyReferenceUri(nullptr, uri, {}, target);
    // An enveloped transform overrides the URI's classification: even a URI classed as 2 becomes 0
    // here and so gets past the return below.
    if (enveloped)
        uriType = 0;
    // Type 2 gets no same-document chain, so only the reading and parsing above are exercised for
    // it.
    if (uriType == 2)
        return;
    // A reference that stands outside any ds:Signature uses the document root in its place, so the
    // chain builder gets a node either way.
    xmlNode* signature = XmlFindParent(reference, XML_NODE_SIGNATURE, XML_NS_DSIG);
    if (signature == nullptr)
        signature = root;
    XmlTransforms chain;
    xmlNode* start = nullptr;
    XmlSignature::buildSameDocumentChain(root, signature, transforms, uriType, target, parameters, chain, &start);
    // The digest goes in last because it must consume what the reference's own transforms put out.
    chain.add(new XmlHashMemoryTransform(algo));
    chain.execute(start, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlReader reader;
    if (!loadFuzzDocument(reader, data, size))
        return 0;
    std::vector<xmlNode*> references;
    XmlReader::findNodes(reader.getRoot(), "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Reference)",
                         references);
    std::size_t done = 0;
    for (xmlNode* reference : references) {
        // Caps the work for one input: the 17th reference ends the loop.
        if (++done > 16)
            break;
        try {
            processOne(reader.getRoot(), reference);
        } catch (const MrvApiException&) {
        } catch (const ZirizException&) {
            __builtin_trap();
        } catch (const std::runtime_error&) {
            // "empty transform chain!" cannot arise here: every chain gets its digest.
            __builtin_trap();
        }
    }
    std::vector<xmlNode*> signedInfos;
    XmlReader::findNodes(reader.getRoot(), "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:SignedInfo)",
                         signedInfos);
    // The counter is reused, so without the reset the references already counted would use up this
    // loop's limit of four.
    done = 0;
    for (xmlNode* signedInfo : signedInfos) {
        if (++done > 4)
            break;
        MVxmlDocs docs(true);
        XmlSigParser parser(nullptr, reader.getRoot(), docs, true, false);
        try {
            // The parser has to read the node first: canonicaliseSignedInfo takes no argument and
            // works on what the parser holds.
            parser.processSignedInfoNode(nullptr, signedInfo, docs);
            parser.canonicaliseSignedInfo();
        } catch (const MrvApiException&) {
        } catch (const ZirizException&) {
            __builtin_trap();
        } catch (const std::runtime_error&) {
            __builtin_trap();
        }
    }
    // Both vectors hold pointers into the tree, so the document is released only after the last
    // loop.
    reader.freeDoc();
    return 0;
}
