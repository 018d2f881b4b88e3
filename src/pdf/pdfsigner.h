#pragma once
// The PAdES engine of the core: one PdfSigner per PDF operation, bound to the
// caller's context. It opens and analyses documents (catalog, page tree,
// signature page, interactive form), lists their signatures and stored
// validation data, and signs them by incremental update with a detached CMS
// signature in a reserved /Contents slot, invisibly or with an appearance.

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfdocument.h"
#include "pdfobject.h"
#include "src/misc/hashalgo.h"

struct MRVctx;
class HashAlgoIterator;
class GenericFile;
class SMIMEctx;
class LvHash;
class SignedCertificate;
class PdfSigAppCtx;
class SignatureCrtValues;
class SignatureRevValues;
struct CrlOrOcspValue;
class SigInfo;
class TimeStampToken;
class HashPairList;
class OCSPPdfDssMap;
class CertificateList;
class SignedData;

// The working set of one analysis.
struct PdfSignatureObjects {
  bool rootInObjectStream = false;
  std::shared_ptr<PdfIndirectReference> rootRef;
  std::shared_ptr<PdfIndirectObject> rootObject;
  std::shared_ptr<PdfDictionary> catalog;
  std::shared_ptr<PdfIndirectReference> pagesRef;
  std::shared_ptr<PdfDictionary> pages;
  std::shared_ptr<PdfIndirectReference> pageRef;
  std::shared_ptr<PdfDictionary> page;
  bool acroFormInObjectStream = false;
  bool acroFormIndirect = false;
  bool encryptStrings = false;
  int acroFormStreamNumber = 0;
  std::shared_ptr<PdfIndirectReference> acroFormRef;
  std::shared_ptr<PdfDictionary> acroForm;
};

// Where an object sits in its container while an object graph is copied.
struct prevObj {
  std::shared_ptr<PdfObject> container;
  unsigned index = 0;
  std::string key;
};

// One signature field found in a document.
struct PdfSigOrTst {
  std::shared_ptr<PdfObject> dictionary;
  bool isTimestamp = false;
};

// The validation data of one DSS entry ("/DSS" or a VRI key).
struct PdfDssData;
using PdfDssMap = std::map<std::string, std::shared_ptr<PdfDssData>>;

// A document time-stamp's value: /Type /DocTimeStamp, or the sub-filter of
// one whatever /Type says.
bool isDocTimeStampValue(const PdfDictionary& value);
int signaturesCount(const std::vector<PdfSigOrTst>& list);
// Doubles the backslashes and escapes parentheses and CR in a literal string's content.
void escape(std::string& text);
void bin2Hex(const char* data, int length, bool upperCase, std::string& out);

// Page tree nodes deeper than this are a format error.
constexpr int kPdfMaxPageTreeDepth = 64;
// The fixed /Contents slot of the two-step external flow and of document
// time-stamps: 16384 bytes, "<", hex digits, ">". A signature made here in
// one run has a slot sized to its estimate instead (PdfSigner::contentsWidth).
constexpr int kPdfContentsWidth = 16384;
constexpr int kPdfMaxSignatureSize = (kPdfContentsWidth - 2) / 2;
// The largest slot a signature made in one run is given (4 MiB of hex).
constexpr int kPdfMaxContentsWidth = 1 << 22;
constexpr int kPdfByteRangeWidth = 32;

class PdfSigner {
public:
  explicit PdfSigner(MRVctx* mrvCtx) : ctx(mrvCtx) {}
  ~PdfSigner();
  PdfSigner(const PdfSigner&) = delete;
  PdfSigner& operator=(const PdfSigner&) = delete;

  // ---- document access and analysis ----------------------------------------
  static int isPdfDocument(GenericFile* file, bool* isPdf);
  static bool checkIfEncrypted(PdfDocument& doc, PdfDictionary* trailer);
  static bool checkIfEncrypted(GenericFile* file);
  // Reads the document (and its encryption parameters); the newest section,
  // null when the document has none.
  static CrossRefDictionary* initPdfDoc(PdfDocument* doc, GenericFile* file);
  static void loadEncryptionParameters(PdfDocument& doc, PdfDictionary& trailer);
  static std::unique_ptr<std::string> getKeyFromObject(PdfDictionary& dict, const std::string& key);
  static std::shared_ptr<PdfObject> getPdfObject(PdfDocument& doc, int number, bool* inObjectStream = nullptr,
                                                 int numberOffset = 0, int firstSection = 0,
                                                 bool* inEncryptedStream = nullptr, int* streamNumber = nullptr);
  static std::shared_ptr<PdfDictionary> getPdfDictionary(PdfDocument& doc, int number, bool* inObjectStream = nullptr,
                                                         const char* expectedType = nullptr,
                                                         bool* inEncryptedStream = nullptr, int* streamNumber = nullptr);
  static std::shared_ptr<PdfArray> getPdfArray(PdfDocument& doc, const std::shared_ptr<PdfObject>& object);
  static void loadPageRefs(PdfDocument& doc, PdfArray* kids, std::vector<std::shared_ptr<PdfIndirectReference>>& pages);
  static void analyze(PdfDocument& doc, PdfDictionary& trailer, PdfSignatureObjects* objects,
                      std::vector<std::shared_ptr<PdfIndirectReference>>& pages, PdfSigAppCtx* appCtx);
  static void getPdfStreamData(PdfStream* stream, int expectedLength, PdfObject* filter, std::string& out,
                               bool encrypted, int number, int generation, PdfDocument& doc);
  static void goThrough(PdfDocument* destination, PdfDocument* source, std::shared_ptr<PdfObject> destinationObject,
                        std::shared_ptr<PdfObject> sourceObject, prevObj* place);

  // ---- page boxes and appearance settings -----------------------------------
  static bool getPageBox(PdfDocument& doc, PdfSignatureObjects* objects, const std::string& key, double& x1,
                         double& y1, double& x2, double& y2);
  static void getMediaBox(PdfDocument* doc, PdfSignatureObjects* objects, double& x1, double& y1, double& x2,
                          double& y2);
  int adjustDimensions(GenericFile* file);
  void adjustDimensions(PdfDocument* doc, PdfSignatureObjects* objects);
  int setRotationInSignatureAppearance(GenericFile* file);

  // ---- existing signatures and the DSS --------------------------------------
  static void findSignatures(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list,
                             PdfDssMap* dss, bool encrypted);
  static void getCertValues(PdfDocument& doc, PdfArray* array, SignatureCrtValues* out, bool encrypted);
  static void getCrlValues(PdfDocument& doc, PdfArray* array, SignatureRevValues* out, bool encrypted);
  static void getOcspValues(PdfDocument& doc, PdfArray* array, SignatureRevValues* out, bool encrypted);
  static std::string getSignatureFromDictionary(PdfDictionary* dict, bool* detached = nullptr);
  static int isPdfSigned(GenericFile* file, bool* isSigned);

  // ---- signing ----------------------------------------------------------------
  int sign(GenericFile* input, GenericFile* output, int addTimeStamp);
  int signNext(PdfSignatureObjects* objects, PdfDocument* doc, GenericFile* input, GenericFile* output,
               int addTimeStamp, int fieldNumber);
  std::shared_ptr<PdfDictionary> createSignatureValue(PdfDocument* doc, bool encrypt, int number, int generation);
  int initSign(SMIMEctx** out, int addTimeStamp);
  void calcDigest(GenericFile* file, std::int64_t offset1, std::int64_t length1, std::int64_t offset2, std::int64_t length2, SMIMEctx* message,
                  LvHash* hash);
  int sign(SMIMEctx* message, std::string& der);
  void updateAcroForm(PdfDictionary& form);
  // The /Contents slot (brackets included) for the CMS signature this
  // context will make: its certificate as embedded, the signature value for
  // the key, the signed attributes, a time-stamp token's room when one is
  // asked for, and a margin. kPdfContentsWidth when the certificate is not
  // known.
  int estimateContentsWidth(int addTimeStamp);

  // ---- field, widget and form -----------------------------------------------
  std::shared_ptr<PdfDictionary> createSignatureAnnotation(PdfDocument* doc, std::shared_ptr<PdfIndirectReference> pageRef,
                                                           std::shared_ptr<PdfIndirectReference> valueRef,
                                                           const std::string& fieldName, bool encrypted);
  std::shared_ptr<PdfDictionary> createInvisibleAppearance(PdfDocument* doc, bool encrypted, int objectNumber,
                                                           int generation);
  std::shared_ptr<PdfDictionary> createAcroForm(PdfDocument* doc);

  // ---- appearance streams -----------------------------------------------------
  std::shared_ptr<PdfDictionary> createTopLevelAppearanceXObject(PdfDocument* doc, bool encrypted, int objectNumber,
                                                                 int generation);
  std::shared_ptr<PdfDictionary> createSecondLevelAppearanceXObject(PdfDocument* doc, bool encrypted,
                                                                    int objectNumber, int generation);
  std::shared_ptr<PdfDictionary> createLayerN0AppearanceXObject(PdfDocument* doc, bool encrypted, int objectNumber,
                                                                int generation);
  std::shared_ptr<PdfDictionary> createLayerN2AppearanceXObject(PdfDocument* doc, bool encrypted, int objectNumber,
                                                                int generation);
  std::shared_ptr<PdfDictionary> createImageAppearanceXObject(PdfDocument* doc, bool encrypted, int objectNumber,
                                                              int generation);
  std::shared_ptr<PdfDictionary> createXObject(PdfDocument* doc, std::vector<int>& bbox, std::vector<int>& matrix,
                                               const char* content, unsigned long length, bool encrypted,
                                               int objectNumber, int generation);
  std::string createVectorStream(PdfDocument* doc);
  void getFontDict(PdfDocument* doc);

  // ---- external signatures ----------------------------------------------------
  // Step one: a signer over the caller's document digest (binary, of the
  // length of `hashAlgo`, else 20); the DER DigestInfo of its signed
  // attributes goes to `out` for the outside key, the message context to
  // `message` (released by the caller with mrvDeleteObject).
  int getAttributesDigest(const char* digest, long length, HashAlgo hashAlgo, const SignedCertificate* cert,
                          bool addTimeStamp, SMIMEctx** message, GenericFile* out);
  // Step two: the outside signature value (binary) is checked against the
  // certificate over the signed attributes, then the detached CMS signature
  // is written to `out` as the 16382 hexadecimal characters of a /Contents
  // slot. Nothing is written on any refusal.
  int getContentsFromSignature(SMIMEctx* message, const char* signature, long length, HashAlgo hashAlgo,
                               GenericFile* out, bool addTimeStamp);
  // Decodes the hexadecimal /Contents value of a signature (the "0" padding
  // after the CMS signature included), reads the digest algorithms of its
  // SignedData into a new message context and fills `iterator` from that
  // context's list (SHA-1 and the configured hash are always there).
  // 0; 20 for null arguments or a length of 0 or less; 89 for text that is
  // not hexadecimal or holds no DER SEQUENCE; else the message context's code.
  int getHashAlgorithmsFromContents(const char* contents, long len, HashAlgoIterator* iterator);

  // ---- verification (pdfverify.cpp) -------------------------------------------
  // Verifies every signature, newest first, into `out` (one result per
  // signature; document time-stamps are offered to the signatures before
  // them as archive time-stamps). 0; 10 when a signature does not cover the
  // whole document or a signature could not be checked; else an error code.
  int verify(GenericFile* file, std::vector<std::unique_ptr<SigInfo>>& out);
  int verifyInt(GenericFile* file, PdfObject* dictionary, PdfDssMap* dss, std::unique_ptr<SigInfo>& slot);
  int initVerify(SMIMEctx** out, const std::string& signature);
  int verifyDetached(SMIMEctx* message, const std::string& signature, PdfDssMap* dss, std::unique_ptr<SigInfo>& slot);
  // The VRI key of a signature: 40 upper-case hexadecimal digits of the SHA-1
  // of the decoded /Contents (padding included); empty when hashing fails.
  std::string getSignatureHash(std::string signature);
  // The signature bytes of the newest signature when it verifies, else empty.
  std::string getFirstSignature(GenericFile* file);

  // ---- long-term validation data (pdfltv.cpp) ---------------------------------
  // Adds a document security store with the validation data of every
  // signature (an earlier store's data stay referenced): 0, 156 when no
  // signature could be completed, or an error code.
  int addLong(GenericFile* input, GenericFile* output);
  // The long form followed by a document time-stamp.
  int addArchive(GenericFile* input, GenericFile* output);
  int addLongInt(GenericFile* input, PdfObject* signatureDictionary, PdfDssMap* map, PdfDocument* doc = nullptr);
  int initAddLong(SMIMEctx** out, const std::string& contents);
  int addLong(SMIMEctx* message, const std::string& contents, PdfDssMap* map);
  int addDss(PdfSignatureObjects* objects, PdfDocument* doc, PdfDssMap* map, GenericFile* input, GenericFile* output);
  // The data of one signature held only as its hexadecimal /Contents (no
  // angle brackets), verified against the caller's digests of the byte
  // ranges, into `map`: 0; 20 for a digest that does not decode or does not
  // fit its algorithm; else the code of the failing step.
  int getLongForContents(const char* contentsHex, long length, const HashPairList* digests,
                         const CertificateList* extraCertificates, OCSPPdfDssMap* map);
  static int getDssOCSP(PdfDssMap* dss, OCSPPdfDssMap* map);

  // ---- document time-stamps (pdfdoctimestamp.cpp) ------------------------------
  // Appends a document time-stamp; `sequence` -1 numbers the field by the
  // count of update sections.
  int addDocumentTimestamp(GenericFile* input, GenericFile* output, int sequence = -1);
  int addDocTst(PdfSignatureObjects* objects, PdfDocument* doc, GenericFile* input, GenericFile* output,
                int sequence);
  std::shared_ptr<PdfDictionary> createDocumentTimestamp();
  // Decodes a document time-stamp and digests the byte ranges it covers into
  // the token's covered digests; null (with a report entry) when its
  // /ByteRange does not frame its own /Contents in `file`.
  std::shared_ptr<TimeStampToken> getDocTimestamp(GenericFile* file, PdfDictionary* dictionary,
                                                  PdfDocument* doc = nullptr);

  MRVctx* ctx;
  // The context whose time-stamp servers give the document time-stamps
  // (their network settings and credentials with them); null: `ctx`.
  MRVctx* tsaCtx = nullptr;
  PdfSigAppCtx* appCtx = nullptr;
  std::shared_ptr<PdfDictionary> fontResources;
  std::vector<std::shared_ptr<PdfIndirectReference>> pageRefs;

  // The /Contents slot of the signature being made.
  int contentsWidth = kPdfContentsWidth;

private:
  // Set by signNext when the CMS signature did not fit a slot it may be
  // made again for: the width of that slot (0: none).
  int neededContentsWidth_ = 0;
  // The width signNext uses instead of its estimate (0: estimate).
  int forcedContentsWidth_ = 0;
  // The signing time of this run: the external state's when one is under way.
  std::time_t signingTime();
};

// The certificates and revocation values of every map entry, in key order
// (certificates copied, each CRL and OCSP response as a value of its own).
void getCrtAndRevValues(PdfDssMap* dss, SignatureCrtValues& certificates, SignatureRevValues& revocations);
// Adds the revocation data a signature carries in its adbe-revocationInfoArchival
// attribute to the map under the signature's VRI key: 0, or 89.
int extractPDFCrlsAndOcsps(MRVctx* ctx, std::string& signature, PdfDssMap* dss);
// Collects under `key` the certificates and revocation values of the long
// form `signedData` (with `extraCertificates`, may be null), and an entry
// per revocation value: 0, or 89.
int extractCertsCrlsAndOcsps(MRVctx* ctx, SignedData* signedData, const std::string& key,
                             const CertificateList* extraCertificates, PdfDssMap* map);

// The exceptions of a PDF operation as an interface code: read 59, write 62,
// format its code or 233.
int pdfExceptionCode(const std::exception& e);
