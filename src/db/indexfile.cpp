/*
 * Stores several B+-trees in one file: a reserved block at the start holds a descriptor for each
 * tree, and the pages appended behind it are the nodes. An insert descends from the root to a
 * leaf; a page that overflows splits and hands a separator to its parent, so a tree grows at its
 * root. Each tree has its own cursor, a copy of one leaf plus a position, which insert, seek, top
 * and bottom place, skip moves along the leaf links and data reads. Pages are written before the
 * header that points to them.
 */
#include "indexfile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZirizException.h"
#include "dbbytes.h"

using namespace dbbytes;

namespace {
constexpr int PAGE_HEADER = 32;
constexpr int ENTRY_SIZE = 16;
constexpr int SLOT_SIZE = 40;
}  // namespace

// Each key costs its own bytes plus a 16-byte entry. The result is rounded down to even because
// splits work with order / 2. With 512-byte pages and 20-byte keys, (512 - 32) / (20 + 16) gives
// 13, and clearing the low bit gives 12.
int indexPageOrder(const IndexDesc& d)
{
  if (d.keyLength < 1 || d.pageSize <= PAGE_HEADER)
    return 0;
  const int m = (d.pageSize - PAGE_HEADER) / (d.keyLength + ENTRY_SIZE);
  return m & ~1;
}

void Page::reset(int keyLen, int order)
{
  keyLength = keyLen;
  count = 0;
  nextLeaf = prevLeaf = leftmost = -1;
  entries.assign(static_cast<size_t>(order) + 2, Entry{0, -1});
  keys.assign((static_cast<size_t>(order) + 2) * static_cast<size_t>(keyLen), 0);
}

// Entries and keys move together so that a slot number stays valid for both. The two pages must
// have the same key length, since this page's length sizes the key bytes. A count of 0 is normal:
// it occurs when a key is added behind the last one.
void Page::copy(const Page& src, int dstSlot, int srcSlot, int n)
{
  if (n <= 0)
    return;
  std::memmove(&entries[static_cast<size_t>(dstSlot)], &src.entries[static_cast<size_t>(srcSlot)],
               static_cast<size_t>(n) * sizeof(Entry));
  std::memmove(key(dstSlot), src.key(srcSlot), static_cast<size_t>(n) * static_cast<size_t>(keyLength));
}

IndexFile::IndexFile() : m_open(false), m_indexCount(0), m_selected(0), m_error(DBF_OK), m_recordCount(0) {}

IndexFile::~IndexFile() { close(); }

short IndexFile::create(const char* path, short idxNumb, const IndexDesc* desc)
{
  ZIRIZ_ASSERT(idxNumb <= MAX_INDEX);
  if (idxNumb < 0 || (idxNumb > 0 && !desc))
    return fail(DBF_FORMAT);
  for (auto& s : m_slots)
    s = Slot();
  // All descriptors are checked before the file is created, so a bad one leaves nothing on disk.
  for (int i = 0; i < idxNumb; ++i) {
    Slot& s = m_slots[i];
    s.pageSize = desc[i].pageSize;
    s.keyLength = desc[i].keyLength;
    s.order = indexPageOrder(desc[i]);
    s.half = s.order / 2;
    // A page must hold at least two keys for a split to make progress.
    if (s.order < 2)
      return fail(DBF_FORMAT);
  }
  m_indexCount = idxNumb;
  m_recordCount = 0;
  // The whole block is written, because read_indx_desc refuses a file shorter than RESERVED. The
  // index count is at 0, the record count at 8, and 40-byte descriptors follow from 16 on, so the
  // third starts at 16 + 2 * 40 = 96.
  std::vector<unsigned char> region(static_cast<size_t>(RESERVED), 0);
  put16(region.data(), idxNumb);
  put64(region.data() + 8, 0);
  for (int i = 0; i < idxNumb; ++i) {
    unsigned char* p = region.data() + 16 + SLOT_SIZE * i;
    const Slot& s = m_slots[i];
    put64(p, static_cast<int64_t>(MAGIC));
    // Root, first leaf and last leaf of -1 mark a tree without pages; insertOne gives it the first
    // one.
    put64(p + 8, -1);
    put64(p + 16, -1);
    put64(p + 24, -1);
    put16(p + 32, static_cast<int16_t>(s.pageSize));
    put16(p + 34, static_cast<int16_t>(s.keyLength));
    put16(p + 36, static_cast<int16_t>(s.order));
  }
  m_indexCount = 0;
  if (!TxnFile::createExclusive(path, region.data(), region.size(), 0600))
    return fail(DBF_IO);
  return 1;
}

// The index and record counts are taken over only after every descriptor has passed, but on
// failure some slots may already be overwritten.
bool IndexFile::read_indx_desc()
{
  unsigned char h[HEADER_SIZE];
  if (!m_file.readAt(0, h, sizeof h) || m_file.length() < RESERVED) {
    m_error = DBF_IO;
    return false;
  }
  const short n = get16(h);
  const int64_t count = get64(h + 8);
  if (n < 0 || n > MAX_INDEX || count < 0) {
    m_error = DBF_FORMAT;
    return false;
  }
  const int64_t len = m_file.length();
  for (int i = 0; i < n; ++i) {
    const unsigned char* p = h + 16 + SLOT_SIZE * i;
    Slot& s = m_slots[i];
    s = Slot();
    if (static_cast<uint64_t>(get64(p)) != MAGIC) {
      m_error = DBF_FORMAT;
      return false;
    }
    s.root = get64(p + 8);
    s.first = get64(p + 16);
    s.last = get64(p + 24);
    s.pageSize = get16(p + 32);
    s.keyLength = get16(p + 34);
    s.order = get16(p + 36);
    s.half = s.order / 2;
    const IndexDesc d{static_cast<int16_t>(s.keyLength), static_cast<int16_t>(s.pageSize)};
    // Recomputing the order ties it to the page and key sizes, so that loops over up to order
    // entries stay inside a page buffer.
    if (s.order < 2 || s.order != indexPageOrder(d)) {
      m_error = DBF_FORMAT;
      return false;
    }
    const bool empty = s.root == -1 && s.first == -1 && s.last == -1;
    // The page size is subtracted from the length, not added to the offset, so a huge stored
    // offset cannot overflow the comparison.
    auto inside = [&](int64_t off) { return off >= RESERVED && off <= len - s.pageSize; };
    if (!empty && !(inside(s.root) && inside(s.first) && inside(s.last))) {
      m_error = DBF_FORMAT;
      return false;
    }
  }
  m_indexCount = n;
  m_recordCount = count;
  return true;
}

// Must follow a change of root, first, last or the record count, since page writes do not carry
// these.
bool IndexFile::write_indx_desc()
{
  unsigned char h[HEADER_SIZE] = {};
  put16(h, m_indexCount);
  put64(h + 8, m_recordCount);
  for (int i = 0; i < m_indexCount; ++i) {
    unsigned char* p = h + 16 + SLOT_SIZE * i;
    const Slot& s = m_slots[i];
    put64(p, static_cast<int64_t>(MAGIC));
    put64(p + 8, s.root);
    put64(p + 16, s.first);
    put64(p + 24, s.last);
    put16(p + 32, static_cast<int16_t>(s.pageSize));
    put16(p + 34, static_cast<int16_t>(s.keyLength));
    put16(p + 36, static_cast<int16_t>(s.order));
  }
  if (!m_file.writeAt(0, h, sizeof h)) {
    m_error = DBF_IO;
    return false;
  }
  return true;
}

short IndexFile::open(const char* path)
{
  close();
  if (!m_file.open(path))
    return fail(DBF_IO);
  // read_indx_desc has already set m_error, so this path returns 0 without fail.
  if (!read_indx_desc()) {
    m_file.abandon();
    m_indexCount = 0;
    return 0;
  }
  try {
    for (int i = 0; i < m_indexCount; ++i) {
      m_slots[i].cursor.reset(m_slots[i].keyLength, m_slots[i].order);
      m_slots[i].pos = 0;
    }
  } catch (const std::bad_alloc&) {
    m_file.abandon();
    m_indexCount = 0;
    return fail(DBF_NOMEM);
  }
  m_selected = 0;
  m_open = true;
  return 1;
}

short IndexFile::close()
{
  if (!m_open)
    return 1;
  // Cleared before the file is closed, so the object counts as closed even when that fails, and a
  // second close returns 1.
  m_open = false;
  for (auto& s : m_slots) {
    s.cursor = Page();
    s.pos = 0;
  }
  if (!m_file.close())
    return fail(DBF_IO);
  return 1;
}

void IndexFile::selectIndex(short idx)
{
  const short numIdx = m_indexCount;
  ZIRIZ_ASSERT(idx >= 0);
  ZIRIZ_ASSERT(idx < numIdx);
  m_selected = idx;
}

int IndexFile::getKeyLength() const { return m_slots[m_selected].keyLength; }

// All page space is divided by this index's page size, so pages of other indexes only raise the
// bound. A 3584-byte file with 512-byte pages and order 12 gives (3584 - 2048) / 512 + 1 = 4
// pages, or 48 entries.
int64_t IndexFile::entryBound() const
{
  const Slot& s = m_slots[m_selected];
  if (!m_open || s.pageSize <= 0)
    return 0;
  const int64_t pages = (m_file.length() - RESERVED) / s.pageSize + 1;
  return pages * s.order;
}

bool IndexFile::read_page(const Slot& s, Page& page, int64_t offset)
{
  if (offset < RESERVED || offset > m_file.length() - s.pageSize) {
    m_error = DBF_IO;
    return false;
  }
  std::vector<unsigned char> b(static_cast<size_t>(s.pageSize));
  if (!m_file.readAt(offset, b.data(), b.size())) {
    m_error = DBF_IO;
    return false;
  }
  const int c = get16(b.data());
  // A page without keys is refused too: a tree starts with one key, and a split leaves keys on
  // both sides.
  if (c < 1 || c > s.order) {
    m_error = DBF_FORMAT;
    return false;
  }
  // Callers may pass a default-constructed page, which has no storage until this call.
  page.reset(s.keyLength, s.order);
  page.count = c;
  page.nextLeaf = get64(b.data() + 8);
  page.prevLeaf = get64(b.data() + 16);
  page.leftmost = get64(b.data() + 24);
  const unsigned char* e = b.data() + PAGE_HEADER;
  for (int j = 1; j <= c; ++j, e += ENTRY_SIZE)
    page.entries[static_cast<size_t>(j)] = Page::Entry{get64(e), get64(e + 8)};
  // Keys start right behind the entries in use, not behind room for order entries: with 3 entries,
  // at 32 + 3 * 16 = 80.
  const unsigned char* k = b.data() + PAGE_HEADER + ENTRY_SIZE * c;
  for (int j = 1; j <= c; ++j, k += s.keyLength) {
    // The terminator lets findPos and keyOf use strcmp and strlen without leaving the field.
    if (!terminated(k, s.keyLength)) {
      m_error = DBF_FORMAT;
      return false;
    }
    std::memcpy(page.key(j), k, static_cast<size_t>(s.keyLength));
  }
  return true;
}

// For offsets that must lead to a leaf: a link to an inner page fails here instead of having its
// separators taken for records.
bool IndexFile::readLeaf(const Slot& s, Page& page, int64_t offset)
{
  if (!read_page(s, page, offset))
    return false;
  if (!page.isLeaf()) {
    m_error = DBF_FORMAT;
    return false;
  }
  return true;
}

// The page may hold at most order keys, or the copy would run past the buffer; ins_to_page splits
// a fuller page first. Inner pages get -1 for both leaf links.
bool IndexFile::write_page(const Slot& s, const Page& page, int64_t offset)
{
  std::vector<unsigned char> b(static_cast<size_t>(s.pageSize), 0);
  put16(b.data(), static_cast<int16_t>(page.count));
  put64(b.data() + 8, page.isLeaf() ? page.nextLeaf : -1);
  put64(b.data() + 16, page.isLeaf() ? page.prevLeaf : -1);
  put64(b.data() + 24, page.leftmost);
  unsigned char* e = b.data() + PAGE_HEADER;
  for (int j = 1; j <= page.count; ++j, e += ENTRY_SIZE) {
    put64(e, page.entries[static_cast<size_t>(j)].recNo);
    put64(e + 8, page.entries[static_cast<size_t>(j)].child);
  }
  unsigned char* k = b.data() + PAGE_HEADER + ENTRY_SIZE * page.count;
  for (int j = 1; j <= page.count; ++j, k += s.keyLength)
    std::memcpy(k, page.key(j), static_cast<size_t>(s.keyLength));
  if (!m_file.writeAt(offset, b.data(), b.size())) {
    m_error = DBF_IO;
    return false;
  }
  return true;
}

int64_t IndexFile::newPage(const Slot& s)
{
  const int64_t off = m_file.append(static_cast<size_t>(s.pageSize));
  if (off < 0)
    m_error = DBF_IO;
  return off;
}

namespace {
// The smallest position 1..count whose key is >= k, or count + 1.
int findPos(const Page& page, const char* k)
{
  // Stopping at the first equal key makes seek land on the leftmost duplicate and insert go in
  // front of it. For keys a, c, c, e, searching c gives 2, d gives 4 and f gives 5.
  int j = 1;
  while (j <= page.count && std::strcmp(k, page.key(j)) > 0)
    ++j;
  return j;
}

// An empty key is a valid key (a record inserted without one): its vector has
// no storage to copy from, and the zeroed field already holds it.
void setKey(Page& page, int slot, const std::vector<char>& key)
{
  std::memset(page.key(slot), 0, static_cast<size_t>(page.keyLength));
  // One byte stays zero as the terminator. A longer key would be cut, which insert rules out by
  // checking the lengths beforehand.
  const size_t n = std::min(key.size(), static_cast<size_t>(page.keyLength) - 1);
  if (n > 0)
    std::memcpy(page.key(slot), key.data(), n);
}

std::vector<char> keyOf(const char* k)
{
  return std::vector<char>(k, k + std::strlen(k));
}
}  // namespace

// Opens slot p for the entry, then writes the page or splits it. In a split the lower keys keep
// the old offset, the upper ones go to a new page on the right, and `up` gets the separator with
// the new page's offset. A leaf insert also puts the cursor on the new key.
int IndexFile::ins_to_page(Slot& s, Page& page, int64_t offset, int p, const KeyObject& e, KeyObject& up)
{
  const int c = page.count;
  page.copy(page, p + 1, p, c - p + 1);
  page.entries[static_cast<size_t>(p)] = Page::Entry{e.recNo, e.child};
  setKey(page, p, e.key);
  page.count = c + 1;

  if (page.count <= s.order) {
    if (!write_page(s, page, offset))
      return 0;
    if (page.isLeaf()) {
      s.cursor = page;
      s.pos = p;
    }
    return 1;
  }

  const int64_t newOff = newPage(s);
  if (newOff < 0)
    return 0;
  const int half = s.half;
  Page np(s.keyLength, s.order);
  if (page.isLeaf()) {
    np.leftmost = -1;
    // A leaf's middle key is copied up and also stays here, so a separator equals the largest key
    // to its left. With order 4 and half 2, the five keys split into 1 to 3 on the left and 4 to 5
    // on the right, and key 3 goes up.
    np.copy(page, 1, half + 2, s.order - half);
    np.count = s.order - half;
    np.prevLeaf = offset;
    np.nextLeaf = page.nextLeaf;
    up.recNo = page.entries[static_cast<size_t>(half + 1)].recNo;
    up.child = newOff;
    up.key = keyOf(page.key(half + 1));
    const int64_t formerNext = page.nextLeaf;
    page.count = half + 1;
    page.nextLeaf = newOff;
    if (!write_page(s, page, offset) || !write_page(s, np, newOff))
      return 0;
    // The former right neighbour must point back to the new leaf, or a backward skip would pass
    // over it. Without a neighbour the new leaf is the last.
    if (formerNext != -1) {
      Page nx;
      if (!readLeaf(s, nx, formerNext))
        return 0;
      nx.prevLeaf = newOff;
      if (!write_page(s, nx, formerNext))
        return 0;
    } else {
      s.last = newOff;
    }
    // The cursor follows the new key into the half that received it: with half 2, p = 4 becomes
    // slot 1 of the new leaf.
    if (p <= half + 1) {
      s.cursor = page;
      s.pos = p;
    } else {
      s.cursor = np;
      s.pos = p - (half + 1);
    }
  } else {
    up.recNo = page.entries[static_cast<size_t>(half + 1)].recNo;
    up.child = newOff;
    up.key = keyOf(page.key(half + 1));
    // An inner page's middle key moves up and stays in neither half, so its child becomes the new
    // page's leftmost. With order 4, keys 1 and 2 stay, 3 goes up, and 4 and 5 move.
    np.leftmost = page.entries[static_cast<size_t>(half + 1)].child;
    np.copy(page, 1, half + 2, s.order - half);
    np.count = s.order - half;
    page.count = half;
    if (!write_page(s, page, offset) || !write_page(s, np, newOff))
      return 0;
  }
  return 2;
}

// Each page on the path stays in memory during the recursion. Deeper levels write only leaves,
// lower inner pages and new pages, so this copy is still current when a separator comes back.
int IndexFile::insertRec(Slot& s, const char* key, int64_t recNo, int64_t offset, int depth, KeyObject& up)
{
  if (depth >= MAX_DEPTH) {
    m_error = DBF_FORMAT;
    return 0;
  }
  Page page;
  if (!read_page(s, page, offset))
    return 0;
  const int j = findPos(page, key);
  if (!page.isLeaf()) {
    // A key equal to separator j goes to the child on its left, where that key still stands in a
    // leaf.
    const int64_t child = j == 1 ? page.leftmost : page.entries[static_cast<size_t>(j - 1)].child;
    KeyObject sub;
    const int r = insertRec(s, key, recNo, child, depth + 1, sub);
    if (r != 2)
      return r;
    // The new page goes right behind the child that split; the old separator j moves to j + 1 and
    // now bounds the new page.
    return ins_to_page(s, page, offset, j, sub, up);
  }
  KeyObject e;
  e.recNo = recNo;
  e.child = -1;
  e.key = keyOf(key);
  return ins_to_page(s, page, offset, j, e, up);
}

short IndexFile::insertOne(Slot& s, const char* key, int64_t recNo)
{
  if (s.root == -1) {
    Page root(s.keyLength, s.order);
    root.count = 1;
    root.entries[1] = Page::Entry{recNo, -1};
    setKey(root, 1, keyOf(key));
    const int64_t off = newPage(s);
    if (off < 0 || !write_page(s, root, off))
      return 0;
    // One leaf is root, first and last at once. The offsets are set only after the write, so a
    // failure leaves the tree marked empty.
    s.root = s.first = s.last = off;
    s.cursor = root;
    s.pos = 1;
    return 1;
  }
  KeyObject up;
  const int r = insertRec(s, key, recNo, s.root, 0, up);
  if (r != 2)
    return static_cast<short>(r);
  // The old root has split: it becomes the leftmost child and the new page the child of the only
  // entry. This adds a level; s.first stays, since splits add pages on the right.
  Page root(s.keyLength, s.order);
  root.leftmost = s.root;
  root.count = 1;
  root.entries[1] = Page::Entry{up.recNo, up.child};
  setKey(root, 1, up.key);
  const int64_t off = newPage(s);
  if (off < 0 || !write_page(s, root, off))
    return 0;
  s.root = off;
  return 1;
}

short IndexFile::insert(const char* const* keys, int64_t recNo)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  if (m_indexCount > 0 && !keys)
    return fail(DBF_FORMAT);
  // Refuse a key that does not fit its field before any index changes.
  for (int i = 0; i < m_indexCount; ++i)
    if (std::strlen(keys[i] ? keys[i] : "") >= static_cast<size_t>(m_slots[i].keyLength))
      return fail(DBF_FORMAT);
  for (int i = 0; i < m_indexCount; ++i) {
    if (!insertOne(m_slots[i], keys[i] ? keys[i] : "", recNo)) {
      // Keep the header in step with the pages already written, so that the tree
      // stays whole; the record is not counted.
      const short err = m_error;
      write_indx_desc();
      // Writing the header may have replaced the error, so the original cause is put back.
      m_error = err;
      return 0;
    }
  }
  ++m_recordCount;
  return write_indx_desc() ? 1 : 0;
}

// Separators are the largest keys to their left, so the leaf reached holds the first key not below
// the wanted one. Only in the last leaf can every key be smaller, so no step to a next leaf is
// needed.
short IndexFile::seek(const char* key)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  Slot& s = m_slots[m_selected];
  if (s.root == -1)
    return -1;
  int64_t off = s.root;
  Page page;
  for (int depth = 0; depth < MAX_DEPTH; ++depth) {
    if (!read_page(s, page, off))
      return 0;
    const int j = findPos(page, key);
    if (!page.isLeaf()) {
      off = j == 1 ? page.leftmost : page.entries[static_cast<size_t>(j - 1)].child;
      continue;
    }
    if (j <= page.count) {
      const bool equal = std::strcmp(key, page.key(j)) == 0;
      s.cursor = page;
      s.pos = j;
      s.walked = 0;
      return equal ? 1 : 3;
    }
    s.cursor = page;
    s.pos = page.count;
    s.walked = 0;
    return -1;
  }
  return fail(DBF_FORMAT);
}

short IndexFile::top()
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  Slot& s = m_slots[m_selected];
  if (m_recordCount == 0 || s.first == -1)
    return -1;
  Page page;
  if (!readLeaf(s, page, s.first))
    return 0;
  s.cursor = page;
  s.pos = 1;
  s.walked = 0;
  return 1;
}

short IndexFile::bottom()
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  Slot& s = m_slots[m_selected];
  if (m_recordCount == 0 || s.last == -1)
    return -1;
  Page page;
  if (!readLeaf(s, page, s.last))
    return 0;
  s.cursor = page;
  s.pos = page.count;
  s.walked = 0;
  return 1;
}

short IndexFile::skip(int direction)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  Slot& s = m_slots[m_selected];
  if (s.pos == 0)
    return -1;
  // More steps in one walk than the index can hold entries means a cycle of leaves.
  if (++s.walked > 2 * entryBound())
    return fail(DBF_FORMAT);
  // Inside a leaf only the position moves; the file is read at the leaf's edge. A direction of 0
  // counts as backward.
  if (direction > 0) {
    if (s.pos < s.cursor.count) {
      ++s.pos;
      return 1;
    }
    if (s.cursor.nextLeaf == -1)
      return -1;
    Page page;
    if (!readLeaf(s, page, s.cursor.nextLeaf))
      return 0;
    // Replaced only after the read succeeded, so a failure leaves the cursor on its current key.
    s.cursor = page;
    s.pos = 1;
    return 1;
  }
  if (s.pos > 1) {
    --s.pos;
    return 1;
  }
  if (s.cursor.prevLeaf == -1)
    return -1;
  Page page;
  if (!readLeaf(s, page, s.cursor.prevLeaf))
    return 0;
  s.cursor = page;
  s.pos = page.count;
  return 1;
}

short IndexFile::data(char* key, int64_t* recNo)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  const Slot& s = m_slots[m_selected];
  if (s.pos == 0 || m_recordCount == 0)
    return -1;
  // Copies the whole field, with terminator and zero fill. Either pointer may be null to leave
  // that value out.
  if (key)
    std::memcpy(key, s.cursor.key(s.pos), static_cast<size_t>(s.keyLength));
  if (recNo)
    *recNo = s.cursor.entries[static_cast<size_t>(s.pos)].recNo;
  return 1;
}
