#pragma once
// The kind check of the handles a logged entry point takes, made before its
// implementation runs: a handle registered as another kind (see mrvobject.h)
// is refused without being read, converted or used.
//
// Per parameter, by its declared type:
//   MRVctx*                    a live context, else 21, for the entries that
//                              answer a code (int); those that answer a text
//                              or a value have an answer of their own for a
//                              handle that is no context
//   an MRVObject class         a live MRVObject of that class, held by the
//                              address of the class, else 20
//   the library's own types    refused (20) when registered as another kind;
//                              an unregistered address may be a view into a
//                              live object and is the implementation's
// A null handle is the implementation's to answer, as some parameters are
// optional. A refused entry answers its code, or null where it returns a
// pointer.
#include <type_traits>

#include "src/api/cms/smimectx.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/searchapi.h"
#include "src/api/core/zirizbuffer.h"
#include "src/api/messages/certinfo.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/referencelist.h"
#include "src/api/messages/siginfo.h"
#include "src/api/pdf/pdfdssapi.h"
#include "src/api/tokens/tokenapi.h"
#include "src/pdf/pdfappearance.h"
#include "src/pdf/pdfdssmap.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"

namespace handlekind {

template <class T, class... U>
constexpr bool isOneOf = (std::is_same<T, U>::value || ...);

// The interface's handle classes that derive from MRVObject.
template <class T>
constexpr bool isObjectHandle =
    isOneOf<T, MrvProfile, ServerIterator, ProfileIterator, DbSearchFilter, DbSearchCtx, SMIMEctx, MsgInfo, SigInfo,
            ReferenceList, CertInfo, Pkcs11TokenIterator, HashPairList, HashAlgoIterator, MrvCertificatesIterator,
            PdfSigAppCtx, OCSPPdfDssMap>;

// Objects of the library's own types that the interface hands out.
template <class T>
constexpr bool isLibraryHandle = isOneOf<T, DistinguishedName, SignedCertificate, CertificateList, SignedCertRevList,
                                         TimeStampToken, CertificatePath, Reference, ASNinteger, ExternalSigCtx>;

constexpr int kInvalidParameter = 20;  // EMRV_API_INV_PAR
constexpr int kInvalidContext = 21;    // EMRV_API_INV_CTX

// 0, or the code that refuses the parameter of an entry answering R.
template <class R, class A>
int refusal(const A& a)
{
  if constexpr (std::is_pointer<A>::value) {
    using T = std::remove_cv_t<std::remove_pointer_t<A>>;
    if constexpr (std::is_same<T, MRVctx>::value)
      return std::is_same<R, int>::value && a != nullptr && checkMRVctx(a) != 0 ? kInvalidContext : 0;
    else if constexpr (isObjectHandle<T>)
      return a != nullptr && mrvLiveAsInt<T>(a) == nullptr ? kInvalidParameter : 0;
    else if constexpr (isLibraryHandle<T>)
      return mrvOtherKindInt<T>(a) ? kInvalidParameter : 0;
  }
  return 0;
}

// A context among a call's arguments joins the call's failure-text binding.
template <class A>
void bindContext(mrvframe::CallDetailScope& scope, const A& a) noexcept
{
  if constexpr (std::is_pointer<A>::value)
    if constexpr (std::is_same<std::remove_cv_t<std::remove_pointer_t<A>>, MRVctx>::value)
      scope.add(const_cast<MRVctx*>(a));
}

// Runs `impl` once every handle among `args` is of its parameter's kind; else
// the first refusal is the answer. A call with a result code leaves it, and
// the failure text it kept, on each of its contexts for their error texts.
template <class R, class F, class... A>
R checked(F&& impl, const A&... args)
{
  int code = 0;
  ((code = code != 0 ? code : refusal<R>(args)), ...);
  if (code != 0) {
    if constexpr (std::is_pointer<R>::value)
      return nullptr;
    else if constexpr (std::is_void<R>::value)
      return;
    else
      return static_cast<R>(code);
  }
  if constexpr (std::is_same<R, int>::value) {
    mrvframe::CallDetailScope scope;
    (bindContext(scope, args), ...);
    const int rc = impl();
    scope.finish(rc);
    return rc;
  } else {
    return impl();
  }
}

}  // namespace handlekind
