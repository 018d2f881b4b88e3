/*
 * Carries what CMS and XML signatures have in common: the starting state, the display names of
 * forms and the list of document digest algorithms. Algorithms are collected through
 * addMsgDgstAlgorithm and later turned into one line of text by getDocHashAlgoNames.
 */
#include "src/api/cades/signatureproperties.h"

#include <algorithm>
#include <cstring>

#include "algnames.h"

SignatureProperties::SignatureProperties(MRVctx* ctx, bool timeStamp, bool ignoreMismatch)
    : signatureScheme(0), msgDgstAlgorithms(), digestAlgorithm(static_cast<LvHashAlgo>(0)), form(0),
      isTimeStamp(timeStamp), signerCertificate(nullptr), signatureAlgorithm(), ownerCtx(ctx),
      ignoreDigestMismatch(ignoreMismatch), nestingLevel(1)
{
}

SignatureProperties::~SignatureProperties() {}

const char* SignatureProperties::signatureFormToString(SignatureForm form, bool isXml)
{
  switch (form) {
  case 3:
    return isXml ? "XML Signature" : "CMS";
  case 4:
    return isXml ? "XAdES-BES" : "CAdES-BES";
  case 5:
    return isXml ? "XAdES-T" : "CAdES-T";
  case 6:
  case 7:
  case 8:
    return isXml ? "XAdES-C" : "CAdES-C";
  case 9:
  case 10:
  case 11:
    return isXml ? "XAdES-X" : "CAdES-X";
  case 12:
    return isXml ? "XAdES-A" : "CAdES-A";
  default:
    return "Nieznany format podpisu";
  }
}

void SignatureProperties::addMsgDgstAlgorithm(LvHashAlgo algo)
{
  // The search before the append keeps the order of first appearance, which the text of names
  // follows; adding 4, 6, 4 leaves 4, 6.
  if (std::find(msgDgstAlgorithms.begin(), msgDgstAlgorithms.end(), algo) == msgDgstAlgorithms.end())
    msgDgstAlgorithms.push_back(algo);
}

char* SignatureProperties::getDocHashAlgoNames() const
{
  std::string text;
  for (LvHashAlgo a : msgDgstAlgorithms) {
    // An algorithm without a display name adds nothing rather than a bare comma.
    const char* name = getHashAlgoName(a);
    if (name == nullptr)
      continue;
    text += name;
    text += ',';
  }
  if (text.empty())
    text = "nieznana ";
  // Drops exactly one filler octet, the last comma or the space that ends the fallback text, so
  // the string is never empty here: "A,B," becomes "A,B".
  text.pop_back();
  char* out = new char[text.size() + 1];
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
