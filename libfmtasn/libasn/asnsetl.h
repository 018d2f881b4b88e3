// SET OF: ASNsetF, the SET identifier and the received-order switch, and
// ASNsetList<T>, SET OF T as an owning list. A set holding exactly what its
// last complete read produced writes and digests its elements in the received
// order; any other set is written and digested in the DER order of X.690 11.6,
// computed afresh from fresh encodings each time.
#ifndef LIBASN_ASNSETL_H
#define LIBASN_ASNSETL_H

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "MemFile.h"
#include "PtrList.h"
#include "asnbase.h"
#include "asnseql.h"

// Raises the assertion exception of the set unit for `expr` at `line`.
[[noreturn]] void asnSetlAssertFailed(const char* expr, int line);
#define ASNSETL_ASSERT(cond, text)                \
    do {                                          \
        if (!(cond))                              \
            asnSetlAssertFailed(text, __LINE__);  \
    } while (0)

class ASNsetF : public ASNobject {
public:
    // A tag without class bits gives 0x31; any other tag is kept as given.
    explicit ASNsetF(unsigned char tag = 0);
    ~ASNsetF() override;

    unsigned char getDefaultTag() const override { return 0x31; }

    bool keepReadOrder;
};

// One element's encoding inside the scratch buffer of a DER-order pass.
struct ASNsetEntry {
    void* element;
    const char* start;
    long length;
};

// X.690 11.6 order of two encodings: octet by octet, the shorter one padded
// with zero octets at its end.
int asnSetCompareEntries(const void* a, const void* b);

template <class T>
class ASNsetListStreamCtx : public ASNStreamCtx {
public:
    ASNsetListStreamCtx() : lastLength(0), contentsRead(0), pendingElement(nullptr) {}
    ~ASNsetListStreamCtx() override { delete pendingElement; }
    void clean()
    {
        delete pendingElement;
        pendingElement = nullptr;
    }

    long lastLength;
    long contentsRead;
    T* pendingElement;
};

template <class T>
class ASNsetList : public ASNsetF, public TypedPointerList<T> {
public:
    explicit ASNsetList(unsigned char tag = 0)
        : ASNsetF(tag), TypedPointerList<T>(true, 8), keepElementEncodings(false)
    {
        if ((tag & 0xC0) == 0)
            this->tag = 0x31;
    }
    ~ASNsetList() override { TypedPointerList<T>::Clean(); }

    ASNsetList& operator=(const ASNsetList& other)
    {
        if (this == &other)
            return *this;
        this->clean();
        for (__ListPosition* p = other.GetHeadPosition(); p != nullptr;) {
            const T* src = TypedPointerList<T>::GetNext(p);
            T* dst = ASNelementFactory<T>::create();
            try {
                TypedPointerList<T>::AddTail(dst);
            } catch (...) {
                delete dst;
                this->clean();
                throw std::bad_alloc();
            }
            *dst = *src;
        }
        keepReadOrder = other.keepReadOrder;
        this->takeLengthForms(other);
        return *this;
    }

    void clean() override
    {
        TypedPointerList<T>::Clean();
        keepReadOrder = false;
    }

    long read_contents(GenericFile* file, long length) override
    {
        this->clean();
        const unsigned char readFlags = keepElementEncodings
                                            ? static_cast<unsigned char>(ASN_FLAG_CONST | ASN_FLAG_COPY)
                                            : static_cast<unsigned char>(flags & 0xFF);
        long done = 0;
        while (done < length) {
            T* e = asnAddNewElement<T>(*this);
            long r = e->read(file, length - done, readFlags);
            if (r <= 0) {
                TypedPointerList<T>::DeleteTail();
                keepReadOrder = false;
                return r;
            }
            done += r;
        }
        keepReadOrder = true;
        return done == length ? 1 : 0;
    }

    // The elements up to the end-of-contents octets, in the order read.
    long read_ndfl_contents(GenericFile* file, long maxLen) override
    {
        this->clean();
        const unsigned char readFlags = keepElementEncodings
                                            ? static_cast<unsigned char>(ASN_FLAG_CONST | ASN_FLAG_COPY)
                                            : static_cast<unsigned char>(flags & 0xFF);
        long done = 0;
        int end;
        for (;;) {
            end = isNdefEnd(file);
            if (end != 0)
                break;
            // Room for one more element (two octets at least) and the end.
            if (maxLen > 0 && done + 4 > maxLen)
                return EASN_NOMATCH;
            T* e = asnAddNewElement<T>(*this);
            long r = e->read(file, maxLen > 0 ? maxLen - done - 2 : maxLen, readFlags);
            if (r <= 0) {
                TypedPointerList<T>::DeleteTail();
                return r;
            }
            done += r;
        }
        if (end != 1)
            return EASN_NOMATCH;
        if (file->set_pos(file->get_pos() + 2) != 0)
            return EASN_FILE;
        keepReadOrder = true;
        return 1;
    }

    long write_contents(GenericFile* file) const override
    {
        if (!keepReadOrder)
            return write_contents_sorted(file);
        for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;) {
            long r = TypedPointerList<T>::GetNext(p)->write(file);
            if (r <= 0)
                return r;
        }
        return 1;
    }

    long write_contents_sorted(GenericFile* file) const
    {
        const int n = this->GetCount();
        const long len = lenOfBody();
        if (n == 0 || len == 0)
            return 1;
        if (n == 1) {
            long r = TypedPointerList<T>::GetAt(this->GetHeadPosition())->write(file);
            return r <= 0 ? r : 1;
        }
        std::vector<char> buffer;
        std::vector<ASNsetEntry> entries;
        encodeAll(buffer, entries, len);
        std::qsort(entries.data(), entries.size(), sizeof(ASNsetEntry), compare_elements);
        for (const ASNsetEntry& e : entries)
            if (file->write(static_cast<unsigned long>(e.length), e.start) != 0)
                return EASN_FILE;
        return 1;
    }

    long lenOfBody() const override
    {
        long n = 0;
        for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;)
            n += TypedPointerList<T>::GetNext(p)->getLength();
        return n;
    }

    void digestOfBody(LvHash* hash) const override
    {
        if (keepReadOrder) {
            for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;)
                TypedPointerList<T>::GetNext(p)->computeDigest(hash);
            return;
        }
        MemFile m;
        long r = write_contents_sorted(&m);
        // A digest that silently left out the body would verify wrong data.
        ASNSETL_ASSERT(r == 1, "write_contents_sorted(&m) == 1");
        updateDigest(reinterpret_cast<const char*>(m.pBuf), static_cast<long>(m.length()), hash);
    }

    // Takes ownership of `element`; 1, or -2 when the list cannot take it.
    int Add(T* element)
    {
        ASNSETL_ASSERT(element->tag != TAG_ANY, "i->tag != TAG_ANY");
        try {
            TypedPointerList<T>::AddTail(element);
        } catch (...) {
            return EASN_MEM;
        }
        keepReadOrder = false;
        return 1;
    }

    // Reorders the list itself into the DER order.
    int sort()
    {
        const int n = this->GetCount();
        const long len = lenOfBody();
        if (len == 0 || n < 2)
            return 1;
        std::vector<char> buffer;
        std::vector<ASNsetEntry> entries;
        encodeAll(buffer, entries, len);
        this->RemoveAll();
        std::qsort(entries.data(), entries.size(), sizeof(ASNsetEntry), compare_elements);
        int result = 1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            try {
                TypedPointerList<T>::AddTail(static_cast<T*>(entries[i].element));
            } catch (...) {
                // The elements that could not go back are released rather than leaked.
                for (std::size_t j = i; j < entries.size(); ++j)
                    delete static_cast<T*>(entries[j].element);
                result = EASN_MEM;
                break;
            }
        }
        keepReadOrder = false;
        return result;
    }

    static int compare_elements(const void* a, const void* b) { return asnSetCompareEntries(a, b); }

    void allocateStreamCtx() override
    {
        if (streamCtx == nullptr)
            streamCtx = new ASNsetListStreamCtx<T>();
    }

    long doReadContents(GenericFile* in, long length, GenericFile* out) override
    {
        ASNSETL_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
        ASNsetListStreamCtx<T>* c = static_cast<ASNsetListStreamCtx<T>*>(streamCtx);
        if (length == 0) {
            c->consumed = 0;
            return 1;
        }
        for (;;) {
            if (c->pendingElement == nullptr)
                c->pendingElement = ASNelementFactory<T>::create();
            if (length == -1 && c->stage == 0) {
                int h = c->readHeader(in);
                if (h <= 0)
                    return h;
                c->stage = 1;
                if (c->headerBytes.size() == 2 && c->headerBytes[0] == 0 && c->headerBytes[1] == 0) {
                    c->clean();
                    c->eocCount = 2;
                    c->consumed = c->contentsRead;
                    return 1;
                }
                long hr = c->pendingElement->doReadData(reinterpret_cast<const char*>(c->headerBytes.data()),
                                                        static_cast<long>(c->headerBytes.size()), false, *out);
                c->headerBytes.clear();
                c->expectedHeaderSize = 1;
                if (hr <= 0 && hr != EASN_INCOMPLETE)
                    return hr;
            }
            long r = c->pendingElement->doReadData(*in, false, *out);
            c->lastLength = r;
            if (r <= 0)
                return r;
            ASNSETL_ASSERT(c->pendingElement->tag != TAG_ANY, "i->tag != TAG_ANY");
            try {
                TypedPointerList<T>::AddTail(c->pendingElement);
            } catch (...) {
                c->clean();
                return EASN_MEM;
            }
            keepReadOrder = false;
            c->pendingElement = nullptr;
            c->contentsRead += c->lastLength;
            if (length == -1) {
                c->stage = 0;
                continue;
            }
            if (c->contentsRead == length) {
                c->consumed = length;
                return 1;
            }
            if (c->contentsRead > length) {
                c->consumed = c->contentsRead;
                return EASN_NOMATCH;
            }
        }
    }

    bool keepElementEncodings;

private:
    // Encodes every element into one scratch buffer of exactly `len` octets,
    // each into a window that cannot grow.
    void encodeAll(std::vector<char>& buffer, std::vector<ASNsetEntry>& entries, long len) const
    {
        buffer.assign(static_cast<std::size_t>(len), 0);
        entries.reserve(static_cast<std::size_t>(this->GetCount()));
        long offset = 0;
        for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;) {
            T* e = TypedPointerList<T>::GetNext(p);
            MemFile window(buffer.data() + offset, len - offset, 0, 0);
            long partlen = offset < len ? e->write(&window) : 0;
            ASNSETL_ASSERT(partlen > 0, "partlen > 0");
            entries.push_back(ASNsetEntry{e, buffer.data() + offset, partlen});
            offset += partlen;
        }
        ASNSETL_ASSERT(offset == len, "totallen == len");
    }
};

#endif
