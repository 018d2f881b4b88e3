// The certification-path section of the operation report: one entry per
// certificate of a verified path, then the outcome of the path itself.
#include <string>

#include "ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/src/validation/certpath.h"
#include "src/src/report/infofile.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimecrtpath").c_str());
}

void entry(InfoFile& report, const char* cls, int msgClass, const char* text)
{
  InfoFile::Tag t(cls);
  t.msgClass = msgClass;
  report << t << text;
}

}  // namespace

void SMIMEctx::reportCrtPath(MRVctx* ctx, const CertificatePath& path)
{
  if (ctx == nullptr) internalError("ctx != NULL");
  InfoFile& report = ctx->report;
  InfoFile::Level level(report, "Weryfikacja ścieżki certyfikacji:");
  for (int i = 0; i < path.GetCount(); ++i) {
    const CertificateItem* item = path.at(i);
    if (item == nullptr) internalError("item != NULL");
    // The end-entity certificate's evidence is a CRL, the authorities' an ARL.
    const bool ee = i == 0;
    report << item->certificate;
    switch (item->certStatus) {
    case CRT_STATUS_UNKNOWN:
      if (item->revocationCheck == REV_NOT_CHECKED)
        entry(report, "W", 3, "Status certyfikatu niezdefiniowany");
      else if (item->revocationCheck == REV_CRL_FAILED)
        entry(report, "E", 2,
              ee ? "Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu"
                 : "Nie powiodło się pobranie listy ARL niezbędnej do weryfikacji certyfikatu");
      break;
    case CRT_STATUS_VALID:
      switch (item->revocationCheck) {
      case REV_NOT_CHECKED:
        break;
      case REV_OK:
        report << "Certyfikat poprawnie zweryfikowany";
        break;
      case REV_NO_EVIDENCE:
        entry(report, "W", 3,
              ee ? "Brak listy CRL lub odpowiedzi OCSP niezbędnej do weryfikacji certyfikatu"
                 : "Brak listy ARL lub odpowiedzi OCSP niezbędnej do weryfikacji certyfikatu");
        break;
      case REV_EVIDENCE_EXPIRED:
        entry(report, "W", 3,
              ee ? "Lista CRL lub odpowiedź OCSP przeterminowana" : "Lista ARL lub odpowiedź OCSP przeterminowana");
        break;
      case REV_EVIDENCE_TOO_OLD:
        entry(report, "W", 3,
              ee ? "Lista CRL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu"
                 : "Lista ARL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu");
        break;
      case REV_EVIDENCE_TOO_OLD_AND_EXPIRED:
        entry(report, "W", 3,
              ee ? "Lista CRL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana"
                 : "Lista ARL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana");
        break;
      default:
        internalError("revocationCheck of a valid certificate");
      }
      break;
    case CRT_STATUS_REVOKED:
      entry(report, "E", 2, "Certyfikat unieważniony");
      break;
    case CRT_STATUS_EXPIRED:
      entry(report, "E", 2, "Certyfikat przeterminowany");
      break;
    case CRT_STATUS_NOT_YET_VALID:
      entry(report, "E", 2, "Certyfikat przed okresem ważności");
      break;
    case CRT_STATUS_SUSPENDED:
      entry(report, "E", 2, "Certyfikat zawieszony");
      break;
    default:
      internalError("certStatus");
    }
  }
  switch (path.policyStatus) {
  case 0:
    break;
  case 1:
    entry(report, "E", 2, "Ścieżka nie spełnia wymagań polityk użytkownika");
    break;
  case 2:
    entry(report, "E", 2, "Błąd weryfikacji ścieżki X509");
    break;
  default:
    internalError("policyStatus");
  }
}
