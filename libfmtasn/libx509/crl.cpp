// Reading, writing, copying and lookups of the certificate revocation list.
#define ASN_UNIT "libfmtasn/libx509/sgncrl"

#include "crl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Base64File.h"
#include "MemFile.h"
#include "asnany.h"
#include "asnassert.h"
#include "asnoids.h"
#include "seqparts.h"

using seqparts::convertElement;
using seqparts::integerSign;
using seqparts::timeFromAny;

namespace {

void setZero(ASNinteger& v)
{
    // The flags that mark a kept encoding are cleared before the assignment, so the number stands
    // for its new value and not for octets read earlier.
    v.setFlags(v.getFlags() & ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY));
    v = 0ULL;
}

// The identifier octet at the stream's position, which is left unchanged: -1
// when none can be read, -2 when the position cannot be restored.
int peekIdentifier(GenericFile* file)
{
    const std::int64_t at = file->get_pos();
    if (at < 0)
        return -1;
    unsigned char id = 0;
    std::uint64_t got = 0;
    const short r = file->read(1, &id, &got);
    // The position is restored before the read's result is judged, so a failed or short read also
    // leaves the stream where it was.
    if (file->set_pos(at) != 0)
        return -2;
    return r == 0 && got == 1 ? id : -1;
}

const char kBegin[] = "-----BEGIN X509 CRL-----";
const char kEnd[] = "-----END X509 CRL-----";

// Whether `obj` writes the `read.len` octets of `read`.
bool writesBack(const ASNobject& obj, const MemFile& read)
{
    MemFile out;
    try {
        // An empty output counts as failure too. The comparison covers the whole of `read`, so
        // octets left over after the object also make the answer false.
        if (obj.write(&out) <= 0)
            return false;
    } catch (const std::exception&) {
        // A read value that the writer refuses.
        return false;
    }
    return out.len == read.len &&
           (out.len == 0 || std::memcmp(out.pBuf, read.pBuf, static_cast<std::size_t>(out.len)) == 0);
}

}  // namespace

// ---------------------------------------------------------------- CRLentry

CRLentry::CRLentry() : ASNsequenceF(0x30), userCertificate(0), revocationDate(TAG_UTCT_TIME), crlEntryExtensions() {}

CRLentry::~CRLentry() {}

CRLentry& CRLentry::operator=(const CRLentry& other)
{
    if (this == &other)
        return *this;
    userCertificate = other.userCertificate;
    revocationDate = other.revocationDate;
    crlEntryExtensions = other.crlEntryExtensions;
    takeLengthForms(other);
    return *this;
}

long CRLentry::read_contents(GenericFile* file, long length)
{
    // The extensions are optional, so those of an earlier read must go first; otherwise an entry
    // without any would appear to have them.
    crlEntryExtensions.Clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long consumed = userCertificate.read(file, length, f);
    if (consumed <= 0)
        return consumed;
    // The date is mandatory, so a serial that already fills the entry is refused.
    if (consumed >= length)
        return EASN_NOMATCH;
    // The date may carry either of two time tags, so it is read as any element and timeFromAny
    // sorts out which one it is.
    ASNany date(TAG_ANY);
    long r = date.read(file, length - consumed, f);
    if (r <= 0)
        return r;
    consumed += r;
    r = timeFromAny(date, revocationDate);
    if (r != 1)
        return r;
    if (consumed < length) {
        r = crlEntryExtensions.read(file, length - consumed, f);
        if (r <= 0)
            return r;
        consumed += r;
    }
    // Success is reported as 1, not as an octet count, whereas the fields' own read calls return
    // the octets they used. Leftover octets make the entry invalid.
    return consumed == length ? 1 : EASN_NOMATCH;
}

long CRLentry::write_contents(GenericFile* file) const
{
    long r = userCertificate.write(file);
    if (r <= 0)
        return r;
    r = revocationDate.write(file);
    if (r <= 0)
        return r;
    // Presence is judged by the count alone. lenOfBody and digestOfBody make the same test; if one
    // of the three differed, the length or the digest would no longer match the octets written.
    if (crlEntryExtensions.GetCount() > 0) {
        r = crlEntryExtensions.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long CRLentry::lenOfBody() const
{
    long n = userCertificate.getLength() + revocationDate.getLength();
    if (crlEntryExtensions.GetCount() > 0)
        n += crlEntryExtensions.getLength();
    return n;
}

void CRLentry::digestOfBody(LvHash* hash) const
{
    userCertificate.computeDigest(hash);
    revocationDate.computeDigest(hash);
    if (crlEntryExtensions.GetCount() > 0)
        crlEntryExtensions.computeDigest(hash);
}

CRLReasonEnum CRLentry::getReason() const
{
    // A missing extension and one that cannot be decoded both give CRLR_UNSPECIFIED, so callers
    // cannot tell them apart from that reason stated outright.
    const Extension* ext = crlEntryExtensions.findExtension(OID_REASON_CODE);
    if (ext == nullptr)
        return CRLR_UNSPECIFIED;
    ASNenum value;
    const long n = ext->extnValue.getContentsLength();
    // The ENUMERATED must fill the extension value.
    if (n <= 0 || value.readFromOctStr(&ext->extnValue, 0) != n)
        return CRLR_UNSPECIFIED;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value.getMemory());
    const long len = value.getContentsLength();
    // A set top bit in the first octet means a negative number, which is no reason code.
    if (p == nullptr || len <= 0 || (p[0] & 0x80))
        return CRLR_UNSPECIFIED;
    long i = 0;
    // Leading zero octets do not count towards the four-octet limit: 00 00 00 00 01 has five
    // octets but gives 1. A value of zeros only leaves the loop below nothing to do and gives 0.
    while (i < len && p[i] == 0)
        ++i;
    // A value beyond 32 bits has no CRLReasonEnum: taken as not decodable.
    if (len - i > 4)
        return CRLR_UNSPECIFIED;
    std::uint32_t v = 0;
    for (; i < len; ++i)
        v = (v << 8) | p[i];
    return static_cast<CRLReasonEnum>(v);
}

// ---------------------------------------------------------------- RevokedCertificates

namespace {

// Signed octet order, a proper prefix first.
int compareKeys(const char* a, std::size_t an, const char* b, std::size_t bn)
{
    const std::size_t n = std::min(an, bn);
    // Octets compare as signed char, so 80 (-128) sorts before 7F (127). When the common part is
    // equal the shorter key comes first, so 01 sorts before 01 00.
    for (std::size_t i = 0; i < n; ++i) {
        const signed char x = static_cast<signed char>(a[i]);
        const signed char y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return an < bn ? -1 : an > bn ? 1 : 0;
}

// The first eight octets of a key, each flipped into unsigned order, padded
// with zeros. Different heads order as their keys do; equal heads say
// nothing (a padding zero equals a flipped 0x80).
std::uint64_t headOf(const char* key, std::size_t length)
{
    // Flipping the top bit makes an unsigned comparison follow the signed order of compareKeys: 80
    // becomes 00 and 7F becomes FF. The key 01 02 gives 0x8182000000000000. The two functions must
    // keep the same order, or find misses keys that are present.
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < 8; ++i)
        h = (h << 8) | (i < length ? static_cast<std::uint64_t>(static_cast<unsigned char>(key[i]) ^ 0x80u) : 0u);
    return h;
}

// The first index in [from, from + n) whose head is not below `h`.
std::size_t lowerBound(const std::uint64_t* heads, std::size_t from, std::size_t n, std::uint64_t h)
{
    // The loop below needs at least one element, and the final line reads *base.
    if (n == 0)
        return from;
    const std::uint64_t* base = heads + from;
    // Halves the range without an early exit. For heads 2, 5, 9 and h = 6, base moves to 5, then
    // to 9; 9 is not below 6, so the index is 2. With h = 10 the last line adds 1 and gives 3, one
    // past the end.
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half - 1] < h ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - heads) + (*base < h ? 1 : 0);
}

// The serial's content octets without redundant sign octets.
void normalisedSerial(const ASNinteger& serial, const char*& key, std::size_t& length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(serial.getMemory());
    long n = serial.getContentsLength();
    // A serial without contents gives a null key of length 0, so users of the key have to test the
    // length before they touch the pointer.
    if (p == nullptr || n <= 0) {
        key = nullptr;
        length = 0;
        return;
    }
    // A leading 00 or FF goes only if the next octet has the same sign, so the value is unchanged:
    // 00 00 80 becomes 00 80, and FF FF 80 becomes 80. At least one octet stays, so 00 00 ends as
    // 00. Serials encoded with different padding thus get equal keys.
    while (n > 1 && ((p[0] == 0x00 && !(p[1] & 0x80)) || (p[0] == 0xFF && (p[1] & 0x80)))) {
        ++p;
        --n;
    }
    key = reinterpret_cast<const char*>(p);
    length = static_cast<std::size_t>(n);
}

// The number of entries in kept list contents, from their headers alone; it
// stops at a header that does not fit or at an entry too short to hold a
// serial and a date, which would not decode.
std::size_t countKeptEntries(const char* contents, long length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(contents);
    if (p == nullptr || length <= 0)
        return 0;
    const std::size_t n = static_cast<std::size_t>(length);
    std::size_t at = 0, count = 0;
    // Two octets must be left for the tag and the first length octet. `at` never passes n, so the
    // unsigned subtraction cannot wrap.
    while (n - at >= 2 && p[at] == 0x30) {
        std::size_t len = p[at + 1];
        std::size_t header = 2;
        if (len & 0x80) {
            const std::size_t octets = len & 0x7F;
            // A long form length: 30 82 01 0A has two length octets, giving len = 266 and a header
            // of 4. The indefinite form (0 octets) and lengths of more than four octets end the
            // count.
            if (octets == 0 || octets > 4 || n - at - 2 < octets)
                break;
            len = 0;
            for (std::size_t k = 0; k < octets; ++k)
                len = (len << 8) | p[at + 2 + k];
            header += octets;
        }
        // The header is known to fit by now, so n - at - header cannot wrap, and the check keeps
        // the next step inside the contents.
        if (len < 16 || len > n - at - header)
            break;
        at += header + len;
        ++count;
    }
    return count;
}

}  // namespace

bool RevokedCertificates::SerialLess::operator()(const std::string& a, const std::string& b) const
{
    // Uses the same order as the lookup's sort, so both agree on which serial comes first.
    return compareKeys(a.data(), a.size(), b.data(), b.size()) < 0;
}

void RevokedCertificates::Lookup::clear()
{
    heads.clear();
    slots.clear();
    keys.clear();
    values.clear();
}

void RevokedCertificates::Lookup::reserve(std::size_t n)
{
    // Only spares reallocations. append works without it, so a count that stopped early does no
    // harm.
    heads.reserve(n);
    slots.reserve(n);
    values.reserve(n);
}

void RevokedCertificates::Lookup::append(const char* key, std::size_t length, const X509time& date,
                                         CRLReasonEnum reason)
{
    // Offsets are 32-bit: a list beyond them gets no lookup (the caller
    // treats this as lack of memory and keeps walking the entries).
    if (length > 0xFFFFFFFFu - keys.size() || values.size() >= 0xFFFFFFFFu)
        throw std::bad_alloc();
    // Slots hold offsets and not pointers, because `keys` may move while it grows. It also means a
    // copied Lookup refers to its own data.
    const Slot s = {static_cast<std::uint32_t>(keys.size()), static_cast<std::uint32_t>(length),
                    static_cast<std::uint32_t>(values.size())};
    // An empty serial comes with a null key, which must not be passed on; its slot simply has
    // length 0.
    if (length != 0)
        keys.append(key, length);
    values.emplace_back();
    values.back().revocationDate = date;
    values.back().reason = reason;
    // heads[i] and slots[i] describe the same key, so the two arrays have to grow and be reordered
    // together.
    slots.push_back(s);
    heads.push_back(headOf(key, length));
}

void RevokedCertificates::Lookup::finish()
{
    // Joins each head to its slot for sorting, so that they cannot come apart. `values` stays in
    // entry order and is reached through slot.value.
    struct Staged {
        std::uint64_t head;
        Slot slot;
    };
    std::vector<Staged> staged(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
        staged[i] = {heads[i], slots[i]};
    // Equal keys end up in entry order, so the last of a run is the last entry.
    // Most lists come in order already.
    auto less = [this](const Staged& a, const Staged& b) {
        // Different heads decide without touching the key text; only equal heads need the full
        // comparison.
        if (a.head != b.head)
            return a.head < b.head;
        const int c = compareKeys(keyOf(a.slot), a.slot.keyLength, keyOf(b.slot), b.slot.keyLength);
        return c != 0 ? c < 0 : a.slot.value < b.slot.value;
    };
    if (!std::is_sorted(staged.begin(), staged.end(), less))
        std::sort(staged.begin(), staged.end(), less);
    // Compacts in place, which works because kept never exceeds i. For sorted keys A (value 0), A
    // (value 3), B (value 1), the first A is skipped and the arrays end as A (3), B (1). The
    // skipped value stays in `values`, since removing it would shift the indexes held by other
    // slots.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const Staged& s = staged[i];
        if (i + 1 < staged.size() && staged[i + 1].head == s.head &&
            compareKeys(keyOf(s.slot), s.slot.keyLength, keyOf(staged[i + 1].slot), staged[i + 1].slot.keyLength) == 0)
            continue;
        heads[kept] = s.head;
        slots[kept] = s.slot;
        ++kept;
    }
    heads.resize(kept);
    slots.resize(kept);
}

const RevokedCertificates::SimpleCRLentry* RevokedCertificates::Lookup::find(const char* key,
                                                                             std::size_t length) const
{
    const std::size_t n = heads.size();
    // Expects the key as normalisedSerial gives it, as append got it; a padded serial would have
    // another head and not be found.
    const std::uint64_t h = headOf(key, length);
    std::size_t i = lowerBound(heads.data(), 0, n, h);
    // Also covers an empty lookup, where lowerBound returns 0 and n is 0.
    if (i == n || heads[i] != h)
        return nullptr;
    if (i + 1 < n && heads[i + 1] == h) {
        // Keys that share their head: a binary search on whole keys over them.
        std::size_t count = lowerBound(heads.data(), i, n - i, h + 1) - i;
        // For the largest head h + 1 wraps to 0, and the search above would give a count of 0. No
        // head can be greater, so the run reaches to the end.
        if (h == UINT64_MAX)
            count = n - i;
        // Finds the first key in the run that is not below the one sought. `count` is the part
        // still open, and i moves only past keys known to be smaller.
        while (count > 0) {
            const std::size_t half = count / 2;
            const Slot& s = slots[i + half];
            if (compareKeys(keyOf(s), s.keyLength, key, length) < 0) {
                i += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        // If all keys in the run are smaller, i now stands one past it, at the end of the array or
        // on another head.
        if (i == n || heads[i] != h)
            return nullptr;
    }
    const Slot& s = slots[i];
    // Equal heads do not prove equal keys: 01 and 01 80 share one, because the flipped 80 looks
    // like padding. Length and octets settle it.
    if (s.keyLength != length || (length != 0 && std::memcmp(keyOf(s), key, length) != 0))
        return nullptr;
    return &values[s.value];
}

RevokedCertificates::RevokedCertificates() : ASNsequenceList<CRLentry>(0x30), unparsed(false) {}

RevokedCertificates::~RevokedCertificates() {}

std::string RevokedCertificates::serialKey(const ASNinteger& serial)
{
    const char* key = nullptr;
    std::size_t length = 0;
    normalisedSerial(serial, key, length);
    // The null pointer that goes with length 0 is not given to std::string. Equal strings mean
    // equal serial numbers, whatever their padding.
    return length == 0 ? std::string() : std::string(key, length);
}

RevokedCertificates& RevokedCertificates::operator=(const RevokedCertificates& other)
{
    if (this == &other)
        return *this;
    if (other.unparsed) {
        // Entries that were never parsed: take over a private copy of the
        // kept encoding, still unparsed.
        clean();
        // clean() has emptied the list; clearing the flags ends its tie to the old kept encoding
        // before read sets them anew.
        flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY);
        const long n = other.getLength();
        MemFile view(const_cast<unsigned char*>(other.getEncoding().pBuf) + other.getEncodingOffset(), n, 0, 0);
        // Reading with ASN_FLAG_CONST leads to the branch of read_contents that skips the entries,
        // so the copy does not decode them either.
        const long r = read(&view, n, ASN_FLAG_CONST | ASN_FLAG_COPY);
        if (r == EASN_MEM)
            throw std::bad_alloc();
    } else {
        ASNsequenceList<CRLentry>::operator=(other);
        unparsed = false;
    }
    // Has to come after the read or list copy, since clean() empties the lookup. The copy then
    // answers lookups without sorting again.
    lookup = other.lookup;
    takeLengthForms(other);
    return *this;
}

void RevokedCertificates::clean()
{
    ASNsequenceList<CRLentry>::clean();
    unparsed = false;
    // A map of entries that are gone would answer lookups wrongly.
    lookup.clear();
}

long RevokedCertificates::read_contents(GenericFile* file, long length)
{
    if (flags & ASN_FLAG_CONST) {
        // Kept encoding: the entries stay unparsed until a lookup needs them.
        clean();
        // Set after clean(), which resets it. From here on keptContents() and contentLength stand
        // for the entries, and the list itself is empty.
        unparsed = true;
        // The contents are skipped unchecked, so a malformed entry comes to light only when the
        // entries are walked.
        return file->set_pos(file->get_pos() + length) == 0 ? 1 : EASN_FILE;
    }
    unparsed = false;
    return ASNsequenceList<CRLentry>::read_contents(file, length);
}

long RevokedCertificates::read_ndfl_contents(GenericFile* file, long maxLen)
{
    unparsed = false;
    return ASNsequenceList<CRLentry>::read_ndfl_contents(file, maxLen);
}

long RevokedCertificates::write_contents(GenericFile* file) const
{
    // An unparsed list writes its kept octets unchanged. lenOfBody and digestOfBody make the same
    // choice, so length, digest and output agree. Going to the base class here would treat the
    // list as empty.
    if (unparsed) {
        const char* p = keptContents();
        if (p == nullptr || file->write(static_cast<std::uint64_t>(contentLength), p) != 0)
            return EASN_FILE;
        return 1;
    }
    return ASNsequenceList<CRLentry>::write_contents(file);
}

long RevokedCertificates::lenOfBody() const
{
    if (unparsed)
        return contentLength;
    return ASNsequenceList<CRLentry>::lenOfBody();
}

void RevokedCertificates::digestOfBody(LvHash* hash) const
{
    if (unparsed) {
        updateDigest(keptContents(), contentLength, hash);
        return;
    }
    ASNsequenceList<CRLentry>::digestOfBody(hash);
}

// Decodes the kept entries one at a time without storing them. False means that an entry failed to
// decode; an empty list, a full walk and a stop asked for by `fn` all give true.
template <class Fn>
bool RevokedCertificates::forEachKeptEntry(Fn fn) const
{
    const char* p = keptContents();
    const long n = contentLength;
    if (p == nullptr || n <= 0)
        return true;
    MemFile view(const_cast<char*>(p), n, 0, 0);
    // One object serves for the whole walk, so the reference given to `fn` is good only during
    // that call and anything needed later must be copied.
    CRLentry entry;
    long consumed = 0;
    while (consumed < n) {
        // Flags of 0 ask for a parsed entry instead of one that keeps its encoding. The limit n -
        // consumed keeps it inside the list.
        const long r = entry.read(&view, n - consumed, 0);
        if (r <= 0)
            return false;
        consumed += r;
        if (!fn(entry))
            return true;
    }
    return true;
}

// `fn` returns false to stop early, which still counts as success. The result is false only when
// an unparsed list holds an entry that does not decode; entries before it have been passed to `fn`
// by then.
bool RevokedCertificates::forEachEntry(const std::function<bool(const CRLentry&)>& fn) const
{
    if (unparsed)
        return forEachKeptEntry([&fn](const CRLentry& e) { return fn(e); });
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
        if (!fn(*GetNext(p)))
            break;
    return true;
}

int RevokedCertificates::findRevocation(const ASNinteger& serial, X509time& revocationDate,
                                        CRLReasonEnum& reason) const
{
    // A lookup that is not empty covers the whole list: sort() installs it only after a complete
    // walk, and add() and clean() empty it. A miss here is therefore a final 0. The result is 1
    // for listed, 0 for not listed and -1 for undecided; the output arguments are set only with 1.
    if (!lookup.empty()) {
        const SimpleCRLentry* s = findSorted(serial);
        if (s == nullptr)
            return 0;
        revocationDate = s->revocationDate;
        reason = s->reason;
        return 1;
    }
    const std::string key = serialKey(serial);
    if (unparsed) {
        int found = 0;
        const bool decoded = forEachKeptEntry([&](const CRLentry& e) {
            // Returning true goes on to the next entry; false below ends the walk at the match, so
            // later entries are not decoded.
            if (serialKey(e.userCertificate) != key)
                return true;
            revocationDate = e.revocationDate;
            reason = e.getReason();
            found = 1;
            return false;
        });
        // An entry that does not decode might be the one asked for: never
        // answer "not listed" past it.
        return found ? 1 : decoded ? 0 : -1;
    }
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const CRLentry* e = GetNext(p);
        if (serialKey(e->userCertificate) == key) {
            revocationDate = e->revocationDate;
            reason = e->getReason();
            return 1;
        }
    }
    return 0;
}

const RevokedCertificates::SimpleCRLentry* RevokedCertificates::findSorted(const ASNinteger& serial) const
{
    if (lookup.empty())
        return nullptr;
    const char* key = nullptr;
    std::size_t length = 0;
    // The serial is normalised as it was when the lookup was built, without making a string for
    // each query.
    normalisedSerial(serial, key, length);
    return lookup.find(key, length);
}

// Builds the lookup that findSorted and findRevocation use; without it findRevocation still
// answers, by walking the entries. An existing lookup is kept, so repeated calls cost little.
void RevokedCertificates::sort() const
{
    if (!lookup.empty())
        return;
    try {
        // Filled aside and moved in at the end, so a walk that stops halfway never leaves a
        // partial lookup that would report missing serials as not listed.
        Lookup built;
        auto insert = [&built](const CRLentry& e) {
            const char* key = nullptr;
            std::size_t length = 0;
            normalisedSerial(e.userCertificate, key, length);
            built.append(key, length, e.revocationDate, e.getReason());
            return true;
        };
        if (unparsed) {
            built.reserve(countKeptEntries(keptContents(), contentLength));
            // An entry that does not decode leaves the lookup empty.
            if (!forEachKeptEntry(insert))
                return;
        } else {
            built.reserve(static_cast<std::size_t>(GetCount()));
            for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
                insert(*GetNext(p));
        }
        // Must run before the lookup is used, because find relies on sorted heads and append only
        // adds in entry order.
        built.finish();
        lookup = std::move(built);
    } catch (const std::bad_alloc&) {
        // Without memory for the lookup, lookups keep walking the entries.
        lookup.clear();
    }
}

void RevokedCertificates::add(const CRLentry& entry)
{
    // A list that keeps its encoding would go on writing the old octets, so an added entry could
    // not show up in the output.
    if (flags & (ASN_FLAG_CONST | ASN_FLAG_COPY))
        throw std::runtime_error("RevokedCertificates::add() called for ASN_FLAG_CONST object");
    CRLentry* e = new CRLentry();
    try {
        AddTail(e);
    } catch (...) {
        delete e;
        return;
    }
    *e = entry;
    // The map no longer lists every entry; the next sort() rebuilds it.
    lookup.clear();
}

// ---------------------------------------------------------------- TBSCertRevList

TBSCertRevList::TBSCertRevList()
    : ASNsequenceF(0x30), keepRevokedUnparsed(false), version(0), signature(0x30), issuer(0x30), thisUpdate(TAG_UTCT_TIME), nextUpdatePresent(0),
      nextUpdate(TAG_UTCT_TIME), revokedCertificatesPresent(0), revokedCertificates(), crlExtensions(0xA0)
{
    version = 0ULL;
}

TBSCertRevList::~TBSCertRevList() {}

TBSCertRevList& TBSCertRevList::operator=(const TBSCertRevList& other)
{
    if (this == &other)
        return *this;
    // keepRevokedUnparsed is not copied: it is an option for reading and not part of the list's
    // value.
    version = other.version;
    signature = other.signature;
    issuer = other.issuer;
    thisUpdate = other.thisUpdate;
    nextUpdatePresent = other.nextUpdatePresent;
    nextUpdate = other.nextUpdate;
    revokedCertificatesPresent = other.revokedCertificatesPresent;
    revokedCertificates = other.revokedCertificates;
    // Only the inner extension list is copied; the outer 0xA0 tag was set by the constructor.
    crlExtensions.inner = other.crlExtensions.inner;
    takeLengthForms(other);
    return *this;
}

bool TBSCertRevList::isDefault_version() const { return integerSign(version) == 0; }

// Reads the fields up to thisUpdate and reports the octets used through `consumed`, which stays 0
// on failure. read_contents continues from there, and readMandatoryFields stops there.
long TBSCertRevList::readHead(GenericFile* file, long length, long* consumed)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    *consumed = 0;
    ASNany first(TAG_ANY);
    long r = first.read(file, length, f);
    if (r <= 0)
        return r;
    long used = r;
    // The version is optional, so the first element decides: an INTEGER is the version, and a
    // SEQUENCE is already the signature algorithm.
    if (first.tag == 0x02) {
        r = convertElement(first, version);
        if (r != 1)
            return r;
        if (used >= length)
            return EASN_NOMATCH;
        r = signature.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    } else {
        // An absent version means 0, and a version left by an earlier read must not survive.
        setZero(version);
        if (first.tag != 0x30)
            return EASN_NOMATCH;
        // The element has been taken from the stream already, so it is converted from memory and
        // not read again.
        r = convertElement(first, signature);
        if (r != 1)
            return r;
    }
    if (used >= length)
        return EASN_NOMATCH;
    r = issuer.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    if (used >= length)
        return EASN_NOMATCH;
    ASNany time(TAG_ANY);
    r = time.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    r = timeFromAny(time, thisUpdate);
    if (r != 1)
        return r;
    *consumed = used;
    return 1;
}

long TBSCertRevList::readMandatoryFields(GenericFile* file, long length)
{
    long consumed = 0;
    return readHead(file, length, &consumed);
}

long TBSCertRevList::read_contents(GenericFile* file, long length)
{
    // Cleared before anything can fail, so a broken read does not leave the flags of an earlier
    // list set.
    nextUpdatePresent = 0;
    revokedCertificatesPresent = 0;
    long consumed = 0;
    long r = readHead(file, length, &consumed);
    if (r <= 0)
        return r;
    crlExtensions.inner.Clean();
    // An absent list must not leave the entries of an earlier read behind.
    revokedCertificates.clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    // Read in place, the list keeps its octets and leaves the entries unparsed.
    const bool lazy = keepRevokedUnparsed && (flags & ASN_FLAG_CONST);
    bool seenNext = false, seenRevoked = false, seenExtensions = false;
    while (consumed < length) {
        // Looks at the tag without using it up: in lazy mode the list has to read itself from the
        // stream to keep its octets. If the tag is another one or cannot be read, the general path
        // below handles the element or reports the error.
        if (lazy && !seenRevoked) {
            const int id = peekIdentifier(file);
            if (id == -2)
                return EASN_FILE;
            if (id == 0x30) {
                seenRevoked = true;
                r = revokedCertificates.read(file, length - consumed, f);
                if (r <= 0)
                    return r;
                consumed += r;
                revokedCertificatesPresent = 1;
                continue;
            }
        }
        ASNany element(TAG_ANY);
        r = element.read(file, length - consumed, f);
        if (r <= 0)
            return r;
        consumed += r;
        // The tag alone tells the optional fields apart, and the seen flags refuse a second one of
        // a kind. In lazy mode a second SEQUENCE ends up here, where seenRevoked turns it down.
        switch (element.tag) {
        case TAG_UTCT_TIME:
        case TAG_GENERAL_TIME:
            if (seenNext)
                return EASN_NOMATCH;
            seenNext = true;
            r = timeFromAny(element, nextUpdate);
            if (r != 1)
                return r;
            nextUpdatePresent = 1;
            break;
        case 0x30:
            if (seenRevoked)
                return EASN_NOMATCH;
            seenRevoked = true;
            r = convertElement(element, revokedCertificates);
            if (r != 1)
                return r;
            revokedCertificatesPresent = 1;
            break;
        case 0xA0: {
            // Extensions need a version above 0. readHead sets an absent version to 0, so a list
            // without one is refused here if it has extensions.
            if (seenExtensions || integerSign(version) <= 0)
                return EASN_NOMATCH;
            seenExtensions = true;
            const long n = element.lenOfBody();
            MemFile view(const_cast<char*>(element.getMemory()), n, 0, 0);
            // The 0xA0 wrapper is already removed, so the inner list is read from the element's
            // contents. Lack of memory is passed on as such; other errors become EASN_NOMATCH.
            r = crlExtensions.inner.read(&view, n, 0);
            if (r <= 0)
                return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
            // The inner list must fill the wrapper: with n = 50 and r = 48, two stray octets
            // remain and the input is refused.
            if (r != n)
                return EASN_NOMATCH;
            break;
        }
        default:
            return EASN_NOMATCH;
        }
    }
    return consumed == length ? 1 : EASN_NOMATCH;
}

long TBSCertRevList::write_contents(GenericFile* file) const
{
    long r;
    // A version of 0 is the default and is left out. The tests here, in lenOfBody and in
    // digestOfBody have to stay alike, because the header's length is worked out apart from the
    // contents.
    if (!isDefault_version()) {
        r = version.write(file);
        if (r <= 0)
            return r;
    }
    if ((r = signature.write(file)) <= 0)
        return r;
    if ((r = issuer.write(file)) <= 0)
        return r;
    if ((r = thisUpdate.write(file)) <= 0)
        return r;
    if (nextUpdatePresent && (r = nextUpdate.write(file)) <= 0)
        return r;
    if (revokedCertificatesPresent && (r = revokedCertificates.write(file)) <= 0)
        return r;
    if (crlExtensions.inner.GetCount() > 0 && (r = crlExtensions.write(file)) <= 0)
        return r;
    return 1;
}

long TBSCertRevList::lenOfBody() const
{
    // Starts with the three mandatory fields, and then adds each optional one under the condition
    // that write_contents uses.
    long n = signature.getLength() + issuer.getLength() + thisUpdate.getLength();
    if (!isDefault_version())
        n += version.getLength();
    if (nextUpdatePresent)
        n += nextUpdate.getLength();
    if (revokedCertificatesPresent)
        n += revokedCertificates.getLength();
    if (crlExtensions.inner.GetCount() > 0)
        n += crlExtensions.getLength();
    return n;
}

void TBSCertRevList::digestOfBody(LvHash* hash) const
{
    if (!isDefault_version())
        version.computeDigest(hash);
    signature.computeDigest(hash);
    issuer.computeDigest(hash);
    thisUpdate.computeDigest(hash);
    if (nextUpdatePresent)
        nextUpdate.computeDigest(hash);
    if (revokedCertificatesPresent)
        revokedCertificates.computeDigest(hash);
    if (crlExtensions.inner.GetCount() > 0)
        crlExtensions.computeDigest(hash);
}

// ---------------------------------------------------------------- SignedCertRevList

SignedCertRevList::ReadCallback SignedCertRevList::readCallback = nullptr;

SignedCertRevList::SignedCertRevList() : ASNsequenceF(0x30), tbsCertList(), signatureAlgorithm(0x30), signatureValue(0)
{
}

SignedCertRevList::~SignedCertRevList() {}

SignedCertRevList& SignedCertRevList::operator=(const SignedCertRevList& other)
{
    if (this == &other)
        return *this;
    // A source that keeps its encoding is copied by reading that encoding again, so the copy holds
    // the very octets that were signed and not a new encoding of the fields.
    if (other.flags & ASN_FLAG_CONST) {
        const long n = other.getLength();
        MemFile view(const_cast<unsigned char*>(other.getEncoding().pBuf) + other.getEncodingOffset(), n, 0, 0);
        // Keeps the source's state: if its entries were never parsed, the copy does not parse them
        // either.
        if (other.tbsCertList.revokedCertificates.isUnparsed())
            readLazy(&view, n);
        else
            read(&view, n, ASN_FLAG_CONST | ASN_FLAG_COPY);
        return *this;
    }
    // The copy is made field by field, so it must no longer count as an object with a kept
    // encoding.
    flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY);
    tbsCertList = other.tbsCertList;
    signatureAlgorithm = other.signatureAlgorithm;
    signatureValue = other.signatureValue;
    takeLengthForms(other);
    return *this;
}

long SignedCertRevList::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    // Flags of 0 mean the default here, a private kept copy. Code that wants a read with flags of
    // 0 has to call ASNobject::read directly, as readArmour does.
    if (readFlags == 0)
        readFlags = ASN_FLAG_CONST | ASN_FLAG_COPY;
    // The callback replaces the whole read. It must not call read() on the same object again, or
    // it would recurse without end; readBinAndB64Callback names ASNobject::read for that reason.
    if (readCallback != nullptr)
        return readCallback(this, file, maxLen, readFlags);
    return ASNobject::read(file, maxLen, readFlags);
}

long SignedCertRevList::readLazy(GenericFile* file, long maxLen)
{
    // Restores the caller's setting also when the read throws.
    struct Restore {
        // A reference to the option and a copy of its old value: the destructor writes the copy
        // back on leaving the scope.
        bool& option;
        const bool saved;
        ~Restore() { option = saved; }
    } restore{tbsCertList.keepRevokedUnparsed, tbsCertList.keepRevokedUnparsed};
    tbsCertList.keepRevokedUnparsed = true;
    // ASN_FLAG_CONST is needed for the option to take effect, since read_contents leaves entries
    // unparsed only when the encoding is kept.
    return read(file, maxLen, ASN_FLAG_CONST | ASN_FLAG_COPY);
}

long SignedCertRevList::readFromVectorLazy(const std::vector<char>& v)
{
    // An empty vector has no octets to read and is answered with EASN_FILE before a stream is
    // built on it.
    if (v.empty())
        return EASN_FILE;
    MemFile m(const_cast<char*>(v.data()), static_cast<long>(v.size()), 0, 0);
    return readLazy(&m, static_cast<long>(v.size()));
}

long SignedCertRevList::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long consumed = tbsCertList.read(file, length, f);
    if (consumed <= 0)
        return consumed;
    // Two more fields must follow, so a first part that fills the whole sequence is refused; the
    // same test comes after the algorithm.
    if (consumed >= length)
        return EASN_NOMATCH;
    long r = signatureAlgorithm.read(file, length - consumed, f);
    if (r <= 0)
        return r;
    consumed += r;
    if (consumed >= length)
        return EASN_NOMATCH;
    r = signatureValue.read(file, length - consumed, f);
    if (r <= 0)
        return r;
    consumed += r;
    return consumed == length ? 1 : EASN_NOMATCH;
}

long SignedCertRevList::write_contents(GenericFile* file) const
{
    // The same three parts in the same order appear in lenOfBody and digestOfBody; a field added
    // to one has to be added to all.
    return seqparts::write(file, {&tbsCertList, &signatureAlgorithm, &signatureValue});
}

long SignedCertRevList::lenOfBody() const
{
    return seqparts::length({&tbsCertList, &signatureAlgorithm, &signatureValue});
}

void SignedCertRevList::digestOfBody(LvHash* hash) const
{
    seqparts::digest(hash, {&tbsCertList, &signatureAlgorithm, &signatureValue});
}

long SignedCertRevList::readMandatoryHeaderFields(GenericFile* file)
{
    long len = -1;
    // Only the two headers and the leading fields are used up. The stream is left in the middle of
    // the list, so a caller who wants a full read has to go back first.
    long r = read_header(file, &len);
    if (r <= 0)
        return r;
    long tbsLen = len;
    r = tbsCertList.read_header(file, &tbsLen);
    if (r <= 0)
        return r;
    // Indefinite lengths leave the fields unbounded but for the stream.
    return tbsCertList.readMandatoryFields(file, tbsLen);
}

int SignedCertRevList::setReadCallback(ReadCallback fn)
{
    // The callback is static, so it applies to the reads of every SignedCertRevList, including
    // those made while copying one. Null restores the plain read.
    readCallback = fn;
    return 1;
}

int SignedCertRevList::setReadBinAndBase64Callback() { return setReadCallback(&SignedCertRevList::readBinAndB64Callback); }

long SignedCertRevList::readBinAndB64Callback(SignedCertRevList* crl, GenericFile* file, long maxLen,
                                              unsigned char readFlags)
{
    const std::int64_t p0 = file->get_pos();
    const long r = crl->ASNobject::read(file, maxLen, readFlags);
    // Explanatory text before the armour may start like BER (a "0" and an
    // octet above 0x7F reads as an indefinite length): any failure but lack
    // of memory lets the text be searched; without an armour the BER read's
    // answer stands.
    if (r > 0 || r == EASN_MEM || p0 < 0)
        return r;
    // The failed read may have used up some octets, so the search starts again from the position
    // saved before it.
    if (file->set_pos(p0) != 0)
        return EASN_FILE;
    const long text = readArmour(crl, file, p0, maxLen);
    // When no usable armour is found, the caller gets the first read's error and not a bare
    // EASN_NOMATCH.
    return text == EASN_NOMATCH ? r : text;
}

long SignedCertRevList::readArmour(SignedCertRevList* crl, GenericFile* file, std::int64_t p0, long maxLen)
{
    // The text: at most the input the caller gave, followed by a zero octet.
    MemFile text;
    try {
        // Without a positive maxLen the count is the largest possible value, which leaves the end
        // of the stream as the only limit.
        const std::uint64_t count = maxLen > 0 ? static_cast<std::uint64_t>(maxLen) : ~std::uint64_t(0);
        const std::int64_t total = file->length();
        // The extra octet is for the closing zero. If neither the stream nor the caller gives a
        // size, the buffer grows as it is filled.
        if (total > p0 && static_cast<std::uint64_t>(total - p0) < count)
            text.reserve(total - p0 + 1);
        else if (maxLen > 0)
            text.reserve(maxLen + 1);
        const short cr = file->copyTo(text, count, nullptr);
        if (cr == -1)
            return EASN_FILE;
        if (cr != 0)
            return EASN_NOMATCH;
        static const char zero = 0;
        if (text.write(1, &zero) != 0)
            return EASN_NOMATCH;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    const char* buf = reinterpret_cast<const char*>(text.pBuf);
    // Excludes the closing zero, so `end` doubles as the value std::search returns when it finds
    // nothing.
    const char* end = buf + text.len - 1;
    const char* begin = std::search(buf, end, kBegin, kBegin + sizeof kBegin - 1);
    if (begin == end)
        return EASN_NOMATCH;
    const char* body = begin + sizeof kBegin - 1;
    // Starts after the opening line, so an end marker in the text before it is ignored. The sizes
    // less 1 leave out the terminating zero of the literals.
    const char* stop = std::search(body, end, kEnd, kEnd + sizeof kEnd - 1);
    if (stop == end)
        return EASN_NOMATCH;

    // Decoded into memory first: the reader then sees a stream whose position
    // and length are exact.
    MemFile inner(const_cast<char*>(body), static_cast<long>(stop - body), 0, 0);
    Base64File b64(&inner, 64, static_cast<unsigned long>(stop - body));
    MemFile decoded;
    try {
        // Four characters decode to at most three octets, and the extra 3 cover a partial group:
        // 1002 characters reserve 250 * 3 + 3 = 753. Line breaks only lower the need.
        decoded.reserve((stop - body) / 4 * 3 + 3);
        if (b64.copyTo(decoded) != 0)
            return EASN_NOMATCH;
    } catch (const std::bad_alloc&) {
        return EASN_NOMATCH;
    }
    // Writing left the position at the end, and the read has to start at the first octet.
    decoded.set_pos(0);
    // Names the base class to bypass read(), which would turn flags of 0 into a kept encoding and
    // call the callback again.
    long rr = crl->ASNobject::read(&decoded, static_cast<long>(decoded.len), 0);
    if (rr <= 0)
        return EASN_NOMATCH;
    // Read field by field, the CRL writes what it read, but a copy writes
    // DER. Text that carries BER instead (unused bits set in a BIT STRING,
    // say) is kept as read, as a DER read keeps it, so that the CRL and its
    // copies write the octets the text carried; parsed whole also by a lazy
    // read.
    bool der = false;
    try {
        SignedCertRevList copy;
        // The object was read with flags of 0, so the assignment goes field by field, which is the
        // path whose output is to be tested.
        copy = *crl;
        der = writesBack(copy, decoded);
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    if (!der) {
        struct Restore {
            bool& option;
            const bool saved;
            ~Restore() { option = saved; }
        } restore{crl->tbsCertList.keepRevokedUnparsed, crl->tbsCertList.keepRevokedUnparsed};
        crl->tbsCertList.keepRevokedUnparsed = false;
        decoded.set_pos(0);
        // The same octets are read a second time, now keeping the encoding, so that what is
        // written later equals what the text carried.
        rr = crl->ASNobject::read(&decoded, static_cast<long>(decoded.len), ASN_FLAG_CONST | ASN_FLAG_COPY);
        if (rr <= 0)
            return EASN_NOMATCH;
    }
    // Counts from p0, so text before the armour is included: 10 characters of text, the 24 of the
    // opening line, 1000 of body and the 22 of the closing line give 1056. A line break after the
    // armour is not counted.
    const long used = static_cast<long>(stop - buf) + static_cast<long>(sizeof kEnd - 1);
    // The copy ran on to the limit or the end of the stream, so the position is moved back to just
    // after the closing line, where a following object can be read.
    if (file->set_pos(p0 + used) != 0)
        return EASN_FILE;
    return used;
}
