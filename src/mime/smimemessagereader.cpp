// The S/MIME reader of the message context: which layer a message is, the
// pipes that open it, the nested reader of its content, the unprotected
// parts copied to the output and the rewrite of a message being signed
// again.
#include "src/mime/smimemessagereader.h"

#include <cstring>
#include <string>

#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/mime/mimeheaderparser.h"
#include "src/mime/writesmimeheader.h"
#include "src/src/report/infofile.h"

namespace {

using mime::MIMEHeader;

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/mime/smimemessagereader").c_str());
}

bool isPkcs7Mime(const MIMEHeader& h)
{
  return h.mediaType == MIMEHeader::MEDIA_APPLICATION && h.subtype == MIMEHeader::SUB_PKCS7_MIME;
}

bool isSignedMultipart(const MIMEHeader& h)
{
  return h.mediaType == MIMEHeader::MEDIA_MULTIPART && h.subtype == MIMEHeader::SUB_SIGNED;
}

const char kDecryptOnlyConflict[] = "Aktywna jest opcja 'TYLKO DESZYFRUJ' podczas gdy wiadomość nie jest zaszyfrowana";

// A nested reader per protected layer below the context's own: the context's
// counter starts at 1, so at most two exist.
constexpr std::int32_t kMaxNesting = 2;

}  // namespace

SMimeMessageReader::SMimeMessageReader(bool decryptOnlySwitch, InfoFile* reportTarget)
    : decryptOnly(decryptOnlySwitch), report(reportTarget)
{
}

SMimeMessageReader::~SMimeMessageReader() = default;

GenericFile* SMimeMessageReader::output() const { return owner != nullptr ? owner->reprocessOutput : nullptr; }

int SMimeMessageReader::openSession(int flags)
{
  if (owner == nullptr || owner->mrvCtx == nullptr)
    return 20;
  MRVctx& ctx = *owner->mrvCtx;
  switch (ctx.keyManager.openSession(flags)) {
  case 0: return 0;
  case 13: ctx.removePINs(); return 46;
  case 23: return 40;
  case 24: return 43;
  case 25: return 44;
  case 31:
  case 36: return 42;
  case 37: return 131;
  case 48: return 35;
  case 49: return 36;
  case 50: return 144;
  case 60: return 165;
  default: internalError("0");
  }
}

int SMimeMessageReader::copyToOutput(GenericFile& from)
{
  GenericFile* out = output();
  if (out == nullptr)
    return 20;
  switch (from.copyTo(*out)) {
  case 0: return 0;
  case -1: return 100;
  case -2: return 62;
  default: internalError("0");
  }
}

int SMimeMessageReader::writeOutput(const std::string& text)
{
  GenericFile* out = output();
  if (out == nullptr)
    return 20;
  return text.empty() || out->write(text.size(), text.data()) == 0 ? 0 : 62;
}

int SMimeMessageReader::writeDelimiter(const char* tail)
{
  return writeOutput(std::string("\r\n--") + header.boundary + tail) == 0 ? 0 : 62;
}

void SMimeMessageReader::reportError(const char* text)
{
  InfoFile* target = owner != nullptr && owner->mrvCtx != nullptr ? &owner->mrvCtx->report : report;
  if (target == nullptr)
    return;
  InfoFile::Tag t("E");
  t.msgClass = 2;
  *target << t << text;
}

int SMimeMessageReader::decryptOnlyConflict()
{
  if (report != nullptr) {
    InfoFile::Tag t("E");
    t.msgClass = 2;
    *report << t << kDecryptOnlyConflict;
  }
  return 113;
}

// ---------------------------------------------------------------------------
// Format detection

bool SMimeMessageReader::IsSmimeMsg(GenericFile& in, int* kind)
{
  if (in.get_pos() != 0)
    return false;
  MIMEHeader h;
  int k = 0;
  const int rc = mime::mimeErrToMrvErr(k, h.doData(in));
  if (in.set_pos(0) != 0 || rc != 0)
    return false;
  int found = -1;
  if (isPkcs7Mime(h))
    found = h.smimeType == MIMEHeader::SMIME_SIGNED_DATA ? 2 : 1;
  else if (isSignedMultipart(h))
    found = 2;
  else if (h.mediaType == MIMEHeader::MEDIA_TEXT)
    found = 0;
  if (found < 0)
    return false;
  if (kind != nullptr)
    *kind = found;
  return true;
}

// ---------------------------------------------------------------------------
// The message header

int SMimeMessageReader::OnHeaderReaded(MIMEHeader& h)
{
  if (owner == nullptr || owner->mrvCtx == nullptr)
    return 20;
  // The pipes digest reprocessed long and archive forms with the algorithms
  // the message names; a level without a micalg list (an enveloped layer,
  // the text inside) leaves what a signed level found.
  // Names the key manager has no digest for are left out.
  std::list<LvHashAlgo> digestible;
  for (LvHashAlgo a : h.micalgs)
    if (a >= LV_HASH_DHF_ALGO_SHA1 && a <= LV_HASH_DHF_ALGO_MD5)
      digestible.push_back(a);
  if (!digestible.empty()) {
    owner->innerPipe.micalgs = digestible;
    owner->outerPipe.micalgs = digestible;
  }
  KeyManager& km = owner->mrvCtx->keyManager;

  if (owner->readerReprocess) {
    if (h.transferEncoding < MIMEHeader::TE_QUOTED_PRINTABLE)
      owner->base64Body = false;
    else if (h.transferEncoding == MIMEHeader::TE_BASE64)
      owner->base64Body = true;
    else
      return 89;
    if (!(km.keyFlags & KMF_CFG_SETTLED))
      return 32;
    operationFlags = static_cast<std::int32_t>(owner->msgFlags);
    int rc = openSession(operationFlags);
    if (rc != 0)
      return rc;
    if (isPkcs7Mime(h) && h.smimeType == MIMEHeader::SMIME_SIGNED_DATA)
      owner->mimeMultipart = false;
    else if (isSignedMultipart(h))
      owner->mimeMultipart = true;
    else
      return 89;
    return 0;
  }

  operationFlags = 0;
  std::int32_t flag = 0;
  if (isPkcs7Mime(h))
    flag = h.smimeType == MIMEHeader::SMIME_SIGNED_DATA ? MSG_VER_SIGN : MSG_DECRYPT;
  else if (isSignedMultipart(h))
    flag = MSG_VER_SIGN;
  else
    switch (h.mediaType) {
    case MIMEHeader::MEDIA_TEXT:
    case MIMEHeader::MEDIA_APPLICATION:
    case MIMEHeader::MEDIA_MESSAGE:
    case MIMEHeader::MEDIA_MULTIPART: return 0;  // unprotected, passed on
    default: return 89;
    }
  operationFlags = flag;
  owner->msgFlags |= static_cast<std::uint32_t>(flag);
  if (!(flag & MSG_DECRYPT))
    return 0;
  if ((km.keyFlags & (KMF_DEC_KEY | KMF_DEC_CRT)) != (KMF_DEC_KEY | KMF_DEC_CRT))
    return 29;
  return openSession(flag);
}

// ---------------------------------------------------------------------------
// Notes: a single part without an attachment disposition

int SMimeMessageReader::OnStartReadingNote()
{
  if (operationFlags != 0)
    return 0;
  if (output() == nullptr)
    return 20;
  if (!owner->keepMimeSinglePart)
    return 0;
  keepEncoded = true;
  return writeOutput(headerText);
}

int SMimeMessageReader::OnStepReadingNote(GenericFile& data)
{
  if (output() == nullptr)
    return 20;
  if (data.set_pos(0) != 0)
    return 100;
  return copyToOutput(data);
}

int SMimeMessageReader::OnFinishReadingNote(GenericFile& data) { return OnStepReadingNote(data); }

// ---------------------------------------------------------------------------
// Attachments: the CMS body of a pkcs7-mime message

int SMimeMessageReader::startNested()
{
  if (owner->mimeNestingLevel > kMaxNesting)
    return 89;
  ++owner->mimeNestingLevel;
  nested.reset(new SMimeMessageReader(false, report));
  nested->owner = owner;
  const int rc = nested->startAnalyzeMsg();
  return rc > 10 ? rc : 0;
}

int SMimeMessageReader::OnStartReadingAttachment(MIMEHeader&)
{
  if (operationFlags == 0)
    return OnStartReadingNote();
  if (owner == nullptr || owner->mrvCtx == nullptr)
    return 20;
  int rc = 0;
  if (owner->readerReprocess) {
    SignedData& existing = owner->signedData();
    existing.encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
    existing.encapContentInfo.contentPresent = 1;
    SignedData& target = owner->reprocessedData();
    if ((rc = owner->initSignedData(target)) > 10)
      return rc;
    if ((rc = owner->addDigestAlgorithmToSignedData(target, owner->messageHashes().front())) > 10)
      return rc;
    firstReprocessChunk = 1;
    if ((rc = writeOutput(headerText)) != 0)
      return rc;
    owner->innerPipe.streamMode = owner->streamMode;
    rc = owner->innerPipe.startReprocessMsg(owner, operationFlags, &owner->signedContentInfo,
                                            &owner->reprocessedContentInfo);
    return rc > 10 ? rc : 0;
  }

  if (operationFlags & MSG_DECRYPT) {
    owner->innerPipe.streamMode = owner->streamMode;
    rc = owner->innerPipe.startUnprotectMsg(owner, MSG_DECRYPT, &owner->envelopedContentInfo);
  } else {
    owner->outerPipe.streamMode = owner->streamMode;
    rc = owner->outerPipe.startUnprotectMsg(owner, MSG_VER_SIGN, &owner->signedContentInfo);
  }
  if (rc > 10)
    return rc;
  nested.reset();
  if (decryptOnly) {
    if (!(operationFlags & MSG_DECRYPT))
      return decryptOnlyConflict();
    // The decrypted content goes to the output as it stands.
    operationFlags &= ~static_cast<std::int32_t>(MSG_VER_SIGN);
    return 0;
  }
  return startNested();
}

int SMimeMessageReader::passOn(GenericFile& piece)
{
  if (piece.length() <= 0)
    return 0;
  if (nested) {
    const int rc = nested->stepAnalyzeMsg(piece);
    return rc > 10 ? rc : 0;
  }
  return copyToOutput(piece) == 0 ? 0 : 100;
}

int SMimeMessageReader::stepAttachment(GenericFile& data)
{
  if (data.length() - data.get_pos() <= 0)
    return 0;
  if (operationFlags == 0) {
    if (output() == nullptr)
      return 20;
    return copyToOutput(data);
  }
  int rc = 0;
  if (owner->readerReprocess) {
    rc = owner->innerPipe.stepReprocessMsg(&data, output(), firstReprocessChunk);
    if (rc > 10)
      return rc;
    firstReprocessChunk = 0;
    return 0;
  }
  // Decrypted content: the buffer is cleared when it is given up.
  MemFile piece;
  piece.reserve(data.length());
  ProtectMessagePipe& pipe = (operationFlags & MSG_DECRYPT) ? owner->innerPipe : owner->outerPipe;
  if ((rc = pipe.stepUnprotectMsg(&data, &piece, false)) > 10)
    return rc;
  (void)piece.set_pos(0);
  return passOn(piece);
}

int SMimeMessageReader::OnStepReadingAttachment(GenericFile& data) { return stepAttachment(data); }

int SMimeMessageReader::OnFinishReadingAttachment(GenericFile& data)
{
  int rc = stepAttachment(data);
  if (rc > 10)
    return rc;
  if (operationFlags == 0)
    return 0;
  if (owner->readerReprocess) {
    rc = owner->innerPipe.finishReprocessMsg(output());
    return rc > 10 ? rc : 0;
  }
  MemFile piece;
  ProtectMessagePipe& pipe = (operationFlags & MSG_DECRYPT) ? owner->innerPipe : owner->outerPipe;
  if ((rc = pipe.finishUnprotectMsg(&piece)) > 10)
    return rc;
  (void)piece.set_pos(0);
  if ((rc = passOn(piece)) > 10)
    return rc;
  if (nested) {
    rc = nested->finishAnalyzeMsg();
    return rc > 10 ? rc : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// multipart/signed

int SMimeMessageReader::OnStartReadingSignedMultipart()
{
  if (owner == nullptr || owner->mrvCtx == nullptr)
    return 20;
  // The signature is detached: its SignedData carries no content.
  SignedData& existing = owner->signedData();
  existing.encapContentInfo.contentPresent = 0;
  existing.encapContentInfo.content.inner.setMoveBodyToOut(false, -1);
  if (!owner->readerReprocess)
    return 0;
  int rc = 0;
  SignedData& target = owner->reprocessedData();
  if ((rc = owner->initSignedData(target)) > 10)
    return rc;
  const LvHashAlgo hash = owner->messageHashes().front();
  if ((rc = AddMicalgToHeaderBuf(hash)) > 10)
    return rc;
  if ((rc = owner->addDigestAlgorithmToSignedData(target, hash)) > 10)
    return rc;
  if ((rc = writeOutput(headerText)) != 0)
    return rc;
  if ((rc = writeOutput(std::string("\r\n--") + header.boundary + "\r\n")) != 0)
    return 62;
  firstReprocessChunk = 1;
  owner->innerPipe.streamMode = owner->streamMode;
  rc = owner->innerPipe.startReprocessMsg(owner, operationFlags, &owner->signedContentInfo,
                                          &owner->reprocessedContentInfo);
  return rc > 10 ? rc : 0;
}

int SMimeMessageReader::OnMultipartSignatureHeaderReaded(MIMEHeader& h)
{
  if (owner == nullptr)
    return 20;
  if (h.transferEncoding == MIMEHeader::TE_QUOTED_PRINTABLE)
    return 89;
  if (h.transferEncoding < MIMEHeader::TE_QUOTED_PRINTABLE)
    owner->base64Body = false;
  else if (h.transferEncoding == MIMEHeader::TE_BASE64)
    owner->base64Body = true;
  if (!owner->readerReprocess)
    return 0;
  if (writeDelimiter("\r\n") != 0)
    return 62;
  const int rc = writeOutput(signatureHeaderText);
  if (rc != 0)
    return rc;
  firstReprocessChunk = 1;
  return 0;
}

int SMimeMessageReader::OnAnalyzeMultipartSignature(GenericFile& data, bool last, bool& analysed)
{
  if (owner == nullptr)
    return 20;
  const bool empty = data.length() - data.get_pos() <= 0;
  int rc = 0;
  if (owner->readerReprocess) {
    if (!empty) {
      if ((rc = owner->innerPipe.stepReprocessMsg(&data, output(), firstReprocessChunk)) > 10)
        return rc;
      firstReprocessChunk = 0;
    }
    if (last) {
      analysed = true;
      if ((rc = owner->innerPipe.finishReprocessMsg(output())) > 10)
        return rc;
      if (writeDelimiter("--\r\n") != 0)
        return 62;
    }
    return 0;
  }
  // The signature is read here; the context checks it later against the
  // digests of the signed part.
  MemFile scratch;
  long r = EASN_INCOMPLETE;
  const std::int64_t end = data.length();
  for (int turn = 0; turn <= 1024; ++turn) {
    const std::int64_t before = data.get_pos();
    r = owner->signedContentInfo.doReadData(data, false, scratch);
    if (r != EASN_INCOMPLETE)
      break;
    const std::int64_t after = data.get_pos();
    if (after >= end || after <= before)
      break;
  }
  if (r > 0) {
    analysed = true;
    return 0;
  }
  switch (r) {
  case EASN_INCOMPLETE: return empty ? 89 : 0;
  case EASN_MEM: return 100;
  case EASN_FILE: return 62;
  default: return 89;
  }
}

// ---------------------------------------------------------------------------
// Inner multipart content (when the context saves parts)

int SMimeMessageReader::OnStartReadingMultipart(MIMEHeader&)
{
  if (owner == nullptr)
    return 20;
  if (owner->mimeNestingLevel > kMaxNesting)
    return 89;
  nested.reset();
  if (decryptOnly) {
    ++owner->mimeNestingLevel;
    if (!(operationFlags & MSG_DECRYPT))
      return decryptOnlyConflict();
    operationFlags &= ~static_cast<std::int32_t>(MSG_VER_SIGN);
    return 0;
  }
  // startNested counts the level.
  return startNested();
}

int SMimeMessageReader::OnStepReadingMultipart(GenericFile& data)
{
  if (data.set_pos(0) != 0)
    return 100;
  return passOn(data);
}

int SMimeMessageReader::OnFinishReadingMultipart(GenericFile& data)
{
  int rc = OnStepReadingMultipart(data);
  if (rc > 10)
    return rc;
  if (nested) {
    rc = nested->finishAnalyzeMsg();
    return rc > 10 ? rc : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The micalg list of a message being signed again

int SMimeMessageReader::AddMicalgToHeaderBuf(LvHashAlgo algorithm)
{
  for (LvHashAlgo a : header.micalgs)
    if (a == algorithm)
      return 0;
  mime::MIMEHeaderParser parser;
  MemFile text(headerText.empty() ? nullptr : &headerText[0], static_cast<long>(headerText.size()), 0, 0);
  if (!parser.parse(text)) {
    reportError("SMimeMessageReader::AddMicalgToHeaderBuf(): błąd parsowania nagłówka");
    return 89;
  }
  std::string old;
  if (!parser.getContentTypeParameterValue("micalg", old)) {
    reportError("SMimeMessageReader::AddMicalgToHeaderBuf(): brak parametru micalg");
    return 89;
  }
  const char* name = SMIMEHeaderWriter::micalgName(algorithm);
  if (name == nullptr)
    internalError("micalgName");
  const std::string value = std::string(name) + "," + old;
  if (!parser.setContentTypeParameterValue("micalg", value.c_str())) {
    reportError("SMimeMessageReader::AddMicalgToHeaderBuf(): brak możliwości modyfikacji parametru micalg");
    return 89;
  }
  MemFile rewritten;
  if (!parser.writeParsed(rewritten)) {
    reportError("SMimeMessageReader::AddMicalgToHeaderBuf(): brak (2) możliwości modyfikacji parametru micalg");
    return 89;
  }
  headerText.assign(rewritten.len > 0 ? reinterpret_cast<const char*>(rewritten.pBuf) : "",
                    static_cast<std::size_t>(rewritten.len > 0 ? rewritten.len : 0));
  header.micalgs.push_back(algorithm);
  return 0;
}
