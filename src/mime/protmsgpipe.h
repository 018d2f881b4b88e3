#pragma once
// ProtectMessagePipe: one streaming CMS layer of a message context. It turns
// a stream of data chunks into one CMS structure, or a CMS structure back
// into its content, without holding the whole message; every job is a
// start, any number of steps (one per chunk) and a finish:
//  - generate: a SignedData or an EnvelopedData around the data;
//  - unprotect: a SignedData or an EnvelopedData read, its content handed on
//    (digested for verification, or decrypted);
//  - reprocess: an existing SignedData read and written anew with the same
//    content, the context adding a signature or another addition at the end.
// In structured mode (`streamMode`) the pipe reads and writes the CMS
// structure itself, with indefinite lengths; in raw mode it only drives the
// key manager over the data and the context assembles the structure.
// Results are API result codes (10 or less is success).
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Base64.h"
#include "GenericFile.h"
#include "MemFile.h"
#include "LvHash.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "signeddata.h"
#include "src/api/cms/smimearchivehash.h"
#include "src/src/keys/msgctx.h"

class SMIMEctx;

// A signature made outside the key manager (an external PDF signature): the
// pipe never starts the key manager's message context for it.
constexpr int MSG_EXTERNAL_SIGNATURE = 0x10000;

class ProtectMessagePipe {
public:
  ProtectMessagePipe();
  ~ProtectMessagePipe();
  ProtectMessagePipe(const ProtectMessagePipe&) = delete;
  ProtectMessagePipe& operator=(const ProtectMessagePipe&) = delete;

  // --- generate. `structure` is the ContentInfo written (SignedData, or
  // EnvelopedData with MSG_ENCRYPT); it and `out` are null in raw mode.
  int startGenerateMsg(SMIMEctx* ctx, int flags, ASNobject* structure, GenericFile* out);
  int stepGenerateMsg(GenericFile* in, GenericFile* out);
  int finishGenerateMsg(GenericFile* out);
  // Forms the context already calls.
  int startGenerateEnveloped(SMIMEctx* ctx, ContentInfo<EnvelopedData>* target, GenericFile* out)
  {
    return startGenerateMsg(ctx, MSG_ENCRYPT, target, out);
  }
  int stepGenerateMsg(GenericFile& in, GenericFile* out) { return stepGenerateMsg(&in, out); }

  // --- unprotect: `structure` is the ContentInfo to be read (EnvelopedData
  // with MSG_DECRYPT, else SignedData); null reads into one of the pipe's
  // own (see readStructure). Each step reads the chunk from its position to
  // its end and writes the content it yields to `out`; input after the end
  // of the structure is ignored.
  int startUnprotectMsg(SMIMEctx* ctx, int flags, ASNobject* structure);
  int stepUnprotectMsg(GenericFile* in, GenericFile* out, bool lastChunk);
  int finishUnprotectMsg(GenericFile* out);

  // --- reprocess: `structure` is the existing ContentInfo<SignedData>,
  // `rewritten` the new one. A non-zero `restart` marks the first chunk of
  // a structure.
  int startReprocessMsg(SMIMEctx* ctx, int flags, ASNobject* structure, ASNobject* rewritten);
  int stepReprocessMsg(GenericFile* in, GenericFile* out, int restart);
  int finishReprocessMsg(GenericFile* out);

  // The structure an unprotect or reprocess job reads (the caller's or the
  // pipe's own); null before a job.
  ContentInfo<SignedData>* readSignedData() const { return signedIn_; }
  ContentInfo<EnvelopedData>* readEnvelopedData() const { return envIn_; }

  // The digests of a verification made from a SignedData's digest list
  // (digest identifiers, sha1WithRSAEncryption for SHA-1, then SHA-1 unless
  // `withSha1` is false), or the default list when none of them names a
  // usable digest.
  static std::vector<LvHashAlgo> verificationDigests(const SignedData& sd, bool withSha1 = true);

  // The next encoded octets of the ContentInfo being opened, from its first
  // octet on, for the archive digests (see contentInfoDigestWanted); octets
  // after the content info are not digested. True while more are wanted.
  bool digestContentInfoOctets(const unsigned char* p, std::size_t n);
  // No archive time-stamp asks for the content info's digests: none are
  // kept, so that no caller finds one over octets never fed.
  void dropContentInfoDigests();
  static const std::vector<LvHashAlgo>& defaultDigests();

  SMIMEctx* ctx = nullptr;
  MsgCtx msgCtx;
  ASNobject* structure = nullptr;
  ASNobject* rewritten = nullptr;
  std::int32_t flags = 0;
  // Positions of the output when the structure started and after it ended
  // (0 without output); the context patches the layer in place between them.
  std::int64_t startPosition = 0;
  std::int64_t endPosition = 0;
  EncodeBase64 encoder;
  // Structured mode; the context copies its own switch before a job starts.
  bool streamMode = false;
  bool sessionKeyReady = false;
  bool digestsReady = false;
  bool initialAttributesCopied = false;
  bool structureComplete = false;
  // Opening a SignedData: the encapsulated content info is fed to the
  // archive digests as it is read. startUnprotectMsg sets it; a context
  // that can read its input again clears it and feeds the octets later
  // through digestContentInfoOctets, only where an archive time-stamp asks.
  bool contentInfoDigestWanted = true;
  // Opening a SignedData: SHA-1 is digested beside the digests it lists
  // (verificationDigests). startUnprotectMsg sets it; a context that can
  // read its input again clears it, and opens the input once more with it
  // where a signer may need SHA-1.
  bool sha1DigestWanted = true;
  // Opening a SignedData: digests made beside the ones it lists, for an
  // archive time-stamp in an algorithm the SignedData does not name. Kept
  // across startUnprotectMsg; the context sets them before the first step.
  std::vector<LvHashAlgo> extraDigests;
  // The micalg list of the message header read by the context's MIME reader;
  // reprocessing of a long or archive form digests with it. The context
  // fills it from the reader's header.
  std::list<LvHashAlgo> micalgs;

private:
  enum class Place { None, Wrapped, Raw, Cipher };
  int writeCms(GenericFile* out, const void* data, std::size_t n);
  int writeSignedPrefix(GenericFile* out);
  int writeEnvelopedPrefix(GenericFile* out);
  int writeRewritten(GenericFile& content, bool final, GenericFile* out);
  // Reads one chunk of the structure being unprotected or reprocessed into
  // `content`: the reader's result.
  long readStructure(GenericFile* in, GenericFile& content);
  bool readTypeIsRight() const;
  int initDigests(const std::vector<LvHashAlgo>& list, int row);
  // Reprocessing that adds the long or archive form: the key manager's
  // digests over the content and, under "eContentInfo", over the
  // encapsulated content info exactly as written (raw CMS octets, also with
  // Base64 output); the digests stay open for the context's addition.
  bool addsForm() const;
  // Generating a SignedData whose new signer gets the long or archive form:
  // the written encapsulated content info is fed to the archive digests.
  bool signsWithForm() const;
  void feedSignedContentInfo(const void* p, std::size_t n);
  void feedContentInfo(const void* p, std::size_t n);
  int startFormDigests();
  int addArchiveForm(SignedData& target);
  // Opening a SignedData: the octets the reader consumed from `in` since
  // `from` go to the archive digests' content info (held until the digests
  // are ready).
  void digestContentInfo(GenericFile* in, std::int64_t from);

  // The encapsulated content info of the SignedData being opened, as encoded.
  SmimeContentInfoDigest contentInfoDigest_;
  ContentInfo<SignedData>* signedOut_ = nullptr;
  ContentInfo<EnvelopedData>* envOut_ = nullptr;
  ContentInfo<SignedData>* signedIn_ = nullptr;
  ContentInfo<EnvelopedData>* envIn_ = nullptr;
  ContentInfo<SignedData>* rewrittenOut_ = nullptr;
  std::unique_ptr<ContentInfo<SignedData>> ownSigned_;
  std::unique_ptr<ContentInfo<EnvelopedData>> ownEnveloped_;
  Place place_ = Place::None;
  bool writing_ = false;
  bool cmsBase64_ = false;
  bool prefixWritten_ = false;
  // The content one unprotect step read (stepUnprotectMsg).
  MemFile stepContent_;
  // The cipher text of one chunk while generating (not wiped: it is public).
  MemFile cipherChunk_{static_cast<long>(MSG_CHUNK + 64), 0};
};

// DER identifier and length octets of a primitive OCTET STRING of `n`
// bytes, into `out` (room for 10 octets; 6 do for any n below 2^32); their
// number.
std::size_t smimeOctetHeader(std::size_t n, unsigned char out[10]);
