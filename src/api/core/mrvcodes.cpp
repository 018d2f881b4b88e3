#include "src/api/core/mrvcodes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "libut/ZirizException.h"
#include "src/api/core/reporttext_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/pkcs11/pkcs11ErrorTranslations.h"
#include "src/api/core/zirizbuffer.h"

namespace {

constexpr std::size_t kTextCap = 512;

constexpr int kNotAuthenticated = 22;
constexpr const char* kNeedsAuthentication =
    "Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!";

// Copies `text` into `out` (capacity kTextCap), cut to 511 bytes.
void copyCut(char* out, const std::string& text)
{
  std::snprintf(out, kTextCap, "%s", text.c_str());
}

// The offset of the closing tag of the report's root element when the report
// ends with it (a terminator behind the text excluded), else -1.
std::int64_t rootClosingTagAt(const MemFile& buf)
{
  if (buf.pBuf == nullptr || buf.len <= 0)
    return -1;
  const std::string_view doc(reinterpret_cast<const char*>(buf.pBuf), static_cast<std::size_t>(buf.len));
  std::size_t start = 0;
  if (doc.compare(0, 5, "<?xml") == 0) {
    const std::size_t declEnd = doc.find("?>");
    if (declEnd == std::string_view::npos)
      return -1;
    start = declEnd + 2;
  }
  if (start >= doc.size() || doc[start] != '<')
    return -1;
  const std::size_t nameEnd = doc.find_first_of("> \t\r\n/", start + 1);
  if (nameEnd == std::string_view::npos || nameEnd == start + 1 || doc[nameEnd] != '>')
    return -1;
  const std::string closing = "</" + std::string(doc.substr(start + 1, nameEnd - start - 1)) + ">";
  if (doc.size() < closing.size() || doc.size() - closing.size() <= nameEnd ||
      doc.compare(doc.size() - closing.size(), closing.size(), closing) != 0)
    return -1;
  return static_cast<std::int64_t>(doc.size() - closing.size());
}

void keepText(const char* text) noexcept
{
  try {
    ZirizTextBuffer::getInstance()->setZirizTxt(text);
  } catch (...) {
  }
}

}  // namespace

const char* mrvErrorTextAPI(MRVctx* ctx, int code) noexcept
{
  thread_local char threadText[kTextCap];
  const bool valid = checkMRVctx(ctx) == 0;
  char* out = valid ? ctx->errText : threadText;
  static_assert(sizeof ctx->errText == kTextCap, "errText holds 512 characters");
  try {
    const mrvcodes::ErrRow* row = mrvcodes::findErr(code);
    if (row == nullptr) {
      std::snprintf(out, kTextCap, "Nieznany kod błędu %d !!!", code);
      return out;
    }
    if (code == mrvrc::kVrt) {
      if (!valid)
        return "Urządzenie Tessarin Vorta zwróciło błąd";
      std::snprintf(out, kTextCap, "Urządzenie Tessarin Vorta zwróciło błąd nr %lX !!!", ctx->lastDevError);
      return out;
    }
    if (code == mrvrc::kCrdCom) {
      // A module that answered CKR_OK reported no error: its text would
      // name none.
      if (!valid || ctx->cfgManager.getDevType() != KDEV_PKCS11 || ctx->keyManager.pkcs11Dev.lastRv == CKR_OK)
        return row->text;
      const std::string device = getPKCS11LibErrTxt(ctx->keyManager.pkcs11Dev.lastRv, ml::PL);
      std::snprintf(out, kTextCap, "Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!", device.c_str());
      return out;
    }
    // An initialised context that is not (or no longer) authenticated: the
    // code's table text would say the interface was never set up.
    if (code == kNotAuthenticated && valid && ctx->initDone != 0 && ctx->authDone == 0)
      return kNeedsAuthentication;
    // The detail a failure kept belongs to the code it explains and to the
    // context whose last call failed with it; a call without a context gets
    // the table's text, whatever a call of this thread kept.
    std::string kept;
    const bool failure = code < mrvrc::kOk || code > mrvrc::kWarning;
    if (valid && failure && code == ctx->lastCallCode)
      kept = ctx->lastCallDetail;
    if (kept.empty())
      return row->text;
    if (code == mrvrc::kVrtLib || code == mrvrc::kVrtDllFncLoad) {
      copyCut(out, kept);
      return out;
    }
    copyCut(out, row->text + std::string(": ") + kept);
    return out;
  } catch (const ZirizException& e) {
    keepText(e.what());
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

int mrvErrorValueAPI(const char* name) noexcept
{
  if (name == nullptr)
    return -1;
  for (const mrvcodes::ErrRow* r = mrvcodes::err; r->text != nullptr; ++r)
    if (std::strcmp(r->name, name) == 0)
      return static_cast<int>(r->code);
  return -1;
}

std::map<long, std::string> getApiErrorMap()
{
  std::map<long, std::string> m;
  for (const mrvcodes::ErrRow* r = mrvcodes::err; r->text != nullptr; ++r)
    m.emplace(static_cast<long>(r->code), r->text);
  return m;
}

std::map<long, std::string> getApiReasonsMap()
{
  std::map<long, std::string> m;
  for (const mrvcodes::ReasonRow* r = mrvcodes::reasons; r->text != nullptr; ++r)
    m.emplace(r->code, r->text);
  return m;
}

const char* mrvReasonTextAPI(int reason) noexcept
{
  for (const mrvcodes::ReasonRow* r = mrvcodes::reasons; r->text != nullptr; ++r)
    if (r->code == reason)
      return r->text;
  return nullptr;
}

const char* mrvVerStatusText(int state) noexcept
{
  return state >= 1 && state <= 4 ? mrvcodes::verStats[state] : nullptr;
}

const char* mrvSignatureFormText(unsigned form) noexcept
{
  return form < sizeof mrvcodes::sigForms / sizeof mrvcodes::sigForms[0] ? mrvcodes::sigForms[form] : nullptr;
}

const char* mrvSignatureFileFormatText(int format) noexcept
{
  constexpr int n = static_cast<int>(sizeof mrvcodes::sigFileFormats / sizeof mrvcodes::sigFileFormats[0]);
  return format >= 0 && format < n ? mrvcodes::sigFileFormats[format] : nullptr;
}

unsigned long mrvGetWarningsAPI(MRVctx* ctx) noexcept
{
  return checkMRVctx(ctx) == 0 ? ctx->warnings : 0;
}

int mrvGetNumberOfWarningsAPI(unsigned long mask) noexcept
{
  int n = 0;
  for (; mask != 0; mask &= mask - 1)
    ++n;
  return n;
}

unsigned long mrvGetWarningAPI(unsigned long mask, unsigned index) noexcept
{
  if (index >= 64)
    return 0;
  for (unsigned rank = 0; mask != 0; ++rank) {
    const unsigned long lowest = mask & (~mask + 1);
    if (rank == index)
      return lowest;
    mask &= mask - 1;
  }
  return 0;
}

const char* mrvWarningTextAPI(MRVctx* ctx, unsigned long bit) noexcept
{
  static char sharedText[256];
  const bool valid = checkMRVctx(ctx) == 0;
  char* out = valid ? ctx->errText : sharedText;
  const std::size_t cap = valid ? sizeof ctx->errText : sizeof sharedText;
  // The texts are stored in UTF-8, the code page of Polish texts here.
  for (const mrvcodes::WarnRow* r = mrvcodes::warn; r->text != nullptr; ++r) {
    if (r->bit == bit) {
      std::snprintf(out, cap, "%s", r->text);
      return out;
    }
  }
  std::snprintf(out, cap, "Nieznany kod ostrzeżenia %ld !!!", static_cast<long>(bit));
  return out;
}

const char* mrvReportTextAPI(MRVctx* ctx) noexcept
{
  static const char empty[] = "";
  if (checkMRVctx(ctx) != 0)
    return empty;
  try {
    MemFile& buf = ctx->reportBuf;
    if (buf.len <= 0 || buf.pBuf == nullptr)
      return empty;
    if (buf.pBuf[buf.len - 1] == 0)
      return reinterpret_cast<const char*>(buf.pBuf);
    // The terminator goes behind the text, outside its length, so that text
    // added to the report later follows the text and is not hidden behind a
    // NUL.
    buf.reserve(buf.len + 1);
    if (buf.allocLen > buf.len) {
      buf.pBuf[buf.len] = 0;
      return reinterpret_cast<const char*>(buf.pBuf);
    }
    const char zero = 0;
    if (buf.set_pos(buf.len) != 0 || buf.write(1, &zero) != 0)
      return empty;
    return reinterpret_cast<const char*>(buf.pBuf);
  } catch (...) {
    return empty;
  }
}

void mrvAddTextToReportAPI(MRVctx* ctx, const char* text, int len) noexcept
{
  if (checkMRVctx(ctx) != 0 || text == nullptr || len < 0)
    return;
  try {
    MemFile& buf = ctx->reportBuf;
    if (buf.len == 0) {
      InfoFile::Level root(ctx->report, "RaportPrzetwarzaniaWiadomości");
    }
    const std::string item(text, strnlen(text, static_cast<std::size_t>(len)));
    // The text goes inside the report's root element, so that the report stays
    // one XML document: the root's closing tag is taken off, the text written
    // and the closing tag put back behind it.
    const std::int64_t close = rootClosingTagAt(buf);
    if (close < 0) {
      ctx->report << item;
      return;
    }
    const std::string closing(reinterpret_cast<const char*>(buf.pBuf) + close,
                              static_cast<std::size_t>(buf.len - close));
    if (buf.set_size(close) == 0 || buf.set_pos(close) != 0)
      return;
    ctx->report << item;
    buf.set_pos(buf.len);
    buf.write(closing.size(), closing.data());
  } catch (const ZirizException& e) {
    keepText(e.what());
  } catch (...) {
  }
}

void logErr(MRVctx* ctx, int code) noexcept
{
  if (checkMRVctx(ctx) != 0)
    return;
  try {
    InfoFile::Tag error("E");
    error.msgClass = 2;
    // The entry explains the failure of the call under way: the text kept
    // during it goes with the code.
    const mrvframe::CallDetailScope* call = mrvframe::CallDetailScope::innermost();
    mrvframe::keepCallDetail(ctx, code, call != nullptr ? call->keptText() : std::string());
    // Through the logged entry point, so that the call log records it.
    const char* text = mrvErrorText(ctx, code);
    ctx->report << error << (text != nullptr ? text : "");
  } catch (const ZirizException& e) {
    keepText(e.what());
  } catch (...) {
  }
}

void mrvReportTextGlobalAPI(char** out) noexcept
{
  if (out == nullptr)
    return;
  try {
    const std::string text = reportTextNoCtx();
    if (text.empty()) {
      *out = nullptr;
      return;
    }
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
  } catch (...) {
  }
}

long mrvGetLastServerErrorAPI(MRVctx* ctx) noexcept
{
  return checkMRVctx(ctx) == 0 ? static_cast<long>(ctx->keyManager.pkcs11Dev.lastRv) : -1;
}
