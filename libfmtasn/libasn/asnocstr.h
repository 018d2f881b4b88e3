// OCTET STRING and the types whose contents are a plain octet sequence
// (INTEGER, ENUMERATED and the character strings). Reads the primitive and the
// constructed BER forms, definite and indefinite, and streams contents.
#ifndef LIBASN_ASNOCSTR_H
#define LIBASN_ASNOCSTR_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "asnbase.h"

// Set on a string whose contents were read rather than built: such contents
// are written back as they came. Above the low byte, so never passed on as a
// read flag; building or assigning new contents clears it.
#define ASN_FLAG_READ_CONTENTS 0x100

// Raised when a character string breaks its character set.
class ASNexception : public std::runtime_error {
public:
    explicit ASNexception(const std::string& text) : std::runtime_error(text) {}
};

class ASNoctstr;

// Stream context of an octet string.
class ASNOctStrStreamCtx : public ASNStreamCtx {
public:
    ASNOctStrStreamCtx();
    ~ASNOctStrStreamCtx() override;
    void clean();

    bool moveBodyToOut;
    long contentSeen;
    long inputConsumed;
    ASNoctstr* currentSegment;
    bool needSegment;
    int zeroCount;
};

class ASNoctstr : public ASNobject {
public:
    explicit ASNoctstr(unsigned char tag = 0);
    ~ASNoctstr() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    unsigned char getDefaultTag() const override { return defaultTag; }
    void digestOfBody(LvHash* hash) const override;
    void allocateStreamCtx() override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;
    long doWriteContents(GenericFile* in, bool isLast, GenericFile* out) override;

    virtual int build(const char* src, unsigned long count);
    virtual int build(const std::string& s);

    ASNoctstr& operator=(const std::string& s);
    ASNoctstr& operator=(const ASNoctstr& other);
#if defined(SUITE_MODULE_BUILD)
    // Contents = the bytes, through the virtual build(); throws ASNexception
    // when build() refuses them.
    ASNoctstr& operator=(const std::vector<char>& bytes);
#endif
    bool operator==(const ASNoctstr& other) const;
    bool operator!=(const ASNoctstr& other) const { return !(*this == other); }
    int compare(const ASNoctstr& other) const;

    char* allocate(long count);
    const char* getMemory() const;
    // Number of contents octets (the joined contents of a constructed value).
    long getContentsLength() const { return length; }
    int write_content_data(MemFile* out) const;
    int setMoveBodyToOut(bool move, long length);
    bool getMoveBodyToOut() const;

    std::size_t getSegmentCount() const { return segments.size(); }
    const ASNoctstr* getSegment(std::size_t i) const { return segments[i].get(); }

protected:
    char* memory;
    long length;
    std::vector<std::unique_ptr<ASNoctstr>> segments;
    unsigned char defaultTag;

private:
    void releaseMemory();
    void deleteSegments();
    int joinSegments();
    long readSegment(GenericFile* file, long maxLen);
    ASNOctStrStreamCtx* octCtx() const;
    long streamPrimitive(GenericFile* in, long contentLength, GenericFile* out);
    long streamConstructed(GenericFile* in, long contentLength, GenericFile* out);
    long finishSegment(ASNOctStrStreamCtx* c, long total);
};

#endif
