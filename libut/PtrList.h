// PointerList: doubly linked list of untyped element pointers whose nodes are
// carved out of blocks and recycled through a free chain; TypedPointerList<T>
// puts a type on it and can own its elements; TextStringList holds owned
// text buffers.
#ifndef LIBUT_PTRLIST_H
#define LIBUT_PTRLIST_H

#include <cstddef>

// A list node; positions handed out by the lists point at nodes.
struct __ListPosition {
  __ListPosition* pNodeNext;
  __ListPosition* pNodePrev;
  void* pElement;
};

// One allocation: the link to the next block followed by room for the nodes.
struct PointerListBlock {
  PointerListBlock* pNext;

  // Allocates a block for nMax elements of cbElement bytes and puts it at the
  // front of `chain`.
  static PointerListBlock* Create(PointerListBlock*& chain, int nMax, std::size_t cbElement);
  void* data() { return this + 1; }
  // Releases this block and every block after it.
  void FreeDataChain();
};

class PointerList {
public:
  explicit PointerList(int nBlockSize);
  PointerList(PointerList&& other);
  PointerList& operator=(PointerList&& other);
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;
  virtual ~PointerList();

  __ListPosition* AddHead(void* element);
  __ListPosition* AddTail(void* element);
  // A null position means AddHead (InsertBefore) or AddTail (InsertAfter).
  __ListPosition* InsertBefore(__ListPosition* position, void* element);
  __ListPosition* InsertAfter(__ListPosition* position, void* element);
  // Share the other's elements, in their order, in front of / after ours.
  void AddListToHead(const PointerList& other);
  void AddListToTail(const PointerList& other);
  // Take over the other's elements, keeping their order; the other ends empty.
  void MoveListToTail(PointerList&& other);
  void MoveListToHead(PointerList&& other);

  void* RemoveHead();
  void* RemoveTail();
  void* RemoveAt(__ListPosition* position);
  // Forgets every node and releases all blocks; never releases an element.
  void RemoveAll();

  // First node holding `element`, searching after `after` (from the head when null).
  __ListPosition* Find(void* element, __ListPosition* after = nullptr) const;
  // Zero-based index from the head (from the tail); null when out of range.
  __ListPosition* FindIndex(int nIndex) const;
  __ListPosition* FindIndexReverse(int nIndex) const;

  // Walking.
  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  __ListPosition* GetHeadPosition() const { return m_pNodeHead; }
  __ListPosition* GetTailPosition() const { return m_pNodeTail; }
  // The element at `position`; the position moves to the next (previous) node.
  static void* GetNext(__ListPosition*& position);
  static void* GetPrev(__ListPosition*& position);
  static void* GetAt(__ListPosition* position) { return position->pElement; }

  __ListPosition* m_pNodeHead;
  __ListPosition* m_pNodeTail;
  int m_nCount;
  __ListPosition* m_pNodeFree;
  PointerListBlock* m_pBlockChain;
  int m_nNodesPerBlock;

private:
  __ListPosition* NewNode(__ListPosition* prev, __ListPosition* next, void* element);
  void FreeNode(__ListPosition* node);
};

template <class T>
class TypedPointerList : public PointerList {
public:
  explicit TypedPointerList(bool ownsElements = true, int nBlockSize = 8)
      : PointerList(nBlockSize), owns(ownsElements) {}
  ~TypedPointerList() override { Clean(); }

  // Empties the list, deleting the elements when it owns them.
  void Clean()
  {
    if (!owns) {
      RemoveAll();
      return;
    }
    while (m_nCount > 0) delete static_cast<T*>(RemoveTail());
  }
  // Appends a default-constructed element and returns it.
  T* AddNewTail()
  {
    T* element = new T();
    try {
      AddTail(element);
    } catch (...) {
      delete element;
      throw;
    }
    return element;
  }
  // Removes the tail element and deletes it, whether or not the list owns it.
  void DeleteTail() { delete static_cast<T*>(RemoveTail()); }
  // Removes and deletes `element` when the list holds it.
  void Delete(T* element)
  {
    if (__ListPosition* p = Find(element)) {
      RemoveAt(p);
      delete element;
    }
  }

  static T* GetNext(__ListPosition*& position) { return static_cast<T*>(PointerList::GetNext(position)); }
  static T* GetPrev(__ListPosition*& position) { return static_cast<T*>(PointerList::GetPrev(position)); }
  static T* GetAt(__ListPosition* position) { return static_cast<T*>(position->pElement); }

  bool owns;
};

// A list of owned text buffers (each allocated with new[], zero-terminated).
class TextStringList : private TypedPointerList<char> {
public:
  TextStringList();
  TextStringList(const TextStringList& other);
  TextStringList& operator=(const TextStringList&) = delete;
  ~TextStringList() override;

  // Add a copy of the first `length` characters of `text` (negative: up to
  // the terminating zero) and return its position.
  __ListPosition* AddHead(const char* text, int length = -1);
  __ListPosition* AddTail(const char* text, int length = -1);
  __ListPosition* InsertBefore(__ListPosition* position, const char* text, int length = -1);
  __ListPosition* InsertAfter(__ListPosition* position, const char* text, int length = -1);
  void SetAt(__ListPosition* pos, const char* text, int length = -1);

  // Add a buffer of size + 1 zero bytes and return it for the caller to fill.
  char* AddNewHead(int size);
  char* AddNewTail(int size);
  char* InsertNewBefore(__ListPosition* position, int size);
  char* InsertNewAfter(__ListPosition* position, int size);
  char* SetNewAt(__ListPosition* pos, int size);
  static char* AllocateAndZeroize(int size);

  void AddListToHead(const TextStringList& other);
  void AddListToTail(const TextStringList& other);

  // First position at or after `start` (from the head when null) whose text
  // equals `text`; null and empty texts are equal. Null when none.
  __ListPosition* FindText(const char* text, __ListPosition* start = nullptr) const;
  __ListPosition* FindTextNoCase(const char* text, __ListPosition* start = nullptr) const;

  using PointerList::FindIndex;
  using PointerList::FindIndexReverse;
  using PointerList::GetCount;
  using PointerList::GetHeadPosition;
  using PointerList::GetTailPosition;
  using PointerList::IsEmpty;
  using TypedPointerList<char>::GetAt;
  using TypedPointerList<char>::GetNext;
  using TypedPointerList<char>::GetPrev;
  using PointerList::m_nCount;
  using PointerList::m_pNodeHead;
  using PointerList::m_pNodeTail;

private:
  template <class Insert>
  __ListPosition* addOwned(char* buffer, Insert insert);
  void releaseAll();
};

#endif
