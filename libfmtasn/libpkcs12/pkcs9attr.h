// PKCS#9 attributes (RFC 2985) in attribute collections: friendlyName,
// localKeyId, extensionRequest and challengePassword, converted to and from
// plain values. Every collection function exists for a SET OF Attribute and
// for a plain owning list; both behave the same. Additions replace: an
// attribute of the type ends with the new value as its only value.
#ifndef LIBPKCS12_PKCS9ATTR_H
#define LIBPKCS12_PKCS9ATTR_H

#include <string>

#include "PtrList.h"
#include "asnocstr.h"
#include "asnsetl.h"
#include "attribute.h"
#include "x509ext.h"

// Texts are UTF-8 (a negative length means NUL-terminated); results are true
// on success.
bool addAttributeFriendlyName(ASNsetList<Attribute>& list, const char* text, int length);
bool addAttributeFriendlyName(TypedPointerList<Attribute>& list, const char* text, int length);
bool getAttributeFriendlyName(const ASNsetList<Attribute>& list, std::string& out);
bool getAttributeFriendlyName(const TypedPointerList<Attribute>& list, std::string& out);
// One BMPString value (tag 0x1E) converted to UTF-8, 16-bit unit by unit.
bool readFriendlyName(const ASNoctstr& value, std::string& out);

bool addAttributeLocalKeyId(ASNsetList<Attribute>& list, const unsigned char* bytes, unsigned long length);
bool addAttributeLocalKeyId(TypedPointerList<Attribute>& list, const unsigned char* bytes, unsigned long length);
bool getAttributeLocalKeyId(const ASNsetList<Attribute>& list, std::string& out);
bool getAttributeLocalKeyId(const TypedPointerList<Attribute>& list, std::string& out);

bool addAttributeExtensionRequest(ASNsetList<Attribute>& list, const Extensions& extensions);
bool addAttributeExtensionRequest(TypedPointerList<Attribute>& list, const Extensions& extensions);
bool getAttributeExtensionRequest(const ASNsetList<Attribute>& list, Extensions& out);
bool getAttributeExtensionRequest(const TypedPointerList<Attribute>& list, Extensions& out);
// Adds or replaces one extension (its place kept) inside the extensionRequest;
// extnValue becomes the DER of `value`.
bool addAttributeExtensionRequest(ASNsetList<Attribute>& list, const ASNobjectId& extnID, const ASNobject& value,
                                  bool critical);
bool addAttributeExtensionRequest(TypedPointerList<Attribute>& list, const ASNobjectId& extnID,
                                  const ASNobject& value, bool critical);
// The dotted-text forms throw std::bad_alloc for a text that is no identifier.
bool addAttributeExtensionRequest(ASNsetList<Attribute>& list, const char* extnID, const ASNobject& value,
                                  bool critical);
bool addAttributeExtensionRequest(TypedPointerList<Attribute>& list, const char* extnID, const ASNobject& value,
                                  bool critical);
// Decodes one extension's value; `critical` (when not null) is set only when
// the extension is found. The value must fill extnValue exactly.
bool getAttributeExtensionRequest(const ASNsetList<Attribute>& list, const ASNobjectId& extnID, ASNobject& value,
                                  bool* critical);
bool getAttributeExtensionRequest(const TypedPointerList<Attribute>& list, const ASNobjectId& extnID,
                                  ASNobject& value, bool* critical);
bool getAttributeExtensionRequest(const ASNsetList<Attribute>& list, const char* extnID, ASNobject& value,
                                  bool* critical);
bool getAttributeExtensionRequest(const TypedPointerList<Attribute>& list, const char* extnID, ASNobject& value,
                                  bool* critical);

bool addAttributeChallengePassword(ASNsetList<Attribute>& list, const char* text, int length);
bool addAttributeChallengePassword(TypedPointerList<Attribute>& list, const char* text, int length);
// `*tag` (when not null) is 0, or the value's tag once the value was found.
bool getAttributeChallengePassword(const ASNsetList<Attribute>& list, std::string& out, unsigned long* tag);
bool getAttributeChallengePassword(const TypedPointerList<Attribute>& list, std::string& out, unsigned long* tag);
// One DirectoryString-like value (UTF8, Printable, Teletex, IA5, Universal or
// BMP string, primitive or constructed) converted to UTF-8.
bool readAttributeChallengePassword(const ASNoctstr& value, std::string& out);

#endif
