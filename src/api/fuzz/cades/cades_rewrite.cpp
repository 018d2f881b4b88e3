// Rewriting the unsigned attributes of signers read from hostile bytes: every
// time stamp the analysis found swapped back into its signer, references and
// values made from the SignedData's own certificates and CRLs (twice, so the
// second replaces the first), and every counter-signature written back into
// its signer by both replacement operations. A malformed attribute met on the
// way is an internal error, an unorderable pair of time stamps an API error;
// anything else thrown is a fault. What was written must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/validation/ltvitems.h"

namespace {

const char kCounterSignature[] = "1.2.840.113549.1.9.6";

MRVctx& context()
{
  static MRVctx* ctx = new MRVctx();
  return *ctx;
}

void fillItems(const SignedData& sd, ItemsToArchive& items)
{
  int n = 0;
  for (__ListPosition* p = sd.certificates.GetHeadPosition(); p != nullptr && n < 8; ++n) {
    auto c = std::make_shared<SignedCertificate>();
    *c = *ASNsetList<SignedCertificate>::GetNext(p);
    if (!items.signerCertificate)
      items.signerCertificate.reset(new SignedCertificate(*c));
    items.certificates.certificates.push_back(c);
  }
  for (__ListPosition* p = sd.crls.GetHeadPosition(); p != nullptr && n < 16; ++n) {
    const RevocationInfoChoice* r = ASNsetList<RevocationInfoChoice>::GetNext(p);
    auto crl = std::make_shared<SignedCertRevList>();
    std::vector<char> der;
    if (r->writeToVector(der) > 0 && crl->readFromVector(der, 0) == static_cast<long>(der.size()))
      items.revocationValues.values.push_back(std::make_shared<CrlOrOcspValue>(crl));
  }
}

void rewriteCounterSignatures(SignerInfo& si)
{
  if (!si.unsignedAttrsPresent)
    return;
  std::vector<std::unique_ptr<SignerInfo>> counters;
  for (__ListPosition* p = si.unsignedAttrs.GetHeadPosition(); p != nullptr && counters.size() < 4;) {
    const Attribute* a = ASNsetList<Attribute>::GetNext(p);
    std::unique_ptr<SignerInfo> cs(new SignerInfo());
    if (a->attrType == kCounterSignature && a->getValueCount() == 1 && a->getValue(*cs, 0))
      counters.push_back(std::move(cs));
  }
  for (const auto& cs : counters) {
    try {
      SignaturePropertiesPkcs7::replaceCounterSignature(cs.get(), si.unsignedAttrs);
    } catch (const ZirizException&) {
    }
    try {
      ASNsetList<Attribute> extra;
      extra = cs->unsignedAttrs;
      SignaturePropertiesPkcs7::replaceCounterSignature(extra, si.unsignedAttrs, cs.get());
    } catch (const ZirizException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  ContentInfo<SignedData> msg;
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  if (msg.read(&in, static_cast<long>(size), 0) <= 0 || !msg.contentPresent)
    return 0;
  SignedData& sd = msg.content.inner;
  MRVctx& ctx = context();
  ctx.reportMem.free_mem();
  int n = 0;
  for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr && n < 4; ++n) {
    SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
    SignaturePropertiesPkcs7 props(&ctx, nullptr, &sd, si, false, true);
    if (props.analyze(ml::EN) == 0) {
      try {
        for (const auto& t : props.getSignatureTimeStampTokens())
          props.replaceTimeStampToken(t.get(), 0);
        for (const auto& t : props.getArchiveTimeStampTokens())
          props.replaceTimeStampToken(t.get(), 5);
      } catch (const ZirizException&) {
      }
      ItemsToArchive items;
      fillItems(sd, items);
      for (int round = 0; round < 2; ++round) {
        props.addRefForm(&items);
        if (items.signerCertificate)
          props.addLongForm(&items);
      }
    }
    rewriteCounterSignatures(*si);
  }
  std::vector<char> der;
  if (msg.writeToVector(der) <= 0)
    std::abort();
  ContentInfo<SignedData> back;
  if (back.readFromVector(der, 0) != static_cast<long>(der.size()))
    std::abort();
  return 0;
}
