// XAdES signature time-stamps (the T form): the canonical ds:SignatureValue
// element is digested, a token is asked from the profile's time-stamp
// servers, and xades:SignatureTimeStamp with the canonicalisation used and
// the encapsulated token goes into the unsigned signature properties.
#include <libxml/tree.h>

#include <string>

#include "Base64.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "src/api/MrvApiException.h"
#include "src/api/mrvctx.h"
#include "src/misc/messagedigests.h"
#include "src/src/tsclient.h"
#include "xmlc14transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

std::string base64(const unsigned char* data, std::size_t length)
{
    std::string text(4 * ((length + 2) / 3), '\0');
    const long written = base64_encode_buffer(data, static_cast<long>(length), &text[0]);
    if (written < 0)
        throw MrvApiException(xmlcode::kMem);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

}  // namespace

std::string XmlSigCreator::signatureTimeStampInput(xmlNode* signature)
{
    ZIRIZ_ASSERT(signature != NULL);
    xmlNode* value = XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG);
    if (value == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    XmlC14DocTransform c14n(XML_TRANSFORM_C14N);
    c14n.execute(value);
    if (c14n.getOutputData() == nullptr || c14n.getOutputDataLen() == 0)
        throw MrvApiException(xmlcode::kTransformFailed);
    return std::string(reinterpret_cast<const char*>(c14n.getOutputData()), c14n.getOutputDataLen());
}

void XmlSigCreator::addEtsiTimeStampV132(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature,
                                         LvHashAlgo algo)
{
    ZIRIZ_ASSERT(ctx != NULL && signature != NULL);
    const std::string input = signatureTimeStampInput(signature);
    MessageDigestCtx d(algo);
    d.init();
    d.step(reinterpret_cast<const unsigned char*>(input.data()), static_cast<unsigned long>(input.size()),
           "signature time-stamp");
    d.finish();
    std::string digest;
    if (d.getHash(digest) != 1 || digest.empty())
        throw ZirizException(std::string("digest of the signature value"), __LINE__);

    TimeStampResponses responses;
    const int rc = getTimeStampToken(ctx, tsaCtx, reinterpret_cast<const unsigned char*>(digest.data()),
                                     static_cast<unsigned>(digest.size()), algo, &responses);
    if (rc != 0)
        throw MrvApiException(rc);
    TimeStampResponse* response = responses.GetTail();
    ZIRIZ_ASSERT(response != NULL);
    MemFile der;
    if (response->timeStampToken.write(&der) <= 0 || der.pBuf == nullptr || der.len <= 0)
        throw MrvApiException(xmlcode::kMem);

    xmlNode* usp = addUnsignedSignatureProperties(xctx, signature);
    xmlNode* stamp = XmlAddChild(usp, XML_NODE_ETSI_SIGNATURETIMESTAMP, XML_NS_ETSI_PREFIX);
    std::string id;
    if (xctx != nullptr)
        xctx->getNewId("SgnTst_", id);
    else
        id = newId("SgnTst_");
    if (xmlSetProp(stamp, X(XML_ATTR_ID), X(id.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* method = XmlAddChild(stamp, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG_PREFIX);
    if (xmlSetProp(method, X(XML_ATTR_ALGORITHM), X(XML_ALGO_C14N)) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* token = XmlAddChild(stamp, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP, XML_NS_ETSI_PREFIX);
    const std::string text = base64(der.pBuf, static_cast<std::size_t>(der.len));
    xmlNode* t = xmlNewDocTextLen(token->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (t == nullptr || xmlAddChild(token, t) == nullptr) {
        xmlFreeNode(t);
        throw MrvApiException(xmlcode::kMem);
    }
}
