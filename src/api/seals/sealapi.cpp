#include "src/api/seals/sealapi_int.h"

#include <memory>
#include <string>

#include "src/api/core/base64api.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/core/mrvctx.h"
#include "src/pdf/pdfappearance.h"
#include "src/src/net/esealclient.h"
#include "src/api/core/mrvexception.h"
#include "src/api/core/profileapi_int.h"

namespace {

constexpr int kNoSignPin = 35;     // EMRV_SGN_PIN_NOT_PRES
constexpr int kNoVardoConfig = 214;  // EMRV_NO_VARDO_CONFIG
constexpr int kNoSealPin = 216;    // EMRV_VARDO_PIN_NOT_PRES
constexpr int kSealPinType = 64;
constexpr int kOpenOutFile = 57;  // EMRV_OP_OUTFILE
constexpr int kConnectTimeoutOption = 17;  // MRVOPT_CONNECT_TIMEOUT, in seconds

// The remote-seal settings of `profile` through mrvGetVardoConfiguration: its
// code, and on 0 the address, the key identifier and the user.
int vardoConfiguration(MrvProfile* profile, std::string& address, std::string& keyId, std::string& user)
{
  char* texts[3] = {nullptr, nullptr, nullptr};
  const int rc = mrvGetVardoConfiguration(profile, &texts[0], &texts[1], &texts[2]);
  std::string* outs[3] = {&address, &keyId, &user};
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<char[]> text(texts[i]);
    if (rc == 0 && text != nullptr)
      *outs[i] = text.get();
  }
  return rc;
}

// The client of the context's service configuration, or the code that stops
// the call. The password is taken from the context only here; `remember` sets
// the context's remember-PIN flag once the configuration is found.
int sealClient(MRVctx* ctx, int noPinCode, bool pinFirst, std::unique_ptr<MrvSealClient>& client,
               bool remember = false)
{
  KMPin pin;
  auto takePin = [&]() { return ctx->getPIN(kSealPinType, pin, nullptr, false) == 0; };
  if (pinFirst && !takePin())
    return noPinCode;
  MrvProfile* profile = ctx->cfgManager.getProfile();
  if (profile == nullptr)
    return mrvrc::kInvPar;
  // Read through the interface's own entry point, so that its trace stands
  // between the lines of the seal call. It answers 214 when no service is
  // configured and hands out the three texts otherwise.
  std::string address, keyId, user;
  const int configured = vardoConfiguration(profile, address, keyId, user);
  if (configured != 0)
    return configured;
  if (address.empty())
    return kNoVardoConfig;
  if (remember)
    ctx->keepPins = true;
  if (!pinFirst && !takePin())
    return noPinCode;
  std::string password(pin.data(), pin.size());
  kmWipe(pin);
  client = std::make_unique<MrvSealClient>(address, keyId, user, password);
  restclient::wipeText(password);
  // The context's cancel (mrvCancelPendingCalls) ends the client's transfers.
  client->setCancelFlag(&ctx->callsCancelled);
  return mrvrc::kOk;
}

// The visible seal of an appearance context: its page, its rectangle, the
// picture's size and the picture in Base64 on one line. The service reads the
// rectangle's size under its "image" fields and the picture's size under its
// "onPdf" fields.
GraphicalSignProperties graphicalProperties(const PdfSigAppCtx& app)
{
  GraphicalSignProperties g;
  g.pageNum = app.page;
  g.x = app.x;
  g.y = app.y;
  g.imageHeight = app.height;
  g.imageWidth = app.width;
  g.onPdfHeight = app.imageHeight;
  g.onPdfWidth = app.imageWidth;
  MemFile& image = const_cast<MemFile&>(app.imageData);
  const long length = static_cast<long>(image.length());
  if (length > 0) {
    char* text = nullptr;
    long textLength = 0;
    const int rc = mrvBase64EncodeMemAPI(image[0], length, &text, &textLength, 0);
    if (rc != 0)
      throw MrvApiException(rc);
    g.image.assign(text, static_cast<std::size_t>(textLength));
    mrvDeleteBufferAPI(text, textLength);
  }
  return g;
}

// The handle check, then the work under the family's guard, without the
// report reset; a failure while the context's calls are cancelled is 165.
template <class Work>
int sealCall(MRVctx* ctx, Work&& work) noexcept
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  return applyCancelRule(ctx, mrvGuardFamily(std::forward<Work>(work)));
}

}  // namespace

int mrvTestVardoConnectionAPI(MRVctx* ctx, bool rememberPin) noexcept
{
  return sealCall(ctx, [&]() {
    std::unique_ptr<MrvSealClient> client;
    const int rc = sealClient(ctx, kNoSignPin, false, client, rememberPin);
    if (rc != 0)
      return rc;
    // A test answers within the network timeout the user set (the
    // context's connection timeout): for the connection and for each read.
    client->setStallTimeout(ctx->cfgManager.getIntOpt(kConnectTimeoutOption));
    return client->testConnection();
  });
}

int mrvTimestampSealAPI(MRVctx* ctx, const char* inputFileName, const char* outputFileName) noexcept
{
  return sealCall(ctx, [&]() {
    if (inputFileName == nullptr || outputFileName == nullptr)
      return mrvrc::kInvPar;
    cache2Db(ctx);
    // Opening the output would empty the input before it is sent.
    if (sameFilePaths(inputFileName, outputFileName))
      return kOpenOutFile;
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
    std::unique_ptr<MrvSealClient> client;
    const int rc = sealClient(ctx, kNoSignPin, false, client, rememberPin);
    return rc != 0 ? rc : client->getCertificate(cert).code;
  });
}

int mrvSignSealAPI(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                   const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return sealCall(ctx, [&]() {
    // Checked before the password is taken, which one use consumes.
    if (inputFileName == nullptr || outputFileName == nullptr || signatureFormat == nullptr ||
        signatureType == nullptr || signatureForm == nullptr)
      return mrvrc::kInvPar;
    cache2Db(ctx);
    // Opening the output would empty the input before it is sent.
    if (sameFilePaths(inputFileName, outputFileName))
      return kOpenOutFile;
    // Only a live appearance context is read; any other pointer is refused.
    const PdfSigAppCtx* app = nullptr;
    if (pdfSigAppCtx != nullptr) {
      MRVObject* object = MRVObject::liveObject(pdfSigAppCtx);
      app = object != nullptr ? dynamic_cast<const PdfSigAppCtx*>(object) : nullptr;
      if (app == nullptr)
        return mrvrc::kInvPar;
    }
    std::unique_ptr<MrvSealClient> client;
    int rc = sealClient(ctx, kNoSealPin, true, client);
    if (rc != 0)
      return rc;
    SignProperties properties{signatureFormat, signatureType, signatureForm,
                              ctx->cfgManager.getHashAlgo(false, true, true)};
    // A rectangle never set (width 0) leaves the seal invisible.
    std::unique_ptr<GraphicalSignProperties> graphical;
    if (app != nullptr && app->width != 0)
      graphical = std::make_unique<GraphicalSignProperties>(graphicalProperties(*app));
    return client->sign(inputFileName, outputFileName, properties, graphical.get()).code;
  });
}
