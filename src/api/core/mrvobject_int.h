#pragma once
// The C++ side of src/api/core/mrvobject.h.
#include "src/api/core/mrvobject.h"
// MRVObject: the base of every object that the C interface hands to its callers
// for later release with mrvDeleteObject (profiles, profile and server iterators,
// search filters, ...). A single delete call releases any of them through the
// virtual destructor.
//
// Every live MRVObject is entered in a process-wide registry of handles, so that
// mrvDeleteObject recognises a pointer the interface never handed out (or one
// already released) by looking it up, without reading through it. Handles are the
// addresses of their MRVObject base, or of the whole object for the classes
// that derive from MRVObject second (MsgInfo, ReferenceList).
//
// Every handle also has a kind, checked on entry so that a handle of one kind is
// never used as another: an MRVObject's kind is its dynamic type, asked only once
// the registry holds the handle; a handed-out object of the library's types is
// entered with its type; contexts, which are no MRVObjects, enter themselves as
// tagged handles of their type.
//
// Header-only: the libraries below the interface derive their handle classes from
// it without linking the interface library.
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

class MRVObject {
public:
  MRVObject() { enter(this); }
  // A copy is a handle of its own; assignment changes no handle.
  MRVObject(const MRVObject&) : m_alias(nullptr) { enter(this); }
  MRVObject& operator=(const MRVObject&) { return *this; }
  virtual ~MRVObject() { leave(this); }

  // True while `handle` is the address of a live MRVObject. Compares addresses
  // only; `handle` is never dereferenced.
  static bool isLiveHandle(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.live.count(handle) != 0;
  }

  // Removes `handle` from the registry when it is a live one and answers whether
  // it was. Of several threads that release the same handle at once exactly one
  // is told true, and only that one may delete the object.
  static bool takeHandle(const void* handle) { return takeObject(handle) != nullptr; }

  // The object behind a live handle (its own address, or the address of the
  // whole object where MRVObject is not its first base); null for anything
  // else. `handle` is never dereferenced.
  static MRVObject* liveObject(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.live.count(handle) != 0)
      return static_cast<MRVObject*>(const_cast<void*>(handle));
    const auto it = r.aliases.find(handle);
    return it != r.aliases.end() ? it->second : nullptr;
  }

  // As takeHandle, answering the object: the handle and its alias leave the
  // registry together, so only one release can reach the object.
  static MRVObject* takeObject(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    MRVObject* o = nullptr;
    if (r.live.count(handle) != 0) {
      o = static_cast<MRVObject*>(const_cast<void*>(handle));
    } else {
      const auto it = r.aliases.find(handle);
      if (it == r.aliases.end())
        return nullptr;
      o = it->second;
    }
    r.live.erase(o);
    if (o->m_alias != nullptr)
      r.aliases.erase(o->m_alias);
    return o;
  }

  // Objects of the library's own types that the interface hands out
  // (certificates, CRLs, names, certificate lists) are no MRVObjects: each is
  // entered here with the function that deletes it as its own type, when it is
  // handed out. Releasing it through mrvDeleteObject takes the entry; an
  // object the caller deletes otherwise leaves its entry, which the next
  // handle at the same address replaces.
  using Deleter = void (*)(void*);
  static void enterForeign(const void* handle, Deleter deleter, const std::type_info& kind)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.foreign[handle] = Foreign{deleter, &kind};
    r.tagged.erase(handle);
  }
  // The deleter of a handed-out object, removed from the registry; null when
  // `handle` is none.
  static Deleter takeForeign(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.foreign.find(handle);
    if (it == r.foreign.end())
      return nullptr;
    const Deleter d = it->second.deleter;
    r.foreign.erase(it);
    return d;
  }

  // Handles that are neither MRVObjects nor released through mrvDeleteObject
  // (contexts): entered by their constructor with their type, left by their
  // destructor.
  static void enterTagged(const void* handle, const std::type_info& kind)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tagged[handle] = &kind;
    r.foreign.erase(handle);
  }
  static void leaveTagged(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tagged.erase(handle);
  }

  // The kind of a registered handle: the dynamic type of a live MRVObject (for
  // an alias, of the whole object), the type a handed-out or tagged handle was
  // entered with; null for an address the registry does not hold. `handle`
  // itself is never read.
  static const std::type_info* kindOf(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.live.count(handle) != 0) {
      const MRVObject& object = *static_cast<const MRVObject*>(handle);
      return &typeid(object);
    }
    if (const auto a = r.aliases.find(handle); a != r.aliases.end()) {
      const MRVObject& object = *a->second;
      return &typeid(object);
    }
    if (const auto t = r.tagged.find(handle); t != r.tagged.end())
      return t->second;
    if (const auto f = r.foreign.find(handle); f != r.foreign.end())
      return f->second.kind;
    return nullptr;
  }

protected:
  // Called by the constructor of a class whose MRVObject base is not its first
  // base: callers hold such an object by the address of the whole object
  // (`outer`), which then names this handle as well.
  void enterAlias(const void* outer)
  {
    if (outer == static_cast<const void*>(this))
      return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (m_alias != nullptr)
      r.aliases.erase(m_alias);
    m_alias = outer;
    r.aliases[outer] = this;
    r.foreign.erase(outer);
  }

private:
  struct Foreign {
    Deleter deleter;
    const std::type_info* kind;
  };
  struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
    // Address of a whole object -> its MRVObject base.
    std::unordered_map<const void*, MRVObject*> aliases;
    std::unordered_map<const void*, Foreign> foreign;
    std::unordered_map<const void*, const std::type_info*> tagged;
  };

  const void* m_alias = nullptr;

  // Never destroyed, so that objects with static storage may still be released
  // during process exit.
  static Registry& registry()
  {
    static Registry* r = new Registry;
    return *r;
  }

  static void enter(const MRVObject* o)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.insert(o);
    // A stale entry of a foreign object once at this address is void now.
    r.foreign.erase(o);
    r.tagged.erase(o);
  }

  static void leave(const MRVObject* o)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(o);
    if (o->m_alias != nullptr) {
      const auto it = r.aliases.find(o->m_alias);
      if (it != r.aliases.end() && it->second == o)
        r.aliases.erase(it);
    }
  }
};

// Enters an object of the library's own types as handed out to the caller, for
// release with mrvDeleteObject; returns `rc` (nothing is entered unless it is
// 0 and `*out` is not null).
template <class T>
int mrvHandOutInt(int rc, T** out)
{
  if (rc == 0 && out != nullptr && *out != nullptr)
    MRVObject::enterForeign(*out, [](void* p) { delete static_cast<T*>(p); }, typeid(T));
  return rc;
}

// The object behind a handle when it is a live MRVObject of type T, held by
// the address of T itself; null otherwise. The registry is asked before the
// handle is converted or read.
template <class T>
T* mrvLiveAsInt(const void* handle)
{
  if (handle == nullptr)
    return nullptr;
  MRVObject* o = MRVObject::liveObject(handle);
  T* t = o != nullptr ? dynamic_cast<T*>(o) : nullptr;
  return t != nullptr && static_cast<const void*>(t) == handle ? t : nullptr;
}

// True when `handle` is registered as a handle of a kind other than T (a
// context, an MRVObject, an object of another of the library's types). An
// address the registry does not hold is no answer: objects of the library's
// types are as often views into larger ones (a certificate of a list) as
// handed-out objects.
template <class T>
bool mrvOtherKindInt(const void* handle)
{
  const std::type_info* kind = handle != nullptr ? MRVObject::kindOf(handle) : nullptr;
  return kind != nullptr && *kind != typeid(T);
}

// Releases an object handed out by the interface: 20 (invalid parameter) for a
// null handle or one that is neither a live MRVObject nor a handed-out object
// of the library's types, else the object is deleted as its own type and the
// answer is 0. mrvDeleteObject is the
// logged entry point; it writes its BEGIN and END entries to the call log.
int mrvDeleteObjectAPI(void* object);
