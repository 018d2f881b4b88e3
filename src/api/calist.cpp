// The trusted hierarchy of a context (see calist.h).
#include "src/api/calist.h"

#include <memory>
#include <new>
#include <vector>

#include "src/api/mrvctx.h"

// The list is rebuilt from nothing on each call, so positions from an earlier call no longer hold.
// `*count` is written only on success; after 158 or 100 the list may hold the part built so far.
int mrvGetCACountInt(MRVctx* ctx, unsigned long* count)
{
  if (ctx == nullptr || count == nullptr)
    return 20;
  try {
    ctx->caList.Clean();
    std::vector<DistinguishedName> names;
    auto add = [&](const DistinguishedName& name, std::uint8_t rootFlag) {
      std::unique_ptr<CADescription> d(new CADescription());
      d->name = name;
      d->rootFlag = rootFlag;
      // The unique_ptr gives up the entry only after AddTail has returned, so an exception thrown
      // there does not leak it.
      ctx->caList.AddTail(d.get());
      d.release();
      names.push_back(name);
    };
    for (const auto& anchor : ctx->keyManager.certsWithDesc)
      if (anchor.cert != nullptr)
        add(anchor.cert->tbsCertificate.subject, 1);

    ASNsequenceList<SignedCertificate> cas;
    // Only the database error ends the call. With any other result the walk runs over whatever
    // `cas` holds, and with no CA certificates the anchors alone make up the list.
    const int rc = ctx->certManager.findCaCerts(cas);
    if (rc == CertificateManager::CM_DB_ERROR)
      return 158;
    // Subordinate authorities, level by level: each certificate is taken at
    // most once, so the walk ends after as many rounds as there are
    // certificates.
    std::vector<bool> taken(static_cast<std::size_t>(cas.GetCount()), false);
    // With anchor R and the database order B (issued by A), A (issued by R), round one passes over
    // B and takes A, round two takes B, and round three adds nothing and ends the loop.
    for (bool grew = true; grew;) {
      grew = false;
      std::size_t i = 0;
      // GetNext moves `p` on before any `continue`, and `++i` runs on each pass, so `i` stays the
      // position of `c` in `taken`.
      for (__ListPosition* p = cas.GetHeadPosition(); p != nullptr; ++i) {
        const SignedCertificate* c = ASNsequenceList<SignedCertificate>::GetNext(p);
        const DistinguishedName& issuer = c->tbsCertificate.issuer;
        // Self-issued certificates are passed over: they would otherwise be listed again under
        // their own name once an anchor with that name is in the list.
        if (taken[i] || issuer == c->tbsCertificate.subject)
          continue;
        bool under = false;
        for (const DistinguishedName& n : names)
          under = under || n == issuer;
        if (!under)
          continue;
        taken[i] = true;
        grew = true;
        add(c->tbsCertificate.subject, 0);
      }
    }
    *count = static_cast<unsigned long>(ctx->caList.GetCount());
    return 0;
  } catch (const std::bad_alloc&) {
    return 100;
  }
}

// Reads the list as the last mrvGetCACountInt left it, so that call has to come first.
int mrvGetCADescriptionInt(MRVctx* ctx, unsigned long index, DistinguishedName** name,
                           unsigned long* firstAttribute, unsigned long* secondAttribute)
{
  if (ctx == nullptr || name == nullptr)
    return 20;
  // The bound is checked in unsigned long before the cast to int: with three entries, index 3
  // already gives null and so 20.
  __ListPosition* p = index < static_cast<unsigned long>(ctx->caList.GetCount())
                          ? ctx->caList.FindIndex(static_cast<int>(index))
                          : nullptr;
  if (p == nullptr)
    return 20;
  const CADescription* d = TypedPointerList<CADescription>::GetAt(p);
  try {
    *name = new DistinguishedName(d->name);
  } catch (const std::bad_alloc&) {
    return 100;
  }
  if (firstAttribute != nullptr)
    *firstAttribute = d->rootFlag;
  if (secondAttribute != nullptr)
    *secondAttribute = d->marker;
  return 0;
}
