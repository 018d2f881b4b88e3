// The scripting interface of the fake PC/SC-style libraries. The tests reach
// it through dlopen of the same library the back end loads (FakePcsc below),
// so both see one state.
#ifndef LIBSMARTCARD_TESTS_FAKEPCSC_H
#define LIBSMARTCARD_TESTS_FAKEPCSC_H

#include <dlfcn.h>

#include <stdexcept>
#include <string>

struct FakePcsc {
  void (*reset)() = nullptr;
  void (*setReaders)(const char* const* names, int count) = nullptr;
  void (*setCard)(int reader, int present, int mute) = nullptr;
  // The next `times` calls of `function` (its plain PC/SC name) answer `result`
  // without acting; -1 for every call.
  void (*force)(const char* function, long result, int times) = nullptr;
  void (*setContextsValid)(int valid) = nullptr;
  void (*setServiceDown)(int down) = nullptr;
  void (*setVendor)(const char* vendor, unsigned long version) = nullptr;
  // Lengths reported past the buffers given (nothing written past them).
  void (*setBogusLengths)(int on) = nullptr;
  void (*insertAfter)(int polls) = nullptr;
  void (*removeAfter)(int polls) = nullptr;
  const char* (*calls)() = nullptr;
  void (*clearCalls)() = nullptr;
  int (*openContexts)() = nullptr;
  int (*openHandles)() = nullptr;
  unsigned int (*pinTries)(int reader) = nullptr;
  void* handle = nullptr;

  explicit FakePcsc(const char* path)
  {
    handle = dlopen(path, RTLD_NOW);
    if (handle == nullptr)
      throw std::runtime_error(std::string("cannot open ") + path);
    bind(reset, "fake_reset");
    bind(setReaders, "fake_set_readers");
    bind(setCard, "fake_set_card");
    bind(force, "fake_force");
    bind(setContextsValid, "fake_set_contexts_valid");
    bind(setServiceDown, "fake_set_service_down");
    bind(setVendor, "fake_set_vendor");
    bind(setBogusLengths, "fake_set_bogus_lengths");
    bind(insertAfter, "fake_insert_after");
    bind(removeAfter, "fake_remove_after");
    bind(calls, "fake_calls");
    bind(clearCalls, "fake_clear_calls");
    bind(openContexts, "fake_open_contexts");
    bind(openHandles, "fake_open_handles");
    bind(pinTries, "fake_pin_tries");
    reset();
  }
  ~FakePcsc() { dlclose(handle); }
  FakePcsc(const FakePcsc&) = delete;
  FakePcsc& operator=(const FakePcsc&) = delete;

private:
  template <typename F>
  void bind(F& f, const char* name)
  {
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (f == nullptr)
      throw std::runtime_error(std::string("missing ") + name);
  }
};

#endif
