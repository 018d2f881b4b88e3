#pragma once
// The signed attributes of one CMS signer as the interface hands them out:
// each attribute as its code and a text in the caller's language.
#include <string>

#include "asngent.h"
#include "asnsetl.h"
#include "attribute.h"
#include "src/api/signatureproperties.h"

class SignedAttributesPkcs7 : public SignedAttributes {
public:
  SignedAttributesPkcs7();
  ~SignedAttributesPkcs7() override;

  long getAttributesCount() override;
  // The attribute at `index` of m_attributes rendered into a new zero-filled
  // array (array new, released with the interface's buffer release) of the
  // text's length plus its terminating zero; 0, or 20 touching nothing for a
  // signer without signed attributes or an index out of range.
  int getAttribute(long index, SignedAttributeType* type, void** buffer, long* length, ml::Lang lang) override;
  std::string getSgnCertHash() const override { return m_sgnCertHash; }
  int getSgnCertHashAlgo() const override { return static_cast<int>(m_sgnCertHashAlgo); }
  ASNgenTime getSigningTime() const override { return m_signingTime; }
  int isSigningTime() const override { return m_hasSigningTime ? 1 : 0; }

  // The signer has signed attributes.
  bool m_present;
  // Copy of the signer's signed attributes.
  ASNsetList<Attribute> m_attributes;
  ASNgenTime m_signingTime;
  bool m_hasSigningTime;
  // Certificate hash of the first entry of the signing-certificate attribute.
  std::string m_sgnCertHash;
  // Its algorithm; 0 when no such attribute was read.
  LvHashAlgo m_sgnCertHashAlgo;
  // Content octets of the message-digest attribute's value.
  std::string m_messageDigest;
};

// Sets `type` from the attribute's identifier, then appends the attribute's
// text in `lang` to `text`. Bad values are told in the text; nothing is thrown
// for them.
void signedAttributeToString(Attribute* attribute, SignedAttributeType& type, std::string& text, ml::Lang lang);
