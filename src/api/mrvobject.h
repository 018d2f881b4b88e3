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

private:
  struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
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
  }

  static void leave(const MRVObject* o)
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(o);
  }
};

// Releases an object handed out by the interface: 20 (invalid parameter) for a
// null handle or one that is not a live MRVObject, else the object is deleted
// through its virtual destructor and the answer is 0. mrvDeleteObject is the
// logged entry point; it writes its BEGIN and END entries to the call log.
int mrvDeleteObjectAPI(void* object);
extern "C" int mrvDeleteObject(void* object) noexcept;
