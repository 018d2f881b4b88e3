#include "src/api/sealapi.h"
#include "src/api/netprefetch.h"

#include <memory>
#include <string>

#include "src/api/callframe.h"
#include "src/api/mrvctx.h"
#include "src/src/esealclient.h"

namespace {

constexpr int kNoSignPin = 35;     // EMRV_SGN_PIN_NOT_PRES
constexpr int kNoVardoConfig = 214;  // EMRV_NO_VARDO_CONFIG
constexpr int kNoSealPin = 216;    // EMRV_VARDO_PIN_NOT_PRES
constexpr int kSealPinType = 64;

// The client of the context's service configuration, or the code that stops
// the call. The password is taken from the context only here.
int sealClient(MRVctx* ctx, int noPinCode, bool pinFirst, std::unique_ptr<MrvSealClient>& client)
{
  KMPin pin;
  auto takePin = [&]() { return ctx->getPIN(kSealPinType, pin, nullptr, false) == 0; };
  if (pinFirst && !takePin())
    return noPinCode;
  const MrvProfile* profile = ctx->cfgManager.getProfile();
  if (profile == nullptr)
    return mrvrc::kInvPar;
  std::string address, keyId, user;
  profile->getVardoConfiguration(address, keyId, user);
  if (address.empty())
    return kNoVardoConfig;
  if (!pinFirst && !takePin())
    return noPinCode;
  std::string password(pin.data(), pin.size());
  kmWipe(pin);
  client = std::make_unique<MrvSealClient>(address, keyId, user, password);
  restclient::wipeText(password);
  return mrvrc::kOk;
}

// The handle check, then the work under the guard of the prepared form,
// without the report reset.
template <class Work>
int sealCall(MRVctx* ctx, Work&& work) noexcept
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  return mrvGuardPrepared(std::forward<Work>(work));
}

}  // namespace

int mrvTestVardoConnectionAPI(MRVctx* ctx, bool rememberPin) noexcept
{
  return sealCall(ctx, [&]() {
    if (rememberPin)
      ctx->keepPins = true;
    std::unique_ptr<MrvSealClient> client;
    const int rc = sealClient(ctx, kNoSignPin, false, client);
    return rc != 0 ? rc : client->testConnection();
  });
}

int mrvTimestampSealAPI(MRVctx* ctx, const char* inputFileName, const char* outputFileName) noexcept
{
  return sealCall(ctx, [&]() {
    if (inputFileName == nullptr || outputFileName == nullptr)
      return mrvrc::kInvPar;
    cache2Db(ctx);
    std::unique_ptr<MrvSealClient> client;
    const int rc = sealClient(ctx, kNoSignPin, false, client);
    return rc != 0 ? rc : client->timestamp(inputFileName, outputFileName).code;
  });
}

int mrvGetSealCertificateAPI(MRVctx* ctx, bool rememberPin, SignedCertificate* cert) noexcept
{
  return sealCall(ctx, [&]() {
    if (cert == nullptr)
      return mrvrc::kInvPar;
    if (rememberPin)
      ctx->keepPins = true;
    std::unique_ptr<MrvSealClient> client;
    const int rc = sealClient(ctx, kNoSignPin, false, client);
    return rc != 0 ? rc : client->getCertificate(cert).code;
  });
}

int mrvSignSealAPI(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                   const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return sealCall(ctx, [&]() {
    // Checked before the password is taken, which one use consumes.
    if (inputFileName == nullptr || outputFileName == nullptr || signatureFormat == nullptr ||
        signatureType == nullptr || signatureForm == nullptr || pdfSigAppCtx != nullptr)
      return mrvrc::kInvPar;
    cache2Db(ctx);
    std::unique_ptr<MrvSealClient> client;
    int rc = sealClient(ctx, kNoSealPin, true, client);
    if (rc != 0)
      return rc;
    SignProperties properties{signatureFormat, signatureType, signatureForm,
                              ctx->cfgManager.getHashAlgo(false, true, true)};
    rc = client->sign(inputFileName, outputFileName, properties, nullptr).code;
    return rc;
  });
}
