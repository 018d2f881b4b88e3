// Digest transforms, the last computing step of a reference's chain: of octets
// an earlier transform made, and of a document's whole data read from its
// source in pieces (detached files, non-XML data).
#ifndef XMLSIGNATURE_XMLSHA1TRANSFORM_H
#define XMLSIGNATURE_XMLSHA1TRANSFORM_H

#include "LvHash.h"
#include "xmltransform.h"

class MessageDigestCtxList;

class XmlHashMemoryTransform : public XmlTransform {
public:
    // An algorithm the crypto library does not know is an internal error.
    explicit XmlHashMemoryTransform(LvHashAlgo algo);
    ~XmlHashMemoryTransform() override;

    // Empty input is an internal error: a digest of nothing is never made.
    void execute(const unsigned char* data, unsigned long length) override;
    const unsigned char* getOutputData() override { return m_digest; }
    unsigned long getOutputDataLen() override { return m_length; }

private:
    LvHashAlgo m_algo;
    unsigned int m_length;
    unsigned char m_digest[64] = {};
};

class XmlHashFileTransform : public XmlTransform {
public:
    // The creator digests with its algorithm (output: octets); the verifier
    // only feeds its lists (algorithm 0, output: none).
    XmlHashFileTransform(LvHashAlgo algo, MessageDigestCtxList* first, MessageDigestCtxList* second,
                         bool octetsOut);
    ~XmlHashFileTransform() override;

    void execute(MVxmlDoc* doc) override;
    const unsigned char* getOutputData() override { return m_digest; }
    unsigned long getOutputDataLen() override { return m_length; }

    MessageDigestCtxList* digests1;
    MessageDigestCtxList* digests2;
    LvHashAlgo algorithm;

private:
    unsigned int m_length = 0;
    unsigned char m_digest[64] = {};
};

#endif
