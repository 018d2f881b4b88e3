/*
 * Translates between algorithm URIs and the engine's enumerations with constant tables and small
 * linear searches over them. Reading goes from a URI to a row, writing from a type or a scheme and
 * hash to a URI, and a search without a match gives null. Nothing here allocates or changes state,
 * so calls need no order or locking, and returned pointers stay valid for the whole run.
 */
#include "xmlconst.h"

#include <cstring>

// The closing null is the only end marker, since no count is exported for this array; keep it last
// when adding a name.
const char* const XML_SIGNATURE_IDS[] = {"Id", "id", "ID", nullptr};

// Two rows share XML_TRANSFORM_XPATH_FILTER2: either URI can be matched, but xmlTransformUri
// returns the first, XML_ALGO_XPATH_FILTER2_REC. Swapping them would change the URI written.
const XmlTransformAlgo transformAlgoMap[] = {
    {XML_ALGO_C14N, XML_TRANSFORM_C14N},
    {XML_ALGO_C14N_WC, XML_TRANSFORM_C14N_WC},
    {XML_ALGO_EXC_C14N, XML_TRANSFORM_EXC_C14N},
    {XML_ALGO_EXC_C14N_WC, XML_TRANSFORM_EXC_C14N_WC},
    {XML_ALGO_C14N11, XML_TRANSFORM_C14N11},
    {XML_ALGO_C14N11_WC, XML_TRANSFORM_C14N11_WC},
    {XML_ALGO_ENVELOPED, XML_TRANSFORM_ENVELOPED},
    {XML_ALGO_XPATH, XML_TRANSFORM_XPATH},
    {XML_ALGO_XSLT, XML_TRANSFORM_XSLT},
    {XML_ALGO_BASE64, XML_TRANSFORM_BASE64},
    {XML_ALGO_XPATH_FILTER2_REC, XML_TRANSFORM_XPATH_FILTER2},
    {XML_ALGO_XPATH_FILTER2, XML_TRANSFORM_XPATH_FILTER2},
};
const std::size_t transformAlgoMapSize = sizeof(transformAlgoMap) / sizeof(transformAlgoMap[0]);

const char* xmlTransformUri(XmlTransformType type)
{
    // This type has no row of its own, so without this test the loop would end in null.
    if (type == XML_TRANSFORM_ENVELOPED_XPATH)
        return XML_ALGO_XPATH;
    for (std::size_t i = 0; i < transformAlgoMapSize; ++i)
        if (transformAlgoMap[i].type == type)
            return transformAlgoMap[i].uri;
    return nullptr;
}

const XmlHashAlgo xmlHashAlgoMap[] = {
    {LV_HASH_DHF_ALGO_SHA1, "http://www.w3.org/2000/09/xmldsig#sha1"},
    {LV_HASH_DHF_ALGO_SHA256, "http://www.w3.org/2001/04/xmlenc#sha256"},
    {LV_HASH_DHF_ALGO_SHA512, "http://www.w3.org/2001/04/xmlenc#sha512"},
    {LV_HASH_DHF_ALGO_SHA224, "http://www.w3.org/2001/04/xmldsig-more#sha224"},
    {LV_HASH_DHF_ALGO_SHA384, "http://www.w3.org/2001/04/xmldsig-more#sha384"},
    {LV_HASH_DHF_ALGO_MD5, "http://www.w3.org/2001/04/xmldsig-more#md5"},
    {LV_HASH_DHF_ALGO_RIPEMD160, "http://www.w3.org/2001/04/xmlenc#ripemd160"},
};
const std::size_t xmlHashAlgoMapSize = sizeof(xmlHashAlgoMap) / sizeof(xmlHashAlgoMap[0]);

// The five RSA-PSS rows have written false: they can be found by URI, but not by scheme and hash.
const XmlSignatureAlgo xmlSignatureAlgoMap[] = {
    {XML_ALGO_RSASHA1, KEY_SCHEME_RSA, LV_HASH_DHF_ALGO_SHA1, true},
    {XML_ALGO_RSASHA256, KEY_SCHEME_RSA, LV_HASH_DHF_ALGO_SHA256, true},
    {XML_ALGO_RSASHA384, KEY_SCHEME_RSA, LV_HASH_DHF_ALGO_SHA384, true},
    {XML_ALGO_RSASHA512, KEY_SCHEME_RSA, LV_HASH_DHF_ALGO_SHA512, true},
    {XML_ALGO_DSS, KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA1, true},
    {XML_ALGO_DSS_SHA256, KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA256, true},
    {XML_ALGO_ECDSASHA1, KEY_SCHEME_ECDSA, LV_HASH_DHF_ALGO_SHA1, true},
    {XML_ALGO_ECDSASHA256, KEY_SCHEME_ECDSA, LV_HASH_DHF_ALGO_SHA256, true},
    {XML_ALGO_ECDSASHA384, KEY_SCHEME_ECDSA, LV_HASH_DHF_ALGO_SHA384, true},
    {XML_ALGO_ECDSASHA512, KEY_SCHEME_ECDSA, LV_HASH_DHF_ALGO_SHA512, true},
    {XML_ALGO_RSA_PSS_SHA1, KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA1, false},
    {XML_ALGO_RSA_PSS_SHA2_224, KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA224, false},
    {XML_ALGO_RSA_PSS_SHA2_256, KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA256, false},
    {XML_ALGO_RSA_PSS_SHA2_384, KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA384, false},
    {XML_ALGO_RSA_PSS_SHA2_512, KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA512, false},
};
const std::size_t xmlSignatureAlgoMapSize = sizeof(xmlSignatureAlgoMap) / sizeof(xmlSignatureAlgoMap[0]);

const XmlSignatureAlgo* xmlFindSignatureAlgo(const char* uri)
{
    // Null counts as no match; std::strcmp has undefined behaviour on it.
    if (uri == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < xmlSignatureAlgoMapSize; ++i)
        if (std::strcmp(xmlSignatureAlgoMap[i].uri, uri) == 0)
            return &xmlSignatureAlgoMap[i];
    return nullptr;
}

const char* xmlSignatureAlgoUri(KeyScheme scheme, LvHashAlgo hash)
{
    for (std::size_t i = 0; i < xmlSignatureAlgoMapSize; ++i) {
        const XmlSignatureAlgo& row = xmlSignatureAlgoMap[i];
        // KEY_SCHEME_DSA with SHA-384 matches no row and gives null. KEY_SCHEME_RSA_PSS with
        // SHA-256 matches one, but its written flag is false, so it gives null too.
        if (row.written && row.scheme == scheme && row.hash == hash)
            return row.uri;
    }
    return nullptr;
}

const char* xmlCommitmentTypeUri(int number)
{
    static const char* const uris[] = {XML_ETSI_PROOF_OF_ORIGIN,   XML_ETSI_PROOF_OF_RECEPIT,
                                       XML_ETSI_PROOF_OF_DELIVERY, XML_ETSI_PROOF_OF_SENDER,
                                       XML_ETSI_PROOF_OF_APPROVAL, XML_ETSI_PROOF_OF_CREATION};
    // The range test comes before the indexing: 1 reads uris[0], 6 reads uris[5], while 0 and 7
    // give null.
    return number >= 1 && number <= 6 ? uris[number - 1] : nullptr;
}
