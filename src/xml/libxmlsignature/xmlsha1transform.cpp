#include "xmlsha1transform.h"

#include <cstring>
#include <memory>

#include "GenericFile.h"
#include "LvException.h"
#include "LvHashFactory.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/misc/messagedigests.h"
#include "xmlsignature.h"
#include "xmlstreamobject.h"

namespace {

// Carries a crypto-library error out as an internal error with its text.
template <class F>
void guarded(F f)
{
    try {
        f();
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

constexpr unsigned long kStep = 1UL << 30;
constexpr std::uint64_t kFilePiece = 16384;

void feed(LvHash& hash, const unsigned char* data, unsigned long length)
{
    while (length > 0) {
        unsigned long n = length > kStep ? kStep : length;
        hash.step(data, static_cast<unsigned int>(n));
        data += n;
        length -= n;
    }
}

}  // namespace

XmlHashMemoryTransform::XmlHashMemoryTransform(LvHashAlgo algo)
    : XmlTransform(XML_TRANSFORM_DIGEST, XML_IO_OCTETS, XML_IO_OCTETS), m_algo(algo), m_length(0)
{
    guarded([&] {
        std::unique_ptr<LvHash> hash(lvHashCreateObject(algo));
        m_length = hash->getHashOctets();
    });
    ZIRIZ_ASSERT(m_length <= sizeof m_digest);
}

XmlHashMemoryTransform::~XmlHashMemoryTransform() = default;

void XmlHashMemoryTransform::execute(const unsigned char* data, unsigned long length)
{
    ZIRIZ_ASSERT(data != nullptr && length != 0);
    guarded([&] {
        std::unique_ptr<LvHash> hash(lvHashCreateObject(m_algo));
        hash->init();
        feed(*hash, data, length);
        hash->finish();
        hash->getHash(m_length, m_digest);
    });
}

XmlHashFileTransform::XmlHashFileTransform(LvHashAlgo algo, MessageDigestCtxList* first,
                                           MessageDigestCtxList* second, bool octetsOut)
    : XmlTransform(XML_TRANSFORM_DIGEST, XML_IO_DOCUMENT, octetsOut ? XML_IO_OCTETS : XML_IO_NONE),
      digests1(first), digests2(second), algorithm(algo)
{
}

XmlHashFileTransform::~XmlHashFileTransform() = default;

void XmlHashFileTransform::execute(MVxmlDoc* doc)
{
    ZIRIZ_ASSERT(doc != NULL);
    ZIRIZ_ASSERT(doc->source != NULL);
    std::unique_ptr<LvHash> hash;
    if (algorithm != 0) {
        guarded([&] {
            hash.reset(lvHashCreateObject(algorithm));
            hash->init();
            m_length = hash->getHashOctets();
        });
        ZIRIZ_ASSERT(m_length <= sizeof m_digest);
    }
    if (doc->source->set_pos(0) != 0)
        throw MrvApiException(xmlcode::kReadInFile);
    unsigned char piece[kFilePiece];
    for (;;) {
        // A cancel of the signing stops the digest at the next piece.
        if (xmlCancelRequested())
            throw MrvApiException(xmlcode::kActionCancelled);
        std::uint64_t got = 0;
        short status = doc->source->read(sizeof piece, piece, &got);
        if (status == -1)
            throw MrvApiException(xmlcode::kReadInFile);
        ZIRIZ_ASSERT(status == 0);
        if (got == 0)
            break;
        if (digests1 != nullptr)
            digests1->step(piece, static_cast<unsigned long>(got), "detached");
        if (digests2 != nullptr)
            digests2->step(piece, static_cast<unsigned long>(got), "detached");
        if (hash)
            guarded([&] { hash->step(piece, static_cast<unsigned int>(got)); });
    }
    if (hash)
        guarded([&] {
            hash->finish();
            hash->getHash(m_length, m_digest);
        });
}
