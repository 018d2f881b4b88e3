// A PDF file opened for reading and for appending incremental updates. The
// cross-reference sections are kept apart, newest first; objects are parsed
// (or unpacked from their object stream) on first request and cached in
// their entry. The encryption state of the standard security handler lives
// here too (see pdfsecurity.h).
#ifndef MRVPDF_PDFDOCUMENT_H
#define MRVPDF_PDFDOCUMENT_H

#include "pdfobject.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GenericFile;
class PdfParser;

// Highest object number a file may use.
constexpr int kPdfMaxObjectNumber = 8388607;

struct CrossRefEntry {
  std::uint64_t offset = 0;
  std::uint64_t newOffset = 0;
  int generation = 0;
  char type = 0;  // 'n' in use, 'f' free, 0 kept in an object stream
  bool compressed = false;
  bool streamLoaded = false;
  bool inEncryptedStream = false;
  std::uint64_t indexInStream = 0;
  int streamNumber = -1;
  int numberInStream = -1;
  std::shared_ptr<PdfObject> object;
};

struct CrossRefDictionary {
  std::map<int, std::shared_ptr<CrossRefEntry>> entries;
  std::shared_ptr<PdfDictionary> trailer;
  std::shared_ptr<PdfIndirectObject> xrefStream;
  std::int64_t xrefStmOffset = 0;
  std::int64_t offset = 0;
  bool xrefKeyword = false;

  std::shared_ptr<CrossRefEntry> getRef(int n) const;
};

class PdfDocument {
public:
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // ---- reading ---------------------------------------------------------------
  bool isPdfDocument(GenericFile* file);
  // Loads every section; the file must stand at its start. Throws on
  // malformed input.
  void read(GenericFile* file);
  unsigned long getCrossRefDictionariesCount() const;
  CrossRefDictionary& getCrossRefDictionary(int i);
  // The object from the newest section that lists n; a free entry gives null.
  std::shared_ptr<PdfObject> getObject(int n);
  std::shared_ptr<PdfObject> getObject(CrossRefEntry* e);
  std::shared_ptr<PdfObject> getObjectFromStream(CrossRefEntry* e, int n);
  // Follows references (at most a bounded number of hops); the object itself
  // when it is no reference, the content of an indirect object otherwise.
  std::shared_ptr<PdfObject> resolve(const std::shared_ptr<PdfObject>& o);

  // `offset` counts from the header (see headerOffset).
  void loadXref(std::int64_t offset);
  std::shared_ptr<PdfDictionary> loadXrefTable(PdfParser* parser, CrossRefDictionary& section);
  std::shared_ptr<PdfIndirectObject> loadXrefStream(PdfParser* parser, CrossRefDictionary& section);
  void decodePredictor(PdfDictionary& parms, const std::string& in, std::string& out);
  void loadObjectStream(CrossRefDictionary* section, CrossRefEntry* streamEntry, int streamNumber);

  // ---- security handler (pdfsecurity.cpp) ------------------------------------
  // Fills `key` (32 bytes) with the file key for the empty password; throws
  // PdfFmtException when the key cannot be derived or the password is not
  // empty. fileKeyLength and permissions must be set first.
  void makeFileKey(int version, int revision, const std::string& O, const std::string& U, std::string* OE,
                   std::string* UE, std::string* ID, unsigned char* key, bool encryptMetadata);
  // Sets cipher, key length, permissions and the file key from the trailer's
  // /Encrypt dictionary; nothing when the document is not encrypted.
  void initEncryption();
  static void md5(const unsigned char* data, int len, unsigned char* out);
  static void sha256(const unsigned char* data, int len, unsigned char* out);

  // ---- incremental update (pdfupdate.cpp) ------------------------------------
  void addNewUpdate();
  int getNextObjectNumber();
  std::shared_ptr<PdfIndirectReference> getNewIndirectReference();
  void addObject(std::shared_ptr<PdfIndirectObject> obj, bool packIntoObjectStream, int templateStreamNumber);
  void writeUpdate(GenericFile* out);
  void writeUpdateCrossRefTable();
  void writeCrossRefStream(GenericFile* out);
  static void getSectionKeys(const std::map<int, std::shared_ptr<CrossRefEntry>>& map, std::vector<int>& keys);
  static int countLenOfSubsection(const std::vector<int>& keys, int i);

  int lastObjectNumber = 0;
  // Where the "%%EOF" line of the newest section ends (its line end
  // included): whatever follows belongs to no revision that was read.
  std::int64_t endOfRevisions = 0;
  // Where "%PDF-" stands in the file: the offsets the cross-reference
  // sections hold (read and written) count from there, as peers count them.
  std::int64_t headerOffset = 0;
  GenericFile* input = nullptr;
  GenericFile* output = nullptr;
  std::string headerLine;
  std::string secondLine;
  bool usesXrefStreams = false;
  std::list<CrossRefDictionary> crossRefDicts;
  unsigned char fileKey[32] = {};
  int fileKeyLength = 0;
  int permissions = 0;
  int cipher = 0;  // 0 RC4, 1 AES-128, 2 AES-256, 3 unsupported
  unsigned char passwordPadding[32];

private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
  GenericFile* source();
  void locateStartxref(std::string& tail, std::int64_t& at);
  std::shared_ptr<PdfObject> parseAt(std::uint64_t offset);
  std::set<std::int64_t> visitedSections_;
  std::map<const CrossRefDictionary*, std::multimap<int, CrossRefEntry*>> streamMembers_;
};

#endif
