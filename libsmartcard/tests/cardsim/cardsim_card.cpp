/*
 * Simulates a smart card in memory: a command APDU goes in as bytes, and response data plus a
 * two-byte status word comes out. Card::Process splits the command with parse, checks the class
 * byte and branches on the instruction; the branches share the current DF and EF, the PIN state
 * and a buffer of unsent response data. SELECT sets the current files that the read and update
 * branches fall back on when no short identifier is given, and a correct PIN opens updates to
 * files that are not marked open. Answer cuts a response to the expected length and keeps the
 * remainder for GET RESPONSE. LoadImage swaps the built-in files for ones read from a text file
 * and then resets the selection.
 */
#include "cardsim_card.h"

#include <fstream>
#include <sstream>

#include <algorithm>

namespace cardsim {

namespace {

constexpr std::uint16_t kOk = 0x9000;
constexpr std::uint16_t kWrongLength = 0x6700;
constexpr std::uint16_t kEndOfFile = 0x6282;
constexpr std::uint16_t kNotAllowed = 0x6986;
constexpr std::uint16_t kNoEf = 0x6986;
constexpr std::uint16_t kSecurity = 0x6982;
constexpr std::uint16_t kBlocked = 0x6983;
constexpr std::uint16_t kConditions = 0x6985;
constexpr std::uint16_t kIncompatible = 0x6981;
constexpr std::uint16_t kNotFound = 0x6A82;
constexpr std::uint16_t kRecordNotFound = 0x6A83;
constexpr std::uint16_t kNoSpace = 0x6A84;
constexpr std::uint16_t kBadP1P2 = 0x6A86;
constexpr std::uint16_t kNoData = 0x6A88;
constexpr std::uint16_t kOffset = 0x6B00;
constexpr std::uint16_t kBadIns = 0x6D00;
constexpr std::uint16_t kBadCla = 0x6E00;

// After parsing, leGiven with ne == 0 cannot occur, because an encoded zero is turned into the
// maximum (256 short, 65536 extended). So ne == 0 means that no Le was sent.
struct Apdu {
  unsigned char cla, ins, p1, p2;
  Bytes data;
  std::size_t ne = 0;  // expected length, 0 when absent
  bool leGiven = false;
  bool extended = false;
};

// Splits a command APDU into its parts; false for a malformed one.
bool parse(const Bytes& a, Apdu* out)
{
  if (a.size() < 4)
    return false;
  out->cla = a[0];
  out->ins = a[1];
  out->p1 = a[2];
  out->p2 = a[3];
  const std::size_t n = a.size();
  if (n == 4)
    return true;
  if (n == 5) {
    out->leGiven = true;
    out->ne = a[4] == 0 ? 256 : a[4];
    return true;
  }
  // Short form with data: byte 4 is Lc, and the total size alone tells whether an Le byte follows.
  // For 00 A4 00 00 02 50 15 00, Lc is 2 and n is 8 = 6 + Lc, so the data is 50 15 and the final
  // 00 gives ne = 256.
  if (a[4] != 0) {
    const std::size_t lc = a[4];
    if (n == 5 + lc) {
      out->data.assign(a.begin() + 5, a.end());
      return true;
    }
    if (n == 6 + lc) {
      out->data.assign(a.begin() + 5, a.end() - 1);
      out->leGiven = true;
      out->ne = a.back() == 0 ? 256 : a.back();
      return true;
    }
    return false;
  }
  // A zero fifth byte with more bytes behind it introduces the extended form, whose lengths take
  // two bytes, high byte first. With seven bytes in all there is only an Le: 00 B0 00 00 00 04 B0
  // asks for 1200 bytes.
  out->extended = true;
  if (n == 7) {
    out->leGiven = true;
    const std::size_t le = (static_cast<std::size_t>(a[5]) << 8) | a[6];
    out->ne = le == 0 ? 65536 : le;
    return true;
  }
  const std::size_t lc = (static_cast<std::size_t>(a[5]) << 8) | a[6];
  if (lc == 0 || n < 7 + lc)
    return false;
  if (n == 7 + lc) {
    out->data.assign(a.begin() + 7, a.end());
    return true;
  }
  // Le has no leading zero byte here, since the one before Lc already marked the form; hence two
  // extra bytes and not three.
  if (n == 9 + lc) {
    out->data.assign(a.begin() + 7, a.end() - 2);
    out->leGiven = true;
    const std::size_t le = (static_cast<std::size_t>(a[n - 2]) << 8) | a[n - 1];
    out->ne = le == 0 ? 65536 : le;
    return true;
  }
  return false;
}

// High byte first, so 0x6282 becomes 62 82.
Bytes sw(std::uint16_t s) { return Bytes{static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s)}; }

}  // namespace

const Bytes& dfName()
{
  static const Bytes n{0xA0, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
  return n;
}

// Only the starting value: the constructor copies it into m_pin, and a PIN changed on a card does
// not show up here.
const Bytes& pin()
{
  static const Bytes p{'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF};
  return p;
}

const Bytes& puk()
{
  static const Bytes p{'1', '2', '3', '4', '5', '6', '7', '8'};
  return p;
}

const Bytes& cplc()
{
  static const Bytes c = [] {
    Bytes b(42);
    for (std::size_t i = 0; i < b.size(); ++i)
      b[i] = static_cast<unsigned char>(0x40 + i);
    return b;
  }();
  return c;
}

// Values wrap at 256: byte 36 is 255 and byte 37 is 262 - 256 = 6.
Bytes binaryContent()
{
  Bytes b(kBinarySize);
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<unsigned char>(i * 7 + 3);
  return b;
}

// The length grows with the number, so records 1, 2 and 3 have 15, 20 and 25 bytes. Record 2 runs
// from 0x20 to 0x33.
Bytes record(unsigned int number)
{
  Bytes r(10 + number * 5);
  for (std::size_t i = 0; i < r.size(); ++i)
    r[i] = static_cast<unsigned char>(number * 0x10 + i);
  return r;
}

Card::Card() : m_pin(pin()), m_puk(puk())
{
  // TS T0(TD1, K=7) TD1(TD2, T=1) TD2(TA3 TB3, T=1) TA3 TB3, then the
  // historical bytes 80 | 31 E0 | 73 80 21 40 and TCK.
  m_atr = {0x3B, 0x87, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x31, 0xE0, 0x73, 0x80, 0x21, 0x40};
  // TCK is the XOR of everything after TS, so that XORing those bytes together with TCK gives
  // zero. For the bytes above it comes to 0x4F. It is computed last, so an edit to the list needs
  // no change here.
  unsigned char tck = 0;
  for (std::size_t i = 1; i < m_atr.size(); ++i)
    tck ^= m_atr[i];
  m_atr.push_back(tck);

  // The MF keeps parent 0, which is no file's identifier; the sibling lookup in SELECT therefore
  // finds nothing when the MF is current.
  File mf;
  mf.fid = kMF;
  mf.df = true;
  m_files[kMF] = mf;
  File df;
  df.fid = kDF;
  df.parent = kMF;
  df.df = true;
  df.name = dfName();
  m_files[kDF] = df;
  File bin;
  bin.fid = kBinaryEF;
  bin.parent = kDF;
  bin.data = binaryContent();
  bin.sfi = kBinarySfi;
  m_files[kBinaryEF] = bin;
  File rec;
  rec.fid = kRecordEF;
  rec.parent = kDF;
  rec.records = true;
  rec.sfi = kRecordSfi;
  for (unsigned int i = 1; i <= 3; ++i)
    rec.recs.push_back(record(i));
  m_files[kRecordEF] = rec;
}

// The retry counter is deliberately outside this: a blocked PIN stays blocked over a reset, and a
// changed PIN value or updated file contents stay too.
void Card::Reset()
{
  m_curDf = kMF;
  m_curEf = 0;
  m_verified = false;
  m_pending.clear();
}

// The pointer refers into m_files, so it must not be held across LoadImage, which replaces the
// whole map.
Card::File* Card::Find(unsigned int fid)
{
  auto it = m_files.find(fid);
  return it == m_files.end() ? nullptr : &it->second;
}

Card::File* Card::Child(unsigned int df, unsigned int fid)
{
  File* f = Find(fid);
  return f != nullptr && f->parent == df ? f : nullptr;
}

// Short identifiers are looked up only among the EFs directly under the current DF, so the same
// number may be reused in another DF.
Card::File* Card::BySfi(unsigned int sfi)
{
  for (auto& kv : m_files)
    if (kv.second.parent == m_curDf && kv.second.sfi == sfi && !kv.second.df)
      return &kv.second;
  return nullptr;
}

// Builds the file description that SELECT returns: tag, length and value entries, wrapped in an
// outer tag 62. Each length is written as one byte. For kBinaryEF the size entry is 80 02 04 B0,
// that is 1200 bytes.
Bytes Card::Fcp(const File& f) const
{
  Bytes inner;
  auto add = [&inner](unsigned char tag, const Bytes& v) {
    inner.push_back(tag);
    inner.push_back(static_cast<unsigned char>(v.size()));
    inner.insert(inner.end(), v.begin(), v.end());
  };
  if (f.df) {
    add(0x82, {0x38});
  } else if (f.records) {
    // This value is constant and is not worked out from recs.
    add(0x82, {0x02, 0x21, 0x00, 0x20, 0x03});
  } else {
    add(0x80, {static_cast<unsigned char>(f.data.size() >> 8), static_cast<unsigned char>(f.data.size())});
    add(0x82, {0x01});
  }
  add(0x83, {static_cast<unsigned char>(f.fid >> 8), static_cast<unsigned char>(f.fid)});
  if (!f.name.empty())
    add(0x84, f.name);
  // The short identifier sits in the upper five bits: 2 is written as 0x10. READ RECORD takes it
  // from P2 in the same position.
  if (f.sfi != 0)
    add(0x88, {static_cast<unsigned char>(f.sfi << 3)});
  add(0x8A, {0x05});
  Bytes out(2 + inner.size());
  out[0] = 0x62;
  out[1] = static_cast<unsigned char>(inner.size());
  std::copy(inner.begin(), inner.end(), out.begin() + 2);
  return out;
}

// Data for a command that returns some: all of it when it fits the expected
// length, else the first part and 61xx for the rest. Under T=0 a command
// without Le gets 61xx and the whole data kept.
Bytes Card::Answer(Bytes data, std::uint16_t status, std::size_t ne, bool leGiven)
{
  // Whatever an earlier command left unsent is dropped before this answer may store its own
  // remainder.
  m_pending.clear();
  if (!leGiven) {
    if (m_t0 && !data.empty() && status == kOk) {
      m_pending = data;
      std::size_t n = std::min<std::size_t>(m_pending.size(), 256);
      // SW2 can say at most 256, written as 00. The 42 bytes of cplc() give 612A; 300 waiting
      // bytes would give 6100.
      return sw(static_cast<std::uint16_t>(0x6100 | (n == 256 ? 0 : n)));
    }
    // Without Le and outside T=0 the data is discarded and only the status goes back, so such a
    // SELECT still selects but returns no file description.
    return sw(status);
  }
  // With 42 bytes and ne = 10, the first 10 go out followed by 6120, and the other 32 wait. GET
  // RESPONSE comes back through here, so a long answer can be fetched in as many pieces as the
  // caller likes.
  if (data.size() > ne) {
    m_pending.assign(data.begin() + static_cast<std::ptrdiff_t>(ne), data.end());
    data.resize(ne);
    std::size_t rest = std::min<std::size_t>(m_pending.size(), 256);
    Bytes out = data;
    Bytes s = sw(static_cast<std::uint16_t>(0x6100 | (rest == 256 ? 0 : rest)));
    out.insert(out.end(), s.begin(), s.end());
    return out;
  }
  Bytes out = data;
  Bytes s = sw(status);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes Card::Process(const Bytes& raw)
{
  Apdu a;
  if (!parse(raw, &a))
    return sw(kWrongLength);
  // Class bytes 00 to 03 are accepted alike; the low two bits are not looked at again, so they all
  // share one selection and one PIN state.
  if ((a.cla & 0xFC) != 0x00)
    return sw(kBadCla);
  switch (a.ins) {
  case 0xC0: {  // GET RESPONSE
    if (m_pending.empty())
      return sw(kConditions);
    Bytes data = m_pending;
    std::size_t ne = a.leGiven ? a.ne : 256;
    return Answer(data, kOk, ne, true);
  }
  case 0xA4: {  // SELECT
    File* f = nullptr;
    if (a.p1 == 0x00) {
      if (a.data.empty()) {
        f = Find(kMF);
      } else if (a.data.size() == 2) {
        unsigned int fid = (static_cast<unsigned int>(a.data[0]) << 8) | a.data[1];
        f = fid == kMF ? Find(kMF) : Child(m_curDf, fid);
        // The current DF's own children win over its siblings. Find cannot return null here,
        // because m_curDf is only ever the MF or a DF taken from m_files, and LoadImage resets it.
        if (f == nullptr)
          f = Child(Find(m_curDf)->parent, fid);  // a sibling DF or EF
      } else {
        return sw(kWrongLength);
      }
    } else if (a.p1 == 0x02) {
      if (a.data.size() != 2)
        return sw(kWrongLength);
      f = Child(m_curDf, (static_cast<unsigned int>(a.data[0]) << 8) | a.data[1]);
      if (f != nullptr && f->df)
        f = nullptr;
    } else if (a.p1 == 0x04) {
      // P2 00: the first DF whose name starts so; P2 02: the next one after
      // the last selected by name.
      if ((a.p2 & 0x03) != 0x00 && (a.p2 & 0x03) != 0x02)
        return sw(kBadP1P2);
      const bool next = (a.p2 & 0x03) == 0x02;
      std::size_t seen = 0;
      // Matches are counted in map order, that is by ascending identifier. m_nameHit is the index
      // of the last match taken, and it moves only on success, so a search that runs off the end
      // can be repeated with the same result.
      const std::size_t want = next ? m_nameHit + 1 : 0;
      for (auto& kv : m_files)
        if (kv.second.df && !kv.second.name.empty() && a.data.size() <= kv.second.name.size() &&
            std::equal(a.data.begin(), a.data.end(), kv.second.name.begin()) && !a.data.empty()) {
          if (seen++ == want) {
            f = &kv.second;
            break;
          }
        }
      if (f != nullptr)
        m_nameHit = want;
    } else if (a.p1 == 0x08) {
      if (a.data.empty() || a.data.size() % 2 != 0)
        return sw(kWrongLength);
      unsigned int df = kMF;
      // A path that names the MF first is taken from the MF as well.
      const std::size_t first = (a.data[0] << 8 | a.data[1]) == kMF ? 2 : 0;
      // Covers a path that is just 3F00: the loop below does not run and the MF itself is
      // selected.
      f = first != 0 ? Find(kMF) : nullptr;
      for (std::size_t i = first; i < a.data.size(); i += 2) {
        unsigned int fid = (static_cast<unsigned int>(a.data[i]) << 8) | a.data[i + 1];
        f = Child(df, fid);
        if (f == nullptr)
          break;
        if (f->df)
          df = f->fid;
        else if (i + 2 != a.data.size())
          f = nullptr;
      }
    } else {
      return sw(kBadP1P2);
    }
    // The current DF and EF are changed only after this point, so a failed SELECT leaves the
    // previous selection in force.
    if (f == nullptr)
      return sw(kNotFound);
    if (f->df) {
      m_curDf = f->fid;
      m_curEf = 0;
    } else {
      // Selecting an EF also moves the current DF to the one that holds it, which keeps later
      // short-identifier and child lookups in the right directory.
      m_curDf = f->parent;
      m_curEf = f->fid;
    }
    if ((a.p2 & 0x0C) == 0x0C)
      return sw(kOk);
    return Answer(Fcp(*f), kOk, a.leGiven ? a.ne : 0, a.leGiven);
  }
  case 0xB0:    // READ BINARY
  case 0xD6: {  // UPDATE BINARY
    File* f = nullptr;
    std::size_t offset = 0;
    // With the top bit of P1 set, its low five bits name the file and P2 alone is the offset,
    // which then ends at 255. Otherwise P1 and P2 form a 15-bit offset into the current EF.
    if ((a.p1 & 0x80) != 0) {
      if ((a.p1 & 0x60) != 0)
        return sw(kBadP1P2);
      f = BySfi(a.p1 & 0x1F);
      if (f == nullptr)
        return sw(kNotFound);
      offset = a.p2;
    } else {
      f = m_curEf != 0 ? Find(m_curEf) : nullptr;
      if (f == nullptr)
        return sw(kNoEf);
      offset = (static_cast<std::size_t>(a.p1) << 8) | a.p2;
    }
    if (f->records)
      return sw(kIncompatible);
    // A file reached by short identifier becomes the current EF, so a following command can leave
    // the identifier out. This happens before the length and PIN checks, so it holds even if those
    // refuse the command.
    m_curEf = f->fid;
    if (a.ins == 0xB0) {
      if (!a.data.empty() || !a.leGiven)
        return sw(kWrongLength);
      // An offset equal to the size passes and reads zero bytes; only one beyond it is refused.
      // The check also keeps the subtraction below from wrapping.
      if (offset > f->data.size())
        return sw(kOffset);
      std::size_t n = std::min(a.ne, f->data.size() - offset);
      Bytes data(f->data.begin() + static_cast<std::ptrdiff_t>(offset),
                 f->data.begin() + static_cast<std::ptrdiff_t>(offset + n));
      m_pending.clear();
      Bytes out = data;
      // Fewer bytes than asked for warns, unless the maximum (Le 00) was asked.
      const bool maximum = a.ne == (a.extended ? 65536u : 256u);
      Bytes s = sw(n < a.ne && !maximum ? kEndOfFile : kOk);
      out.insert(out.end(), s.begin(), s.end());
      return out;
    }
    if (a.data.empty() || a.leGiven)
      return sw(kWrongLength);
    if (!m_verified && !f->open)
      return sw(kSecurity);
    // An update never enlarges the file: 20 bytes at offset 1190 would end at 1210, so nothing is
    // written and 6A84 comes back.
    if (offset + a.data.size() > f->data.size())
      return sw(kNoSpace);
    std::copy(a.data.begin(), a.data.end(), f->data.begin() + static_cast<std::ptrdiff_t>(offset));
    return sw(kOk);
  }
  case 0xB2: {  // READ RECORD
    // The low three bits must be 100, which makes P1 a record number; the upper five carry a short
    // identifier, or zero for the current EF. P2 0C thus reads from the file with identifier 1.
    if ((a.p2 & 0x07) != 0x04)
      return sw(kBadP1P2);
    File* f = (a.p2 >> 3) != 0 ? BySfi(a.p2 >> 3) : (m_curEf != 0 ? Find(m_curEf) : nullptr);
    if (f == nullptr)
      return sw((a.p2 >> 3) != 0 ? kNotFound : kNoEf);
    if (!f->records)
      return sw(kIncompatible);
    m_curEf = f->fid;
    if (a.p1 == 0 || a.p1 > f->recs.size())
      return sw(kRecordNotFound);
    const Bytes& r = f->recs[a.p1 - 1];
    if (!a.leGiven)
      return sw(kWrongLength);
    // A short Le other than 00 must be the record's length exactly.
    if (!a.extended && a.ne != 256 && a.ne != r.size())
      return sw(static_cast<std::uint16_t>(0x6C00 | r.size()));
    return Answer(r, kOk, a.ne, true);
  }
  case 0xCA: {  // GET DATA
    unsigned int tag = (static_cast<unsigned int>(a.p1) << 8) | a.p2;
    if (tag != 0x9F7F)
      return sw(kNoData);
    return Answer(cplc(), kOk, a.leGiven ? a.ne : 0, a.leGiven);
  }
  case 0x20: {  // VERIFY
    if (a.p1 != 0x00 || a.p2 != kPinReference)
      return sw(a.p1 != 0x00 ? kBadP1P2 : kNoData);
    // Must come before the comparison: a blocked PIN is refused even when correct, and the
    // unsigned counter is never decremented below zero.
    if (m_tries == 0)
      return sw(kBlocked);
    // An empty VERIFY is a query and costs no try: 9000 if already verified, else 63Cx with the
    // tries left.
    if (a.data.empty())
      return sw(m_verified ? kOk : static_cast<std::uint16_t>(0x63C0 | m_tries));
    // The whole value is compared, padding included, so 31 32 33 34 without the four FF bytes
    // counts as a wrong try. Successive failures from 3 answer 63C2, 63C1 and then 6983.
    if (a.data == m_pin) {
      m_tries = 3;
      m_verified = true;
      return sw(kOk);
    }
    m_verified = false;
    --m_tries;
    return sw(m_tries == 0 ? kBlocked : static_cast<std::uint16_t>(0x63C0 | m_tries));
  }
  case 0x24: {  // CHANGE REFERENCE DATA: old and new value, 8 bytes each
    if (a.p1 != 0x00 || a.p2 != kPinReference)
      return sw(a.p1 != 0x00 ? kBadP1P2 : kNoData);
    if (m_tries == 0)
      return sw(kBlocked);
    // A wrong length costs no try. The check also guarantees the eight bytes that the comparison
    // reads and the eight that become the new PIN.
    if (a.data.size() != 16)
      return sw(kWrongLength);
    if (!std::equal(m_pin.begin(), m_pin.end(), a.data.begin())) {
      m_verified = false;
      --m_tries;
      return sw(m_tries == 0 ? kBlocked : static_cast<std::uint16_t>(0x63C0 | m_tries));
    }
    m_pin.assign(a.data.begin() + 8, a.data.end());
    m_tries = 3;
    m_verified = true;
    return sw(kOk);
  }
  case 0x2C: {  // RESET RETRY COUNTER: unblocking code, then the new value (P1 00) or none (P1 01)
    if ((a.p1 != 0x00 && a.p1 != 0x01) || a.p2 != kPinReference)
      return sw(a.p2 != kPinReference ? kNoData : kBadP1P2);
    if (a.data.size() != (a.p1 == 0x00 ? 16u : 8u))
      return sw(kWrongLength);
    if (!std::equal(m_puk.begin(), m_puk.end(), a.data.begin()))
      return sw(0x63C0);
    if (a.p1 == 0x00)
      m_pin.assign(a.data.begin() + 8, a.data.end());
    // Only the counter is restored; m_verified is left as it is. The failure that blocked the PIN
    // cleared it, so a VERIFY is still needed before a protected update.
    m_tries = 3;
    return sw(kOk);
  }
  case 0x84: {  // GET CHALLENGE
    if (!a.data.empty() || !a.leGiven)
      return sw(kWrongLength);
    if (a.p1 != 0 || a.p2 != 0)
      return sw(kBadP1P2);
    if (a.ne > 256)
      return sw(kWrongLength);
    Bytes r(a.ne);
    // The generator's state lives in the card and is not touched by Reset, so each new Card
    // produces the same sequence and later challenges continue it.
    for (auto& b : r) {
      m_challenge = m_challenge * 1103515245u + 12345u;
      b = static_cast<unsigned char>(m_challenge >> 16);
    }
    Bytes s = sw(kOk);
    r.insert(r.end(), s.begin(), s.end());
    return r;
  }
  case 0x0E:  // ERASE BINARY and the rest: not offered
    return sw(kNotAllowed);
  default:
    return sw(kBadIns);
  }
}

std::string toHex(const Bytes& b)
{
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Accepts both letter cases, and an empty string gives empty bytes. On a bad digit, out keeps the
// bytes decoded so far, so callers must go by the return value.
bool fromHex(const std::string& s, Bytes* out)
{
  out->clear();
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (s.size() % 2 != 0)
    return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int h = val(s[i]), l = val(s[i + 1]);
    if (h < 0 || l < 0)
      return false;
    out->push_back(static_cast<unsigned char>(h * 16 + l));
  }
  return true;
}

bool Card::LoadImage(const std::string& path)
{
  std::ifstream in(path);
  if (!in)
    return false;
  // The image is built in a local map and assigned to m_files only after the last line was read,
  // so an early return leaves the card as it was.
  std::map<unsigned int, File> files;
  File mf;
  mf.fid = kMF;
  mf.df = true;
  files[kMF] = mf;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, ids, value;
    if (!(words >> kind) || kind[0] == '#')
      continue;
    // Each identifier takes four hex digits, so the length must be a multiple of four.
    if (!(words >> ids) || ids.size() % 4 != 0 || ids.empty())
      return false;
    words >> value;
    Bytes path;
    if (!fromHex(ids, &path))
      return false;
    File f;
    unsigned int parent = 0;
    // Only the last identifier of the path names the new file; those before it must be DFs already
    // in the map. In 3F0050155032 the parent ends up as 5015 and the file as 5032.
    for (std::size_t i = 0; i < path.size(); i += 2) {
      const unsigned int fid = (static_cast<unsigned int>(path[i]) << 8) | path[i + 1];
      if (i + 2 == path.size()) {
        f.fid = fid;
      } else {
        auto p = files.find(fid);
        if (p == files.end() || !p->second.df)
          return false;  // a parent must be listed first
        parent = fid;
      }
    }
    if (f.fid == kMF) {
      // "DF 3F00 <name>" names the master file.
      if (kind == "DF" && !value.empty() && !fromHex(value, &files[kMF].name))
        return false;
      continue;
    }
    // A path of a single identifier has no parent part and is placed directly under the MF.
    f.parent = parent == 0 ? kMF : parent;
    if (kind == "DF") {
      f.df = true;
      if (!value.empty() && !fromHex(value, &f.name))
        return false;
    } else if (kind == "EF") {
      // Image files get no short identifier, so they are reached by SELECT and then read or
      // updated as the current EF.
      f.open = true;
      if (value != "-" && !fromHex(value, &f.data))
        return false;
    } else {
      return false;
    }
    // The map is keyed by identifier alone, so identifiers have to be unique over the whole image;
    // a later line with the same one replaces the earlier entry.
    files[f.fid] = f;
  }
  m_files = files;
  // Needed because the old current DF may not exist in the new map, and SELECT relies on finding
  // it. The PIN value and its retry counter carry over.
  Reset();
  return true;
}

}  // namespace cardsim
