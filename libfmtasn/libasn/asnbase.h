// ASNobject: the abstract ASN.1 value. It reads identifier and length octets in
// BER, writes them in DER, keeps received encodings, digests encodings and hosts
// the streaming steps; a concrete type supplies only its contents.
#ifndef LIBASN_ASNBASE_H
#define LIBASN_ASNBASE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GenericFile.h"
#include "MemFile.h"
#include "LvHash.h"

// Flag bits of ASNobject::flags (only the low byte is used).
#define ASN_FLAG_CONST 0x01
#define ASN_FLAG_COPY 0x02
#define ASN_FLAG_TAGGED 0x04
#define ASN_FLAG_NDEF 0x08
#define ASN_FLAG_OWNCOPY 0x10
#define ASN_FLAG_CONSTRUCTED 0x20
#define ASN_FLAG_EXPLICIT 0x40
#define ASN_FLAG_EXPL_NDEF 0x80

// Results of the reading and writing operations.
#define EASN_NOMATCH 0
#define EASN_FILE (-1)
#define EASN_MEM (-2)
#define EASN_INCOMPLETE (-3)
#define EASN_NDEF (-4)

// The identifier of a value that accepts any identifier.
#define TAG_ANY 255

// Deepest nesting of constructed values accepted on reading; deeper input
// fails with EASN_NOMATCH instead of exhausting the stack.
#define ASN_MAX_DEPTH 64
// Largest definite length accepted on reading.
#define ASN_MAX_DEFINITE_LENGTH 0x7FFFFFFFL

class ASNany;
class ASNbitstr;
class ASNoctstr;

// Per-value state of a streamed read or write. Counters are 64-bit so that
// contents above 2 GiB are counted correctly.
class ASNStreamCtx {
public:
    ASNStreamCtx();
    virtual ~ASNStreamCtx();

    void clean();
    // Buffers one header into headerBytes: its size when complete, -3 when the
    // input ended, -1 on a stream failure.
    int readHeader(GenericFile* in);
    // Appends up to `missing` octets of `in` to `to` at offset `at` (the
    // buffer grows only with what arrives; `got` takes how many): 1 when all
    // came, EASN_INCOMPLETE when the input ran out first, EASN_FILE on a
    // stream failure, EASN_MEM when memory ran out.
    static long appendFrom(GenericFile* in, MemFile& to, long at, long missing, long* got);

    long consumed;
    int stage;
    int partsWritten;
    int eocCount;
    long bytesWritten;
    bool eocDone;
    MemFile scratch;
    long lengthValue;
    int lengthOctets;
    bool contentsDone;
    bool headerWritten;
    bool headerDone;
    int headerState;
    long headerSize;
    long contentsSize;
    int expectedHeaderSize;
    std::vector<unsigned char> headerBytes;
    // Collecting indefinite contents: the offset in scratch of the next
    // element's header, and how many indefinite values are still open.
    long ndefScan;
    int ndefOpen;
    // The identifier octet read for the value names a constructed encoding
    // (only those take the indefinite length).
    bool idConstructed;
};

class ASNobject {
public:
    explicit ASNobject(unsigned char tag);
    ASNobject(const ASNobject&) = delete;
    ASNobject& operator=(const ASNobject&) = delete;
    virtual ~ASNobject();

    virtual long read(GenericFile* file, long maxLen, unsigned char readFlags);
    virtual long write(GenericFile* file) const;
    virtual void computeDigest(LvHash* hash) const;
    virtual int computeDigest(LvHashAlgo algo, unsigned char* buf, long bufLen) const;
#if defined(SUITE_MODULE_BUILD)
    // Digest of the encoding under `algo`; `out` takes the digest's size.
    virtual void computeDigest(LvHashAlgo algo, std::vector<char>& out) const;
#endif
    // Total encoded length (64-bit: contents above 2 GiB are measured exactly).
    virtual long getLength() const;
    virtual int readAny(const ASNany* any);
    virtual void clean();
    virtual void cleanStreamCtx();
    virtual long doReadData(GenericFile& in, bool last, GenericFile& out);
    virtual long doReadData(const char* buf, long len, bool last, GenericFile& out);
    virtual long doGetLen(long unused) const;
    virtual void fillDebugValue();

    // Header reading and writing.
    long read_header(GenericFile* file, long* len);
    long read_length(GenericFile* file, long* len);
    long write_header(GenericFile* file, long contentLen) const;
    long write_header(char* buf, long bufSize, long contentLen) const;
    long write_length(char* buf, long len) const;
    long write_length(GenericFile* file, long len) const;
    int lenOfLen(long len) const;

    // Identifier and explicit tagging.
    // Whether reading this value takes an element with identifier octet `b`
    // (low tag number form): a universal one of the same class and number; a
    // tagged one when the type is tagged, of the tag's class and number (any
    // tag for a type marked tagged whose own tag is universal); the
    // constructed form only where the type allows it, and the primitive form
    // of a constructed type only for the strings, which have both.
    bool acceptsIdentifier(unsigned char b) const;
    void setTag(unsigned long t);
    unsigned char getTag() const;
    void setExplicitTagsOn();
    void setExplicitTagsOff();

    // Empties the value after a read that failed: every value read beneath it
    // (by this read or an earlier one) is emptied too and drops its kept
    // encoding, so that nothing still refers to octets of that input or of an
    // earlier one. read() does this itself; a read() override that fails
    // after the base read succeeded calls it.
    void resetAfterFailedRead();

    int operator<<(const ASNany& any);
    int copyObject(const ASNobject* other, unsigned int readFlags);
    // Takes the length forms `other` was read in: indefinite contents, and the
    // indefinite outer header where both values are explicitly tagged. A copy
    // made member by member calls it, so that it writes what the original writes.
    void takeLengthForms(const ASNobject& other);
    long readFromBuff(const char* buf, long len, unsigned char readFlags);
    long readFromOctStr(const ASNoctstr* oct, unsigned char readFlags);
    long readFromVector(const std::vector<char>& v, unsigned char readFlags);
    long writeToVector(std::vector<char>& v) const;
    long writeToOctStr(ASNoctstr* oct) const;
#if defined(SUITE_MODULE_BUILD)
    // Reads this value from the bit octets of `bits` (after the unused-bits
    // octet, which is not checked); the result is that of read().
    long readFromBitStr(const ASNbitstr& bits, unsigned char readFlags);
    // Sets `bits` to this value's encoding with 0 unused bits; returns the
    // number of encoded octets, or the failing write result.
    long writeToBitStr(ASNbitstr& bits) const;
    // The encoding in Base64 on one line, for diagnostics; empty when the
    // value does not encode.
    std::string dumpB64() const;
#endif

    // Indefinite lengths.
    int isNdefEnd(GenericFile* file) const;
    long readEndOfContents(GenericFile* file, long maxLen);
    long writeEndOfContents(GenericFile* file) const;
    long doReadLength(GenericFile* in, long* len);
    long doWriteData(GenericFile& in, bool isLast, GenericFile* out);

    // Digests.
    LvHash* createHashCtx(LvHashAlgo algo) const;
    void digestOfHeader(LvHash* hash) const;
    void updateDigest(const char* buf, long len, LvHash* hash) const;
    static void safe_free(char* buf, unsigned long len);

    unsigned int getFlags() const { return flags; }
    void setFlags(unsigned int f) { flags = f; }
    ASNStreamCtx* getStreamCtx() const { return streamCtx; }
    long getContentLength() const { return contentLength; }
    long getHeaderLength() const { return headerLength; }
    long getEncodingOffset() const { return encodingOffset; }
    const MemFile& getEncoding() const { return encoding; }
    const std::string& getDebugValue() const { return debugValue; }

    // Contents operations of the concrete type.
    virtual long read_contents(GenericFile* file, long length) = 0;
    virtual long write_contents(GenericFile* file) const = 0;
    virtual long lenOfBody() const = 0;
    virtual long read_ndfl_contents(GenericFile* file, long maxLen);
    // Indefinite contents read as definite ones: the end-of-contents octets
    // that close them are found first (a walk over the element headers,
    // nested at most ASN_MAX_DEPTH deep, inside maxLen and the input), then
    // read_contents reads what lies before them. For structures that BER
    // may carry in the indefinite form; DER-only values keep refusing it.
    long readNdefAsDefinite(GenericFile* file, long maxLen);
    virtual unsigned char getDefaultTag() const = 0;
    virtual void digestOfBody(LvHash* hash) const;
    virtual void digestOfNDefEndBytes(LvHash* hash) const;
    virtual void allocateStreamCtx();
    virtual void deleteStreamCtx();
    virtual long doReadHeader(GenericFile* in, long* len);
    virtual long doReadContents(GenericFile* in, long len, GenericFile* out);
    // The default streamed read of indefinite contents (see asnstream.cpp).
    long doReadNdefContents(GenericFile* in);
    virtual long doWriteContents(GenericFile* in, bool isLast, GenericFile* out);

    unsigned char tag;
    unsigned int flags;
    unsigned char explTag;

protected:
    // Start of the contents inside the kept encoding (CONST values).
    const char* keptContents() const;
    // Octets of the kept encoding from encodingOffset (0 without one).
    long keptAvailable() const;

    std::string debugValue;
    MemFile encoding;
    long encodingOffset;
    long contentLength;
    long headerLength;
    ASNStreamCtx* streamCtx;
    // Octets after the contents that belong to the value when it was read: the
    // end-of-contents octets of an indefinite explicit outer header.
    long trailerLength;

    // Empties the values recorded beneath this one by earlier reads.
    void resetReadChildren();
    // Set by read_contents when it refuses a value that it read completely
    // and that the type keeps decoded after the refusal. read() keeps it only
    // when it was read without kept encodings (no view into the input).
    bool keepRefusedValue;

private:
    // Header octets consumed by the last read_header (at most 12).
    unsigned char hdrBytes[16];
    int hdrCount;
    // Outer length and outer header size of the last explicit header read.
    long explLength;
    long explHeaderSize;

    int readRecordedByte(GenericFile* file, unsigned char* b);
    void deleteStreamCtxNonVirtual();
    long readValue(GenericFile* file, long maxLen, unsigned char readFlags);

    // The values read while this one was being read (its components, as far as
    // reading reached them), not owned; each knows its place here and leaves
    // when it is destroyed. A failed or a fresh read empties them.
    friend class ASNReadScope;
    void attachTo(ASNobject* parent);
    void detachFromParent();
    ASNobject* readParent;
    std::size_t readIndex;
    std::vector<ASNobject*> readChildren;
};

// Marks `self` as the value being read on this thread for the scope's lifetime,
// and records it beneath the value whose read is in progress around it.
class ASNReadScope {
public:
    explicit ASNReadScope(ASNobject* self);
    ~ASNReadScope();
    ASNReadScope(const ASNReadScope&) = delete;
    ASNReadScope& operator=(const ASNReadScope&) = delete;

private:
    ASNobject* m_previous;
};

// Octets left in a stream, -1 when that is not known.
long asnRemainingInput(GenericFile* file);

// Reads `n` octets, looping over short reads until the stream ends: 1 all read,
// 0 the stream ended first, -1 a stream failure. `got` receives the count.
int asnReadFully(GenericFile* file, unsigned long n, void* buf, unsigned long* got);

// Reads `len` contents octets into a new array of `len` + `extra` octets (the
// extra octets are zero). The array is never larger than the input that is
// there: a known stream length bounds it at once, otherwise it grows as octets
// arrive. 1 read, 0 short input, -1 stream failure, -2 out of memory.
int asnReadAlloc(GenericFile* file, long len, long extra, char** out);

// Depth guard for recursive readers; see ASN_MAX_DEPTH.
class ASNDepthGuard {
public:
    ASNDepthGuard();
    ~ASNDepthGuard();
    ASNDepthGuard(const ASNDepthGuard&) = delete;
    ASNDepthGuard& operator=(const ASNDepthGuard&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

#endif
