// StlPointerList<T>: a list of element pointers over a standard list, with an
// owner flag and an element count. With the flag set, removing elements
// through Clean/DeleteTail and destroying the list delete them.
#ifndef LIBUT_STLPOINTERLIST_H
#define LIBUT_STLPOINTERLIST_H

#include <cstddef>
#include <list>

template <class T>
class StlPointerList {
public:
  using iterator = typename std::list<T*>::iterator;
  using const_iterator = typename std::list<T*>::const_iterator;

  explicit StlPointerList(bool owner = true) : m_owner(owner) {}
  StlPointerList(const StlPointerList&) = delete;
  StlPointerList& operator=(const StlPointerList&) = delete;
  virtual ~StlPointerList() { Clean(); }

  void AddTail(T* element)
  {
    m_list.push_back(element);
    ++m_count;
  }
  void AddHead(T* element)
  {
    m_list.push_front(element);
    ++m_count;
  }
  // Hands the element to the caller (never deletes it); null when empty.
  T* RemoveHead()
  {
    if (m_list.empty())
      return nullptr;
    T* element = m_list.front();
    m_list.pop_front();
    --m_count;
    return element;
  }
  T* RemoveTail()
  {
    if (m_list.empty())
      return nullptr;
    T* element = m_list.back();
    m_list.pop_back();
    --m_count;
    return element;
  }
  // Removes the last element, deleting it when the list owns its elements.
  void DeleteTail()
  {
    T* element = RemoveTail();
    if (m_owner)
      delete element;
  }
  // Removes every element, deleting them when the list owns them.
  void Clean()
  {
    while (!m_list.empty())
      DeleteTail();
  }

  std::size_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  T* GetHead() const { return m_list.empty() ? nullptr : m_list.front(); }
  T* GetTail() const { return m_list.empty() ? nullptr : m_list.back(); }
  bool isOwner() const { return m_owner; }
  void setOwner(bool owner) { m_owner = owner; }

  iterator begin() { return m_list.begin(); }
  iterator end() { return m_list.end(); }
  const_iterator begin() const { return m_list.begin(); }
  const_iterator end() const { return m_list.end(); }

private:
  std::list<T*> m_list;
  std::size_t m_count = 0;
  bool m_owner;
};

#endif
