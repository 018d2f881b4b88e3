// SEQUENCE: ASNsequenceF, the base of every fixed SEQUENCE type, and
// ASNsequenceList<T>, SEQUENCE OF T as an owning list whose order is the order
// of the encoding both ways.
#ifndef LIBASN_ASNSEQL_H
#define LIBASN_ASNSEQL_H

#include <new>

#include "PtrList.h"
#include "asnany.h"
#include "asnbase.h"

// Makes the new elements of the containers: T's default value, and for a raw
// element one that accepts any identifier.
template <class T>
struct ASNelementFactory {
    static T* create() { return new T(); }
};
template <>
struct ASNelementFactory<ASNany> {
    static ASNany* create() { return new ASNany(TAG_ANY); }
};

// Appends a new element to `list` and answers it; the element is deleted when
// the list cannot take it.
template <class T>
T* asnAddNewElement(TypedPointerList<T>& list)
{
    T* e = ASNelementFactory<T>::create();
    try {
        list.AddTail(e);
    } catch (...) {
        delete e;
        throw;
    }
    return e;
}

class ASNsequenceF : public ASNobject {
public:
    // A tag without class bits (0, any universal tag) gives 0x30; any other tag
    // is kept with the constructed bit added.
    explicit ASNsequenceF(unsigned char tag = 0);
    ~ASNsequenceF() override;

    unsigned char getDefaultTag() const override { return 0x30; }
};

template <class T>
class ASNsequenceList : public ASNsequenceF, public TypedPointerList<T> {
public:
    explicit ASNsequenceList(unsigned char tag = 0) : ASNsequenceF(tag), TypedPointerList<T>(true, 8)
    {
        if ((tag & 0xC0) == 0)
            this->tag = 0x30;
    }
    ~ASNsequenceList() override { TypedPointerList<T>::Clean(); }

    ASNsequenceList& operator=(const ASNsequenceList& other)
    {
        if (this == &other)
            return *this;
        TypedPointerList<T>::Clean();
        for (__ListPosition* p = other.GetHeadPosition(); p != nullptr;) {
            const T* src = TypedPointerList<T>::GetNext(p);
            T* dst = ASNelementFactory<T>::create();
            try {
                TypedPointerList<T>::AddTail(dst);
            } catch (...) {
                delete dst;
                TypedPointerList<T>::Clean();
                throw std::bad_alloc();
            }
            *dst = *src;
        }
        this->takeLengthForms(other);
        return *this;
    }

    void clean() override { TypedPointerList<T>::Clean(); }

    long read_contents(GenericFile* file, long length) override
    {
        this->clean();
        const unsigned char readFlags = static_cast<unsigned char>(flags & 0xFF);
        long consumed = 0;
        while (consumed < length) {
            T* e = asnAddNewElement<T>(*this);
            long r = e->read(file, length - consumed, readFlags);
            if (r <= 0) {
                TypedPointerList<T>::DeleteTail();
                return r;
            }
            consumed += r;
        }
        return consumed == length ? 1 : 0;
    }

    long read_ndfl_contents(GenericFile* file, long maxLen) override
    {
        this->clean();
        const unsigned char readFlags = static_cast<unsigned char>(flags & 0xFF);
        long consumed = 0;
        int end;
        for (;;) {
            end = isNdefEnd(file);
            if (end != 0)
                break;
            if (maxLen > 0 && consumed + 1 >= maxLen)
                return EASN_NOMATCH;
            T* e = asnAddNewElement<T>(*this);
            long r = e->read(file, maxLen > 0 ? maxLen - consumed : maxLen, readFlags);
            if (r <= 0) {
                TypedPointerList<T>::DeleteTail();
                return r;
            }
            consumed += r;
        }
        if (end != 1)
            return EASN_NOMATCH;
        file->set_pos(file->get_pos() + 2);
        return 1;
    }

    long write_contents(GenericFile* file) const override
    {
        for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;) {
            long r = TypedPointerList<T>::GetNext(p)->write(file);
            if (r <= 0)
                return r;
        }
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
        for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;)
            TypedPointerList<T>::GetNext(p)->computeDigest(hash);
    }
};

#endif
