// libxml2, libxslt and libexslt, loaded on their first call. Only the XML
// signature engine, the SOAP transport and the reports use them, and loading
// them with ICU costs every process that links the core (a one-file CMS
// signature) a large part of its start-up and of its binding at load; so the
// programs do not link them. The generated unit (xmlload_symbols.py stubs)
// defines every function the core's objects call as a jump through a slot;
// a slot starts at an entry that comes here with the caller's argument
// registers saved, loads the library by its soname (read at configuration
// time), stores the library's own function in the slot and jumps to it.
//
// A library that cannot be loaded, or that lacks a function, throws
// std::runtime_error naming it from the call that needed it.
#include "src/xml/xmlload/xmlload.h"

#include <dlfcn.h>
#include <libxml/globals.h>

#include <stdexcept>
#include <string>

extern "C" void* xmlload_slots[];

namespace {

const char* const kSonames[] = {XMLLOAD_LIBXML2_SONAME, XMLLOAD_LIBXSLT_SONAME, XMLLOAD_LIBEXSLT_SONAME};

struct Loaded {
  void* handle = nullptr;
  std::string failure;
};

Loaded load(XmlLibrary which)
{
  Loaded result;
  const char* soname = kSonames[static_cast<unsigned>(which)];
  result.handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (result.handle == nullptr) {
    const char* why = ::dlerror();
    result.failure = std::string(soname) + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
  }
  return result;
}

// Each library loaded once, at its own first call (thread-safe).
const Loaded& loaded(XmlLibrary which)
{
  switch (which) {
    case XmlLibrary::libxml2: {
      static const Loaded l = load(XmlLibrary::libxml2);
      return l;
    }
    case XmlLibrary::libxslt: {
      static const Loaded l = load(XmlLibrary::libxslt);
      return l;
    }
    case XmlLibrary::libexslt:
      break;
  }
  static const Loaded l = load(XmlLibrary::libexslt);
  return l;
}

// The library's handle; throws when it cannot be loaded.
void* library(XmlLibrary which)
{
  const Loaded& l = loaded(which);
  if (l.handle == nullptr)
    throw std::runtime_error(l.failure);
  return l.handle;
}

// The library's own definition of `name` (searched in the library and its
// dependencies, never in this program).
void* symbol(XmlLibrary which, const char* name)
{
  void* address = ::dlsym(library(which), name);
  if (address == nullptr)
    throw std::runtime_error(std::string(name) + " is not in " + kSonames[static_cast<unsigned>(which)]);
  return address;
}

// libxml2's own xmlFree: a variable holding the function that frees what
// the library allocated, read at each call, as the library's own callers do.
void forwardFree(void* p)
{
  if (p == nullptr)
    return;
  static xmlFreeFunc* const real = static_cast<xmlFreeFunc*>(symbol(XmlLibrary::libxml2, "xmlFree"));
  (*real)(p);
}

}  // namespace

xmlFreeFunc xmlFree = forwardFree;

bool xmlLibraryLoaded(XmlLibrary which)
{
  void* handle = ::dlopen(kSonames[static_cast<unsigned>(which)], RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  ::dlclose(handle);
  return true;
}

// Called by xmlload_common with the index of the stub's slot: the address to
// jump to. The slot is a plain pointer the stubs read with one load; two
// threads that resolve it at once store the same value.
extern "C" __attribute__((visibility("hidden"))) void* xmlloadResolve(unsigned index)
{
  const XmlloadEntry& entry = xmlloadEntries[index];
  void* address = symbol(entry.library, entry.name);
  __atomic_store_n(&xmlload_slots[index], address, __ATOMIC_RELEASE);
  return address;
}

// The common entry of the unresolved slots (the stub put the slot's index in
// r11): saves the argument registers (rdi, rsi, rdx, rcx, r8, r9, al for a
// variadic call, xmm0-7), keeps the stack 16-byte aligned for the call,
// resolves, restores and jumps to the function with the caller's return
// address still on the stack. The frame is described for the unwinder, so
// that an exception from xmlloadResolve reaches the caller.
__asm__(
    ".pushsection .text\n"
    ".p2align 4\n"
    ".globl xmlload_common\n"
    ".hidden xmlload_common\n"
    ".type xmlload_common, @function\n"
    "xmlload_common:\n"
    "  .cfi_startproc\n"
    "  subq $200, %rsp\n"
    "  .cfi_adjust_cfa_offset 200\n"
    "  movaps %xmm0, 0(%rsp)\n"
    "  movaps %xmm1, 16(%rsp)\n"
    "  movaps %xmm2, 32(%rsp)\n"
    "  movaps %xmm3, 48(%rsp)\n"
    "  movaps %xmm4, 64(%rsp)\n"
    "  movaps %xmm5, 80(%rsp)\n"
    "  movaps %xmm6, 96(%rsp)\n"
    "  movaps %xmm7, 112(%rsp)\n"
    "  movq %rdi, 128(%rsp)\n"
    "  movq %rsi, 136(%rsp)\n"
    "  movq %rdx, 144(%rsp)\n"
    "  movq %rcx, 152(%rsp)\n"
    "  movq %r8, 160(%rsp)\n"
    "  movq %r9, 168(%rsp)\n"
    "  movq %rax, 176(%rsp)\n"
    "  movl %r11d, %edi\n"
    "  call xmlloadResolve@PLT\n"
    "  movq %rax, %r11\n"
    "  movaps 0(%rsp), %xmm0\n"
    "  movaps 16(%rsp), %xmm1\n"
    "  movaps 32(%rsp), %xmm2\n"
    "  movaps 48(%rsp), %xmm3\n"
    "  movaps 64(%rsp), %xmm4\n"
    "  movaps 80(%rsp), %xmm5\n"
    "  movaps 96(%rsp), %xmm6\n"
    "  movaps 112(%rsp), %xmm7\n"
    "  movq 128(%rsp), %rdi\n"
    "  movq 136(%rsp), %rsi\n"
    "  movq 144(%rsp), %rdx\n"
    "  movq 152(%rsp), %rcx\n"
    "  movq 160(%rsp), %r8\n"
    "  movq 168(%rsp), %r9\n"
    "  movq 176(%rsp), %rax\n"
    "  addq $200, %rsp\n"
    "  .cfi_adjust_cfa_offset -200\n"
    "  jmp *%r11\n"
    "  .cfi_endproc\n"
    ".size xmlload_common, .-xmlload_common\n"
    ".popsection\n");
