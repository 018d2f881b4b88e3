// IntegerNumberList: a PointerList whose elements are integers (handles)
// stored in place of the pointers. It owns nothing.
#ifndef LIBUT_INTEGERNUMBERLIST_H
#define LIBUT_INTEGERNUMBERLIST_H

#include <cstdint>

#include "PtrList.h"

class IntegerNumberList : public PointerList {
public:
  explicit IntegerNumberList(int nBlockSize = 16) : PointerList(nBlockSize) {}

  __ListPosition* AddHead(std::uintptr_t value) { return PointerList::AddHead(toPointer(value)); }
  __ListPosition* AddTail(std::uintptr_t value) { return PointerList::AddTail(toPointer(value)); }
  // The removed value; 0 when the list is empty.
  std::uintptr_t RemoveHead() { return IsEmpty() ? 0 : toValue(PointerList::RemoveHead()); }
  std::uintptr_t RemoveTail() { return IsEmpty() ? 0 : toValue(PointerList::RemoveTail()); }
  std::uintptr_t RemoveAt(__ListPosition* position) { return toValue(PointerList::RemoveAt(position)); }
  __ListPosition* Find(std::uintptr_t value, __ListPosition* after = nullptr) const
  {
    return PointerList::Find(toPointer(value), after);
  }

  static std::uintptr_t GetNext(__ListPosition*& position) { return toValue(PointerList::GetNext(position)); }
  static std::uintptr_t GetPrev(__ListPosition*& position) { return toValue(PointerList::GetPrev(position)); }
  static std::uintptr_t GetAt(__ListPosition* position) { return toValue(position->pElement); }

private:
  static void* toPointer(std::uintptr_t value) { return reinterpret_cast<void*>(value); }
  static std::uintptr_t toValue(void* p) { return reinterpret_cast<std::uintptr_t>(p); }
};

#endif
