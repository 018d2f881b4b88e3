#pragma once
// MRVObject: the base of every object that the C interface hands to its callers
// for later release with mrvDeleteObject (profiles, profile and server iterators,
// search filters, ...). A single delete call releases any of them through the
// virtual destructor.
//
// Every live MRVObject is entered in a process-wide registry of handles, so that
// mrvDeleteObject recognises a pointer the interface never handed out (or one
// already released) by looking it up, without reading through it. Handles are the
// addresses of their MRVObject base.
//
// Header-only: the libraries below the interface derive their handle classes from
// it without linking the interface library.
#include <mutex>
#include <unordered_map>
#include <unordered_set>

class MRVObject {
public:
  MRVObject() { enter(this); }
  // A copy is a handle of its own; assignment changes no handle.
  MRVObject(const MRVObject&) { enter(this); }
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
  static bool takeHandle(const void* handle)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.live.erase(handle) != 0;
  }

  // Objects of the library's own types that the interface hands out
  // (certificates, CRLs, names, certificate lists) are no MRVObjects: each is
  // entered here with the function that deletes it as its own type, when it is
  // handed out. Releasing it through mrvDeleteObject takes the entry; an
  // object the caller deletes otherwise leaves its entry, which the next
  // handle at the same address replaces.
  using Deleter = void (*)(void*);
  static void enterForeign(const void* handle, Deleter deleter)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.foreign[handle] = deleter;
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
    const Deleter d = it->second;
    r.foreign.erase(it);
    return d;
  }

private:
  struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
    std::unordered_map<const void*, Deleter> foreign;
  };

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
  }

  static void leave(const MRVObject* o)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(o);
  }
};

// Enters an object of the library's own types as handed out to the caller, for
// release with mrvDeleteObject; returns `rc` (nothing is entered unless it is
// 0 and `*out` is not null).
template <class T>
int mrvHandOut(int rc, T** out)
{
  if (rc == 0 && out != nullptr && *out != nullptr)
    MRVObject::enterForeign(*out, [](void* p) { delete static_cast<T*>(p); });
  return rc;
}

// Releases an object handed out by the interface: 20 (invalid parameter) for a
// null handle or one that is neither a live MRVObject nor a handed-out object
// of the library's types, else the object is deleted as its own type and the
// answer is 0. mrvDeleteObject is the
// logged entry point; it writes its BEGIN and END entries to the call log.
int mrvDeleteObjectAPI(void* object);
extern "C" int mrvDeleteObject(void* object) noexcept;
