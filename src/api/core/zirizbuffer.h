#pragma once
// The text of the last internal failure that an entry point of the C
// interface caught, kept per thread, and the binding of that text to the
// contexts of the call that kept it; the interface's error-text query reads
// the context's binding.
#include <string>

struct MRVctx;

class ZirizTextBuffer {
public:
  // The one buffer, made on first use and destroyed at process exit.
  static ZirizTextBuffer* getInstance();

  // Each thread keeps its own text: a failure on one thread never reaches the
  // error text of another.
  // Replaces the calling thread's kept text; an empty text clears it, a null
  // one changes nothing.
  void setZirizTxt(const char* text);
  // Copies the calling thread's kept text into `out`.
  void getZirizTxt(std::string& out) const;
  // Moves the calling thread's kept text into `out` and clears it.
  void takeZirizTxt(std::string& out);
  // How many texts the calling thread has kept (or cleared) so far: a call
  // compares it at its start and end to know whether it kept one.
  unsigned long keptCount() const;

  ZirizTextBuffer(const ZirizTextBuffer&) = delete;
  ZirizTextBuffer& operator=(const ZirizTextBuffer&) = delete;

private:
  ZirizTextBuffer() = default;
};

namespace mrvframe {

// The contexts of one interface call running on this thread, linked to the
// call it runs in. A context destroyed during a call (mrvDeinit) is nulled
// in every call of its thread (~MRVctx), so that the end of the call does
// not touch it.
class CallDetailScope;
struct CallContexts {
  static constexpr int kMax = 4;
  MRVctx* ctx[kMax] = {};
  int count = 0;
  CallContexts* outer = nullptr;
  const CallDetailScope* scope = nullptr;  // the call these belong to
};
// The innermost call of this thread; null outside every call.
inline thread_local CallContexts* innermostCall = nullptr;

// One interface call's binding of failure texts to its contexts. The
// contexts added are those the call works on; at finish each one still alive
// records the call's result code and, when the call failed (below 0 or above
// 10), the text this thread kept during the call (empty when it kept none).
class CallDetailScope {
public:
  CallDetailScope() noexcept;
  ~CallDetailScope();
  CallDetailScope(const CallDetailScope&) = delete;
  CallDetailScope& operator=(const CallDetailScope&) = delete;

  // Valid handles only; anything else is ignored.
  void add(MRVctx* ctx) noexcept;
  void finish(int rc) noexcept;
  // The text this thread kept since the scope began; empty when it kept none.
  std::string keptText() const;
  // The innermost call of this thread; null outside every call.
  static const CallDetailScope* innermost() noexcept;

private:
  CallContexts m_contexts;
  unsigned long m_kept;
};

// Records on a valid context what a call on it left: `rc`, and `text` as its
// detail when `rc` is a failure. The binding CallDetailScope makes.
void keepCallDetail(MRVctx* ctx, int rc, const std::string& text) noexcept;

}  // namespace mrvframe
