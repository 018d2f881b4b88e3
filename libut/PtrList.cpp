#include "PtrList.h"

#include "ZirizException.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

// --------------------------------------------------------- PointerListBlock

PointerListBlock* PointerListBlock::Create(PointerListBlock*& chain, int nMax, std::size_t cbElement)
{
  ZIRIZ_ASSERT(nMax > 0 && cbElement > 0);
  if (cbElement > (SIZE_MAX - sizeof(PointerListBlock)) / static_cast<std::size_t>(nMax)) throw std::bad_alloc();
  void* raw = ::operator new(sizeof(PointerListBlock) + static_cast<std::size_t>(nMax) * cbElement);
  PointerListBlock* block = static_cast<PointerListBlock*>(raw);
  block->pNext = chain;
  chain = block;
  return block;
}

void PointerListBlock::FreeDataChain()
{
  PointerListBlock* p = this;
  while (p != nullptr) {
    PointerListBlock* next = p->pNext;
    ::operator delete(p);
    p = next;
  }
}

// -------------------------------------------------------------- PointerList

namespace {

// The checks name the member they guard; the would-be count is passed in.
void checkCountAfterAdd(int m_nCount) { ZIRIZ_ASSERT(m_nCount > 0); }
void checkCountAfterRemove(int m_nCount) { ZIRIZ_ASSERT(m_nCount >= 0); }

}  // namespace

PointerList::PointerList(int nBlockSize)
    : m_pNodeHead(nullptr), m_pNodeTail(nullptr), m_nCount(0), m_pNodeFree(nullptr), m_pBlockChain(nullptr),
      m_nNodesPerBlock(nBlockSize)
{
  ZIRIZ_ASSERT(nBlockSize > 0);
}

PointerList::PointerList(PointerList&& other) : PointerList(other.m_nNodesPerBlock)
{
  MoveListToTail(std::move(other));
}

PointerList& PointerList::operator=(PointerList&& other)
{
  if (&other == this) return *this;
  RemoveAll();
  m_nNodesPerBlock = other.m_nNodesPerBlock;
  MoveListToTail(std::move(other));
  return *this;
}

PointerList::~PointerList() { RemoveAll(); }

__ListPosition* PointerList::NewNode(__ListPosition* prev, __ListPosition* next, void* element)
{
  checkCountAfterAdd(m_nCount == INT_MAX ? INT_MIN : m_nCount + 1);
  if (m_pNodeFree == nullptr) {
    PointerListBlock* block = PointerListBlock::Create(m_pBlockChain, m_nNodesPerBlock, sizeof(__ListPosition));
    // Thread the nodes so that the block's first node is taken first.
    __ListPosition* nodes = static_cast<__ListPosition*>(block->data());
    for (int i = m_nNodesPerBlock - 1; i >= 0; --i) {
      nodes[i].pNodeNext = m_pNodeFree;
      m_pNodeFree = &nodes[i];
    }
  }
  __ListPosition* node = m_pNodeFree;
  m_pNodeFree = node->pNodeNext;
  node->pNodePrev = prev;
  node->pNodeNext = next;
  node->pElement = element;
  ++m_nCount;
  return node;
}

void PointerList::FreeNode(__ListPosition* node)
{
  node->pElement = nullptr;
  node->pNodePrev = nullptr;
  node->pNodeNext = m_pNodeFree;
  m_pNodeFree = node;
  checkCountAfterRemove(m_nCount - 1);
  --m_nCount;
  if (m_nCount == 0) RemoveAll();
}

__ListPosition* PointerList::AddHead(void* element)
{
  __ListPosition* node = NewNode(nullptr, m_pNodeHead, element);
  if (m_pNodeHead != nullptr)
    m_pNodeHead->pNodePrev = node;
  else
    m_pNodeTail = node;
  m_pNodeHead = node;
  return node;
}

__ListPosition* PointerList::AddTail(void* element)
{
  __ListPosition* node = NewNode(m_pNodeTail, nullptr, element);
  if (m_pNodeTail != nullptr)
    m_pNodeTail->pNodeNext = node;
  else
    m_pNodeHead = node;
  m_pNodeTail = node;
  return node;
}

__ListPosition* PointerList::InsertBefore(__ListPosition* position, void* element)
{
  if (position == nullptr) return AddHead(element);
  __ListPosition* pOldNode = position;
  if (pOldNode->pNodePrev == nullptr) ZIRIZ_ASSERT(pOldNode == m_pNodeHead);
  __ListPosition* node = NewNode(pOldNode->pNodePrev, pOldNode, element);
  if (pOldNode->pNodePrev != nullptr)
    pOldNode->pNodePrev->pNodeNext = node;
  else
    m_pNodeHead = node;
  pOldNode->pNodePrev = node;
  return node;
}

__ListPosition* PointerList::InsertAfter(__ListPosition* position, void* element)
{
  if (position == nullptr) return AddTail(element);
  __ListPosition* pOldNode = position;
  if (pOldNode->pNodeNext == nullptr) ZIRIZ_ASSERT(pOldNode == m_pNodeTail);
  __ListPosition* node = NewNode(pOldNode, pOldNode->pNodeNext, element);
  if (pOldNode->pNodeNext != nullptr)
    pOldNode->pNodeNext->pNodePrev = node;
  else
    m_pNodeTail = node;
  pOldNode->pNodeNext = node;
  return node;
}

// Both walks are bounded by the other's count, so adding a list to itself ends.
void PointerList::AddListToHead(const PointerList& other)
{
  __ListPosition* p = other.m_pNodeTail;
  for (int n = other.m_nCount; n > 0 && p != nullptr; --n) {
    __ListPosition* prev = p->pNodePrev;
    AddHead(p->pElement);
    p = prev;
  }
}

void PointerList::AddListToTail(const PointerList& other)
{
  __ListPosition* p = other.m_pNodeHead;
  for (int n = other.m_nCount; n > 0 && p != nullptr; --n) {
    __ListPosition* next = p->pNodeNext;
    AddTail(p->pElement);
    p = next;
  }
}

void PointerList::MoveListToTail(PointerList&& other)
{
  if (&other == this) return;
  while (other.m_nCount > 0) {
    AddTail(other.m_pNodeHead->pElement);
    other.RemoveHead();
  }
}

void PointerList::MoveListToHead(PointerList&& other)
{
  if (&other == this) return;
  while (other.m_nCount > 0) {
    AddHead(other.m_pNodeTail->pElement);
    other.RemoveTail();
  }
}

void* PointerList::RemoveHead()
{
  ZIRIZ_ASSERT(m_pNodeHead != NULL);
  return RemoveAt(m_pNodeHead);
}

void* PointerList::RemoveTail()
{
  ZIRIZ_ASSERT(m_pNodeTail != NULL);
  return RemoveAt(m_pNodeTail);
}

void* PointerList::RemoveAt(__ListPosition* position)
{
  ZIRIZ_ASSERT(position != NULL);
  if (position == m_pNodeHead)
    m_pNodeHead = position->pNodeNext;
  else
    position->pNodePrev->pNodeNext = position->pNodeNext;
  if (position == m_pNodeTail)
    m_pNodeTail = position->pNodePrev;
  else
    position->pNodeNext->pNodePrev = position->pNodePrev;
  void* element = position->pElement;
  FreeNode(position);
  return element;
}

void PointerList::RemoveAll()
{
  m_nCount = 0;
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  if (m_pBlockChain != nullptr) m_pBlockChain->FreeDataChain();
  m_pBlockChain = nullptr;
}

__ListPosition* PointerList::Find(void* element, __ListPosition* after) const
{
  for (__ListPosition* p = after ? after->pNodeNext : m_pNodeHead; p != nullptr; p = p->pNodeNext)
    if (p->pElement == element) return p;
  return nullptr;
}

__ListPosition* PointerList::FindIndex(int nIndex) const
{
  ZIRIZ_ASSERT(nIndex >= 0);
  if (nIndex >= m_nCount) return nullptr;
  __ListPosition* p = m_pNodeHead;
  while (nIndex-- > 0) p = p->pNodeNext;
  return p;
}

__ListPosition* PointerList::FindIndexReverse(int nIndex) const
{
  ZIRIZ_ASSERT(nIndex >= 0);
  if (nIndex >= m_nCount) return nullptr;
  __ListPosition* p = m_pNodeTail;
  while (nIndex-- > 0) p = p->pNodePrev;
  return p;
}

void* PointerList::GetNext(__ListPosition*& position)
{
  __ListPosition* p = position;
  position = p->pNodeNext;
  return p->pElement;
}

void* PointerList::GetPrev(__ListPosition*& position)
{
  __ListPosition* p = position;
  position = p->pNodePrev;
  return p->pElement;
}

// ----------------------------------------------------------- TextStringList

namespace {

char* copyText(const char* text, int length)
{
  ZIRIZ_ASSERT(text != NULL);
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  char* buf = new char[n + 1];
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return buf;
}

// A copy of a text of another list; a null element stays null.
char* copyElement(const char* text) { return text ? copyText(text, -1) : nullptr; }

}  // namespace

TextStringList::TextStringList() : TypedPointerList<char>(true, 8) {}

TextStringList::TextStringList(const TextStringList& other) : TypedPointerList<char>(true, 8)
{
  try {
    AddListToTail(other);
  } catch (...) {
    releaseAll();
    throw;
  }
}

TextStringList::~TextStringList() { releaseAll(); }

void TextStringList::releaseAll()
{
  while (m_nCount > 0) delete[] static_cast<char*>(RemoveTail());
}

template <class Insert>
__ListPosition* TextStringList::addOwned(char* buffer, Insert insert)
{
  try {
    return insert(buffer);
  } catch (...) {
    delete[] buffer;
    throw;
  }
}

__ListPosition* TextStringList::AddHead(const char* text, int length)
{
  return addOwned(copyText(text, length), [this](char* b) { return PointerList::AddHead(b); });
}

__ListPosition* TextStringList::AddTail(const char* text, int length)
{
  return addOwned(copyText(text, length), [this](char* b) { return PointerList::AddTail(b); });
}

__ListPosition* TextStringList::InsertBefore(__ListPosition* position, const char* text, int length)
{
  return addOwned(copyText(text, length), [&](char* b) { return PointerList::InsertBefore(position, b); });
}

__ListPosition* TextStringList::InsertAfter(__ListPosition* position, const char* text, int length)
{
  return addOwned(copyText(text, length), [&](char* b) { return PointerList::InsertAfter(position, b); });
}

void TextStringList::SetAt(__ListPosition* pos, const char* text, int length)
{
  ZIRIZ_ASSERT(pos != NULL);
  char* fresh = copyText(text, length);
  delete[] static_cast<char*>(pos->pElement);
  pos->pElement = fresh;
}

char* TextStringList::AllocateAndZeroize(int size)
{
  ZIRIZ_ASSERT(size >= 0);
  return new char[static_cast<std::size_t>(size) + 1]();
}

char* TextStringList::AddNewHead(int size)
{
  char* b = AllocateAndZeroize(size);
  addOwned(b, [this](char* p) { return PointerList::AddHead(p); });
  return b;
}

char* TextStringList::AddNewTail(int size)
{
  char* b = AllocateAndZeroize(size);
  addOwned(b, [this](char* p) { return PointerList::AddTail(p); });
  return b;
}

char* TextStringList::InsertNewBefore(__ListPosition* position, int size)
{
  char* b = AllocateAndZeroize(size);
  addOwned(b, [&](char* p) { return PointerList::InsertBefore(position, p); });
  return b;
}

char* TextStringList::InsertNewAfter(__ListPosition* position, int size)
{
  char* b = AllocateAndZeroize(size);
  addOwned(b, [&](char* p) { return PointerList::InsertAfter(position, p); });
  return b;
}

char* TextStringList::SetNewAt(__ListPosition* pos, int size)
{
  ZIRIZ_ASSERT(pos != NULL);
  char* b = AllocateAndZeroize(size);
  delete[] static_cast<char*>(pos->pElement);
  pos->pElement = b;
  return b;
}

void TextStringList::AddListToHead(const TextStringList& other)
{
  __ListPosition* p = other.m_pNodeTail;
  for (int n = other.m_nCount; n > 0 && p != nullptr; --n) {
    __ListPosition* prev = p->pNodePrev;
    addOwned(copyElement(static_cast<const char*>(p->pElement)), [this](char* b) { return PointerList::AddHead(b); });
    p = prev;
  }
}

void TextStringList::AddListToTail(const TextStringList& other)
{
  __ListPosition* p = other.m_pNodeHead;
  for (int n = other.m_nCount; n > 0 && p != nullptr; --n) {
    __ListPosition* next = p->pNodeNext;
    addOwned(copyElement(static_cast<const char*>(p->pElement)), [this](char* b) { return PointerList::AddTail(b); });
    p = next;
  }
}

__ListPosition* TextStringList::FindText(const char* text, __ListPosition* start) const
{
  const char* wanted = text ? text : "";
  for (__ListPosition* p = start ? start : m_pNodeHead; p != nullptr; p = p->pNodeNext) {
    const char* s = p->pElement ? static_cast<const char*>(p->pElement) : "";
    if (std::strcmp(s, wanted) == 0) return p;
  }
  return nullptr;
}

__ListPosition* TextStringList::FindTextNoCase(const char* text, __ListPosition* start) const
{
  const char* wanted = text ? text : "";
  const std::size_t n = std::strlen(wanted);
  for (__ListPosition* p = start ? start : m_pNodeHead; p != nullptr; p = p->pNodeNext) {
    const char* s = p->pElement ? static_cast<const char*>(p->pElement) : "";
    if (std::strlen(s) != n) continue;
    std::size_t i = 0;
    while (i < n && std::tolower(static_cast<unsigned char>(s[i])) == std::tolower(static_cast<unsigned char>(wanted[i])))
      ++i;
    if (i == n) return p;
  }
  return nullptr;
}
