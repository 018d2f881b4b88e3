// XML Encryption as the system writes it. For now the creator offers the one
// service the key manager shares with it: the text form of an EC public key
// that an xenc:EncryptedKey's agreement carries.
#ifndef XML_LIBXMLSIGNATURE_XMLENCRYPTION_H
#define XML_LIBXMLSIGNATURE_XMLENCRYPTION_H

#include <string>

#include "ecpubkey.h"

class XmlEncCreator {
public:
    // The Base64 text (one line) of the key's uncompressed point, 04 || X || Y.
    // Throws std::runtime_error when the point cannot be exported, or when it
    // is in any other form.
    static std::string encodePublicKey(const ECPublicKey& ecPublicKey);
};

#endif
