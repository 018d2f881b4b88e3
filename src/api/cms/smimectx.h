#pragma once
// SMIMEctx: the message context of the CMS and S/MIME engine. One object
// carries one message operation from its start to its end: it owns the CMS
// structures of the message being built, the two streaming layers that encode
// one CMS layer each, and the writer of the S/MIME headers. The signed layer
// (signer information, CAdES signed attributes, the signature) is built in
// smimesign.cpp; the layers and the header writer are in src/mime
// (protmsgpipe, writesmimeheader).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "MemFile.h"
#include "asngent.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "signeddata.h"
#include "src/api/cms/canonicaltext.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cms/smimearchivehash.h"
#include "src/mime/base64lines.h"
#include "src/mime/protmsgpipe.h"
#include "src/mime/writesmimeheader.h"
#include "src/src/keys/msgctx.h"
#include "x509time.h"

struct MRVctx;
class InfoFile;
class MimeMessageReader;
class KeyManager;
class CertificatePath;
class SignaturePropertiesPkcs7;
class SignatureVerifier;

// Flags of a message operation that the key manager does not read itself.
enum : std::uint32_t {
  MSG_ENCAPS = 0x10,
  MSG_SIGN_RAW = 0x200,
  MSG_COUNTER_SIGN = 0x8000,
};

// The tag that a live message context carries in ctxTag.
inline constexpr char SMIME_MSG_CTX_MAGIC[17] = "SMIME:msgctx:tag";

class SMIMEctx : public MRVObject {
public:
  // `decryptOnly` and `report` belong to the reader of incoming messages.
  SMIMEctx(bool decryptOnly, InfoFile* report);
  ~SMIMEctx() override;
  SMIMEctx(const SMIMEctx&) = delete;
  SMIMEctx& operator=(const SMIMEctx&) = delete;

  // 0 when `handle` is a live message context, else 20.
  static int checkHandle(const void* handle);

  // --- streaming (smimectx.cpp). Results: 0, or an interface error code.
  // The signed layer's and the enveloped layer's key-manager context.
  MsgCtx* getSignEnvMsgCtx();
  MsgCtx* getEncEnvMsgCtx();
  int processMsgInit(std::uint32_t flags, GenericFile* out);
  // Reads `in` to its end and passes it through the message.
  int processMsgStep(GenericFile* in, GenericFile* out);
  int processMsgStepExecutivePart(const unsigned char* chunk, std::uint32_t length, GenericFile* out);
  int processMsgFinish(GenericFile* out);
  // Output folder of split messages; 0, 57 or 58.
  int Setoutdir(const char* path);
  // Writes `n` bytes at `position` of `stream`.
  static void writeInGF(GenericFile* stream, std::int64_t position, const unsigned char* bytes, std::uint32_t n);

  // --- the signed layer (smimesign.cpp)
  int initSignedData(SignedData& sd);
  int addDigestAlgorithmToSignedData(SignedData& sd, LvHashAlgo hash);
  static int addDigestAlgorithmToSignedDataStatic(SignedData& sd, LvHashAlgo hash);
  int newSignerInfo(SignerInfo& si, LvHashAlgo hash, int scheme, const DistinguishedName& issuer,
                    const ASNinteger& serial, const unsigned char* certDigest, int certDigestLen,
                    const SignedCertificate* cert);
  int addSignature(SignedData& sd);
  int createSignature(SignedData& sd, SignerInfo& si, LvHashAlgo hash, const AlgorithmIdentifier* sigParams);
  int createRawSignature(LvHashAlgo hash);
  // The key manager's result of a signature as an interface code (-1: none
  // fits, an internal error); 13 makes the owner context forget its PINs.
  int signResultToApi(int kmResult, bool rawSignature);

  // --- the archive digest of the encapsulated content info, fed to the
  // inner layer's second digest list while the output streams
  // (smimearchivehash.cpp). A false start means the digest cannot be made
  // (156 for the operation).
  bool initArchiveHash(MemFile& block, std::int32_t contentInfoStart, std::int32_t& contentStart,
                       std::int32_t& eocExpected, std::int32_t& segmentLength);
  bool updateArchiveHash(MemFile& block, SmimeArchiveHash::State& state, std::int32_t start,
                         bool* malformed = nullptr);
  void finishArchiveHash(const SmimeArchiveHash::State& state);
  static int readAsnObjLen(GenericFile& file, std::int32_t& len) { return SmimeArchiveHash::readAsnObjLen(file, len); }

  // --- counter-signatures (smimecounter.cpp)
  // Counter-signs the target of counterSigTarget within `signedData`: every
  // signature of the tree (depth 0), the signer whose SignerInfo digest is
  // targetDigest (depth 1), or the counter-signature at that depth whose
  // digest matches and, when targetId is set, whose identifier is targetId
  // (a signer is "1", "2", ...; its counter-signatures "1.1", "1.2", ...).
  // A target found nowhere changes nothing and gives 0. With
  // MSG_ADD_TIME_STAMP each new counter-signature is time-stamped.
  // 0, 67 no user certificate, 89 unreadable signed output or
  // counter-signatures nested deeper than 32 levels, 125 no time-stamp
  // server, or the code of the signing or time-stamp step.
  int addCounterSignature(SignedData* signedData);
  // One counter-signature over `signatureValue`, appended to `attributes`
  // as a counterSignature attribute; the signer's certificate joins the
  // certificates of the SignedData being counter-signed. Option 7 has its
  // old value again on every way out.
  int counterSign(MRVctx* ctx, const std::uint8_t* signatureValue, unsigned length,
                  ASNsetList<Attribute>& attributes);
  // SHA-1 of the DER encoding of a SignerInfo: how a counter-signing target
  // is named.
  static void signerInfoDigest(const SignerInfo& si, unsigned char out[20]);
  // One signature time-stamp per response of the time-stamp servers on
  // `signer`'s signature value (smimetimestamp.cpp).
  int addTimeStamp(SignerInfo& signer);
  // The context whose servers, network settings and credentials give the
  // tokens: `tsaCtx` when set, else `mrvCtx`.
  MRVctx* timeStampCtx() const { return tsaCtx != nullptr ? tsaCtx : mrvCtx; }
  // Whether that context may ask a time-stamp server; false (125) is
  // written to the message's report.
  bool timeStampServersReady();

  // Time-stamps every signer of `sd` and, before it, every counter-signature
  // of its tree (smimecounter.cpp walks the tree); 125 when the time-stamp
  // context has no server or works offline, 89 for counter-signatures nested
  // deeper than 32 levels.
  int addTimeStamps(SignedData* sd);
  // Time-stamps the counter-signatures below `signer`, each subtree
  // bottom-up, and writes them back into their attributes.
  int addCounterSignatureTimeStamps(SignerInfo& signer);

  // --- a signature made outside the engine, in two calls (smimeprepare.cpp)
  // First call: a new signer over the Base64 document digest `digest`
  // (`digestLen` characters) is appended to `sd` with an empty signature
  // value, `cert` joins the certificates, and the DER DigestInfo of the
  // signed attributes' digest is written to `out` for the outside party to
  // sign. 0, 20 bad arguments or a digest that is not one of `hash`, 67 no
  // issuer, 72 no certificate, 113 zero serial, unknown hash or failed write,
  // or the code of the signer information.
  int prepareSignedData(SignedData* sd, const char* digest, long digestLen, LvHashAlgo hash,
                        const SignedCertificate* cert, GenericFile* out);
  // Second call: the Base64 signature value becomes the signature of
  // `signer`; with `timeStamp` one signature time-stamp per answer of the
  // owner context's time-stamp servers is added over it (digested with
  // `hash`). 0, 20 bad arguments or a value that decodes to nothing, 125 no
  // time-stamp server, or the time-stamp request's code.
  int addSignAndTimeStampToSignerInfo(SignerInfo* signer, const char* sig, long sigLen, LvHashAlgo hash,
                                      bool timeStamp);

  // --- the long (MSG_ADD_LONG) and archive (MSG_ADD_ARCHIVE) forms of every
  // signer of reprocessedData(), after a positive verification of each
  // (smimetimestamp.cpp). The archive time-stamp covers the archive digests
  // the re-processing fed while the message streamed. 0, 156 a signer that
  // does not verify, or the code of the verification or the time-stamp.
  int addArchiveForm(int form);
  // The same for the new signer of a message being signed with MSG_ADD_LONG
  // or MSG_ADD_ARCHIVE (streamMode, content carried in the message for the
  // archive form): `si`, already time-stamped and in `sd`, is verified and
  // extended; the archive time-stamp covers the content info the signed
  // layer fed while writing. 0, 156, or the verification's or the
  // time-stamp's code.
  int addFormsToNewSigner(SignedData& sd, SignerInfo& si);

  // --- re-processing of a signed message, bare CMS (pkcs7Only) or S/MIME
  // (pkcs7-mime or multipart/signed, rewritten under the engine's headers;
  // the long and archive forms only for bare CMS and pkcs7-mime, else 113)
  // (smimereprocess.cpp):
  // the old message streams from the step's input to its output, and the
  // finish makes the change that the flags ask for: MSG_SIGN a new signer,
  // MSG_ADD_LONG or MSG_ADD_ARCHIVE the long or archive form of every signer
  // (addArchiveForm), MSG_COUNTER_SIGN a counter-signature (counterSigTarget),
  // MSG_ADD_TIME_STAMP time-stamps on every signer. streamMode and one of
  // these flags are required (else 20). 89 for an old message that is not a
  // complete SignedData.
  int reprocessMsgInit(std::uint32_t flags, GenericFile* out);
  int reprocessMsgStep(GenericFile* in, GenericFile* out);
  int reprocessMsgFinish(GenericFile* out);
  // The digest algorithms (without their parameters) and version of the old
  // message, before the content passes; its certificates, revocation
  // information and signers after it. 0.
  int copyInitialAttributes(SignedData& target, const SignedData& source);
  int copyFinalAttributes(SignedData& target, const SignedData& source);
  SignedData& reprocessedData() { return reprocessedContentInfo.content.inner; }

  // Writes the certification-path section of the report (smimecrtpath.cpp).
  static void reportCrtPath(MRVctx* ctx, const CertificatePath& path);
  // Sets WARN_DIGEST_ALGO_NOT_LISTED, with a report line, when the digest
  // algorithm of a signer of `sd` is missing from its digestAlgorithms: that
  // set is not signed, the signer's own algorithm decides (smimeverify.cpp).
  static void warnOfUnlistedDigests(MRVctx* ctx, const SignedData& sd);

  // --- the enveloped layer (smimeenv.cpp)
  // Finds the recipient entry of the user, decrypts the session key and
  // installs it with the IV in the enveloped layer's context.
  int decryptSessionKey(EnvelopedData* env);
  // Fills the recipient entries of `env` for `recipients` under the session
  // key of the enveloped layer (made here when it has none): key transport
  // for RSA certificates, ECDH with a fresh ephemeral key per recipient for
  // EC ones. 0, or 20, 31, 81, 91, 113.
  int encryptSessionKey(EnvelopedData* env);
  // Recipient certificates of a message being encrypted.
  std::vector<std::shared_ptr<SignedCertificate>> recipients;
  // Opening an enveloped message, bare CMS or S/MIME (the MIME body is
  // decoded on the way), streamed: the enveloped layer reads the structure
  // as it comes and decrypts the cipher text into `out` piece by piece. With
  // MSG_VER_SIGN alone they open a signed message instead (verifyMsgInit and
  // the calls below).
  // With MSG_VER_SIGN and MSG_DECRYPT together a signed-then-enveloped
  // message opens in one pass: the decrypted clear text streams straight
  // into the signed layer, and the finish judges its signers as the opening
  // of a signed message does. Bare CMS inside bare CMS, or S/MIME inside
  // S/MIME (pkcs7Only says which).
  int unprotectMsgInit(std::uint32_t flags);
  int unprotectMsgStep(GenericFile* in, GenericFile* out);
  int unprotectMsgFinish(GenericFile* out);
  bool openingSignedAndEnveloped() const { return openingBoth_; }
  // Decrypted clear text of a signed-then-enveloped message into the signed
  // layer; 0 or an interface code.
  int passToSignedLayer(MemFile& clear, GenericFile* out);

  // An enveloped message made without streamMode (smimeenv.cpp): the init
  // makes the session key and the recipient entries of envelopedContentInfo,
  // the steps encrypt the content into `out`, or with MSG_ENCAPS into
  // encapContent, which the finish puts into the structure; the caller then
  // writes envelopedContentInfo (definite lengths). 0 or an interface code.
  int startEnvelopedInMemory();
  int stepEnvelopedInMemory(MemFile& in, GenericFile* out);
  int finishEnvelopedInMemory(GenericFile* out);

  // --- opening a signed message (smimeverify.cpp), reached through the
  // unprotect calls with MSG_VER_SIGN: the message streams through the signed
  // layer (the content goes to `out`, digested on the way) and the finish
  // judges every signer into signatureResults and the report. 0 once the
  // signers are judged, whatever their status; 89 for a message that is not
  // a complete SignedData or has no signer, or the code of a failed step.
  int verifyMsgInit(std::uint32_t flags);
  int verifyMsgStep(GenericFile* in, GenericFile* out);
  int verifyMsgFinish(GenericFile* out);
  // The content of a detached signature of a bare CMS message, digested at
  // the finish when the message carries no content of its own; not owned.
  GenericFile* detachedContent = nullptr;
  // A content digest that differs from the signed one is not held against
  // the signature.
  bool ignoreDigestMismatch = false;
  // Signers' paths are built from the certificates the context holds and
  // the message carries, without the database or the network.
  bool localPathOnly = false;
  // The operation's time mark: a time at which the signatures are known to
  // have existed; signers' paths are validated at it and it becomes their
  // signing time. Null when none. A caller may point it at a time of its own
  // (not owned) before the init; otherwise every init (opening, re-processing,
  // a new message) takes a copy of the owner context's verify time
  // (decideTimemark), so that the context's time changed while the operation
  // runs does not reach it. The verification time is the owner context's
  // currentTime (null: now).
  const ASNgenTime* timemark = nullptr;
  // Sets timemark from the owner context's verify time unless the caller set
  // one.
  void decideTimemark();
  // One result per signer of the message opened, in the message's order.
  // They refer to signedContentInfo and the layer's digests: valid until
  // the next init or the end of the context.
  std::vector<std::unique_ptr<SigInfo>> signatureResults;
  // Set when a complete signed message was read that holds no signer.
  bool noSignerFound = false;
  // The layer that verifies: the signed layer's pipe (getSignEnvMsgCtx).
  ProtectMessagePipe& verifyingPipe();

  // The hash list of a new message: the configured hash, or the hash of the
  // user's RSASSA-PSS certificate parameters.
  std::vector<LvHashAlgo> messageHashes() const;
  bool signedAndEnveloped() const { return (msgFlags & MSG_SIGN) && (msgFlags & MSG_ENCRYPT); }
  bool base64AttachMode() const;
  // multipart/signed made here: its signed part goes out canonical, text in
  // CR LF lines and binary content in Base64, so that the octets digested
  // are those a reader rebuilds from the message.
  bool clearSigned() const;
  bool canonicalTextMode() const;
  SignedData& signedData() { return signedContentInfo.content.inner; }
  EnvelopedData& envelopedData() { return envelopedContentInfo.content.inner; }

  char ctxTag[17];
  MRVctx* mrvCtx = nullptr;
  MRVctx* tsaCtx = nullptr;
  struct CounterSigTarget {
    std::int32_t targetDepth = 0;
    unsigned char targetDigest[20] = {};
    std::string targetId;
  } counterSigTarget;
  std::uint32_t msgFlags = 0;
  // MSG_VER_SIGN steps only the content digests; the external-data digests
  // are copied from them at the finish.
  bool detachedMirrorsDigests = false;
  bool streamMode = false;
  bool detachedContentInfo = false;
  bool pkcs7Only = false;
  // The caller hands the whole message to one unprotect step (the file and
  // memory forms): opening a signed message, the step may leave digests
  // that no signer asks for out and read its input again for those asked.
  bool wholeInputInOneStep = false;
  bool mimeMultipart = false;
  bool keepMimeSinglePart = false;
  bool mimeAttach = true;
  bool base64Body = false;
  bool readerReprocess = false;
  std::int32_t mimeNestingLevel = 1;
  bool decryptOnly = false;
  InfoFile* readerReport = nullptr;
  GenericFile* reprocessOutput = nullptr;
  std::vector<std::unique_ptr<char[]>> texts;
  char defaultAttachName[256] = {};
  SMIMEHeaderWriter headerWriter;
  MemFile encapContent;
  std::vector<unsigned char> storedDigest;
  LvHashAlgo storedDigestAlgo = static_cast<LvHashAlgo>(0);
  // SHA-1 stands in the signed layer's list only because the context was
  // made with it, beside another configured hash: nothing has asked for it.
  bool sideSha1 = false;
  // That SHA-1 was taken out of the list for a message that cannot read it.
  bool sideSha1Dropped = false;
  // The signature of the coming verification was named before its start
  // (mrvSetDigestAlgoFromMsgSignature): its digest algorithms are listed, and
  // the start takes that for its one message.
  bool signatureNamed = false;
  // That signature reads the content's SHA-1 without listing it: a signer
  // without signed attributes whose signature algorithm hashes with SHA-1.
  bool namedSignatureReadsSha1 = false;
  ContentInfo<SignedData> signedContentInfo;
  ContentInfo<EnvelopedData> envelopedContentInfo;
  ContentInfo<SignedData> reprocessedContentInfo;
  std::vector<unsigned char> rawSignature;
  ProtectMessagePipe innerPipe;
  ProtectMessagePipe outerPipe;
  char* outputDir = nullptr;
  ASNsequenceList<ASNoctstr> deviceEncryptedKeys;
  Base64LineEncoder base64Encoder;
  // The text of a clear-signed note, made canonical on its way out.
  CanonicalText textCanon_;
  std::string canonicalChunk_;
  // The signed layer's output of a signed-then-enveloped message, on its way
  // into the enveloped layer.
  MemFile layerBuffer;
  // Reads the MIME framing of an S/MIME enveloped message being opened.
  std::unique_ptr<MimeMessageReader> envelopeReader;
  // Reads the MIME framing of an S/MIME signed message being opened.
  std::unique_ptr<MimeMessageReader> signedReader;

private:
  // The copy of the owner context's verify time that timemark points at when
  // the caller set none.
  std::unique_ptr<ASNgenTime> ownTimemark_;
  void reportError(const std::string& text);
  // Judges every signer of `sd` over the digests of `layer`.
  int judgeSigners(SignedData& sd, MsgCtx& layer);
  // Digests detachedContent into the verifying layer; 0 or an interface code.
  int digestDetachedContent(ProtectMessagePipe& pipe);
  bool verifying_ = false;
  bool openingBoth_ = false;
  // A bare CMS verify step has run since verifyMsgInit.
  bool verifyStepTaken_ = false;
  // After a first verify step over input that can be read again (from
  // `from`): the archive digests of the content info, made now only where a
  // signer asks for them; every digest over the input again where a signer
  // may need SHA-1 unlisted or an archive time-stamp an algorithm the layer
  // did not digest with. 0 or an interface code.
  int digestContentInfoAfter(GenericFile& in, std::int64_t from, ProtectMessagePipe& pipe);
  // The first verify step's input once more, from `from`, through a layer
  // that digests everything, in `extra` too: what the step left out is
  // needed after all.
  int digestFirstStepAgain(GenericFile& in, std::int64_t from, ProtectMessagePipe& pipe,
                           const std::vector<LvHashAlgo>& extra);
  // Bare CMS read by the unprotect and verify steps may come in a text
  // envelope: decoded here as it streams.
  CmsArmourDecoder armourIn_;
  // Counter-signing helpers (smimecounter.cpp).
  int counterSignSigner(SignerInfo& si);
  int counterSignTree(SignerInfo& si, std::int32_t depth);
  int counterSignTarget(SignerInfo& si, std::int32_t depth, const std::string& id, bool& found);
  int stampCounterSignatures(SignerInfo& signer, std::int32_t depth);
  // Verifies `si` before a form is added to it: 0 when the verification
  // allows the form, else 156 with the report's explanation.
  int verifyForForm(SignedData& sd, SignerInfo& si, MsgCtx* layer, std::unique_ptr<SignaturePropertiesPkcs7>& props,
                    std::unique_ptr<SignatureVerifier>& verifier);
  // processMsgInit asked for the long or archive form of the new signer.
  bool newSignerForms_ = false;
  template <class Fn>
  int forEachCounterSignature(SignerInfo& si, Fn fn);
  SignedData* counterSignedData_ = nullptr;
  // Re-processing helpers and state (smimereprocess.cpp).
  int writeReprocessHead(GenericFile* out, bool withContent);
  // The long or archive form is asked for (and no new signer).
  bool formsWanted() const { return !(msgFlags & MSG_SIGN) && (msgFlags & (MSG_ADD_LONG | MSG_ADD_ARCHIVE)); }
  int startFormDigests();
  // Feeds octets of the written encapsulated content info to the archive
  // digests while a form is wanted.
  void feedContentInfo(const void* p, std::size_t n);
  int reprocessContent(MemFile& piece, GenericFile* out);
  struct ReprocessState {
    bool headWritten = false;
    bool contentOpen = false;
    bool complete = false;
    // The content of a detached message was digested outside it (the first
    // part of a multipart/signed message).
    bool externalContent = false;
  } reprocessState_;
  // One chunk of a bare CMS message through re-processing, and its finish.
  int reprocessBare(const unsigned char* p, std::size_t n, GenericFile* out);
  int finishBare(GenericFile* out);
  // S/MIME framing around re-processing (pkcs7-mime and multipart/signed).
  int reframeStep(const char* p, std::size_t n, GenericFile* out);
  int reframeFinish(GenericFile* out);
  int reframeHeader(GenericFile* out);
  int reframeBody(const char* p, std::size_t n, GenericFile* out);
  int reframeCms(const unsigned char* p, std::size_t n, GenericFile* out);
  int reframeFlushCms(GenericFile* out, bool final);
  std::shared_ptr<struct SmimeReframe> reframe_;
  // Feeds what the signed layer wrote into layerBuffer through the enveloped
  // layer, then empties the buffer.
  int passThroughOuter(GenericFile* out);
  // Signing hash and key scheme of addSignature; 0 or an interface code.
  int chooseSchemeAndHash(int keyScheme, const SignedCertificate* cert, LvHashAlgo& hash, int& scheme,
                          const AlgorithmIdentifier*& sigParams);
};

// Signing time as CMS wants it: UTCTime for 1950 to 2049, GeneralizedTime
// from 2050 on.
void smimeSigningTime(long long secondsSinceEpoch, X509time& out);
