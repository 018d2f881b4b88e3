#ifndef SRC_API_XML_MVXMLCONST_H
#define SRC_API_XML_MVXMLCONST_H
/* The numbers the XML signature interface takes: document types, transform
   and canonicalisation methods, and the context's option identifiers. A C
   header; the XML engine takes its enumerations from here. */
#include "src/api/core/mrvcapi.h"

/* What a document holds (mvXmlLoadDocFile, mvXmlLoadDocMem, mvXmlCreateDoc). */
MRV_ENUM(XmlDocType, int){
    XML_DOC_XML = 0,    /* parsed when first needed */
    XML_DOC_BINARY = 1, /* octets: Base64 in a ds:Object, or digested as a file */
    XML_DOC_DETECT = 2  /* only on loading: replaced by 0 or 1 by the XML test */
};

/* Transforms (mvXmlAddTransform) and canonicalisation methods
   (mvXmlSetSignedInfoCanonMethod). */
MRV_ENUM(XmlTransformType, int){
    XML_TRANSFORM_BASE64 = 0,
    XML_TRANSFORM_C14N = 1,
    XML_TRANSFORM_C14N_WC = 2,
    XML_TRANSFORM_ENVELOPED = 3,
    XML_TRANSFORM_XPATH = 4,
    XML_TRANSFORM_DIGEST = 5,
    XML_TRANSFORM_XSLT = 6,
    XML_TRANSFORM_XPOINTER = 7,
    XML_TRANSFORM_EXC_C14N = 8,
    XML_TRANSFORM_EXC_C14N_WC = 9,
    XML_TRANSFORM_XPATH_FILTER2 = 10,
    XML_TRANSFORM_ENVELOPED_XPATH = 11,
    XML_TRANSFORM_C14N11 = 12,   /* Canonical XML 1.1 (verification) */
    XML_TRANSFORM_C14N11_WC = 13 /* Canonical XML 1.1 with comments (verification) */
};

/* Option identifiers of mvXmlSetOption. */
#define MVXML_OPT_SIGNATURE_KIND 0u   /* 0 plain, 1 XAdES, 2 plain with signed KeyInfo */
#define MVXML_OPT_KEYINFO 1u          /* KeyInfo bits */
#define MVXML_OPT_ENCRYPTED_KEY 2u    /* EncryptedKey bits */
#define MVXML_OPT_COMMITMENT_TYPE 3u  /* commitment type (size 4 only) */
#define MVXML_OPT_RESULT_OWNS_CTX 4u  /* the result owns the context */
#define MVXML_OPT_STORED 5u           /* stored flag */
#define MVXML_OPT_ASIC 6u             /* ASiC-S output */

/* Kinds of mvXmlAddDataObjectFormatType. */
#define MVXML_FORMAT_DESCRIPTION 0
#define MVXML_FORMAT_MIME_TYPE 2
#define MVXML_FORMAT_ENCODING 3

#endif /* SRC_API_XML_MVXMLCONST_H */
