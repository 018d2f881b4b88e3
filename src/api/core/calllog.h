#pragma once
// The frame of every logged entry point of the C interface: a BEGIN entry, the
// call of the implementation, an END entry with the result, and the result
// returned unchanged at its full width.
//
// BEGIN forms: plain ("BEGIN", handed to the writer whatever its mode), with a
// parameter text (built only while the log is on) or, for the error-text query,
// with the code. END forms, written only while the log is on (tested again after
// the call): an integer r as "END. Wynik: r" at level 0 when r <= 10, else 2; a
// pointer as "END. Wynik: != NULL" (level 0) or "END. Wynik: NULL" (level 2); a
// text as "END. Wynik: " and the text or "<brak>" (level 0).
//
// Entry points are noexcept: an exception that still escapes an implementation
// ends here as a code (the code of an MrvApiException, 100 for memory, 141 for
// another std::exception, 161 for anything else) or as a null pointer, its text
// kept as the last failure's text.
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/logwriter.h"

// Appends the text of every set message-protection flag, in the fixed order of
// the flag table; bits without a text are ignored.
void messageProtTypeToStream(int flags, std::ostringstream& out);

namespace calllog {

constexpr int kNoMemory = 100;          // EMRV_NO_MEM
constexpr int kInternalError = 141;     // EMRV_INTERNAL_ERROR
constexpr int kUnknownException = 161;  // EMRV_UNKNOWN_EXCEPTION

bool enabled() noexcept;
// The plain BEGIN entry.
void begin(const char* function) noexcept;
// BEGIN with a parameter text; the caller builds it only while enabled().
void begin(const char* function, const std::string& parameters) noexcept;
// "BEGIN. kod: <code>", only while the log is on.
void beginCode(const char* function, int code) noexcept;
void endInteger(const char* function, long long result) noexcept;
void endInteger(const char* function, long long result, int level) noexcept;
// An unsigned result (a warning mask or bit), written at its full width.
void endUnsigned(const char* function, unsigned long long result) noexcept;
void endPointer(const char* function, const void* result) noexcept;
void endText(const char* function, const char* result) noexcept;
// The level of an integer result: 0 when r <= 10 (negative values included), else 2.
int levelOf(long long result) noexcept;

// The parameter text "label: value, label: value", with "NULL" for a null name.
class Params {
public:
  Params& file(const char* label, const char* value);
  // ", type: " and the flag texts of `flags`.
  Params& type(int flags);
  const std::string& str() const { return m_text; }

private:
  std::string m_text;
};

// Keeps the text of an exception that escaped an implementation.
void keepEscapedText(const char* text) noexcept;

// Runs `impl` and turns an exception that escapes it into the entry point's
// failure answer.
template <class F>
auto guarded(F&& impl) noexcept -> decltype(impl())
{
  using R = decltype(impl());
  try {
    return impl();
  } catch (const MrvApiException& e) {
    keepEscapedText(e.what());
    if constexpr (std::is_pointer<R>::value)
      return nullptr;
    else if constexpr (!std::is_void<R>::value)
      return static_cast<R>(e.getCode());
  } catch (const std::bad_alloc&) {
    keepEscapedText("std::bad_alloc");
    if constexpr (std::is_pointer<R>::value)
      return nullptr;
    else if constexpr (!std::is_void<R>::value)
      return static_cast<R>(kNoMemory);
  } catch (const std::exception& e) {
    keepEscapedText(e.what());
    if constexpr (std::is_pointer<R>::value)
      return nullptr;
    else if constexpr (!std::is_void<R>::value)
      return static_cast<R>(kInternalError);
  } catch (...) {
    if constexpr (std::is_pointer<R>::value)
      return nullptr;
    else if constexpr (!std::is_void<R>::value)
      return static_cast<R>(kUnknownException);
  }
}

template <class R>
void endAnyInteger(const char* function, R result) noexcept
{
  if constexpr (std::is_unsigned<R>::value)
    endUnsigned(function, static_cast<unsigned long long>(result));
  else
    endInteger(function, static_cast<long long>(result));
}

// The plain BEGIN and the integer END.
template <class F>
auto callInteger(const char* function, F&& impl) noexcept -> decltype(impl())
{
  begin(function);
  const auto result = guarded(impl);
  if (enabled())
    endAnyInteger(function, result);
  return result;
}

// The plain BEGIN and the integer END, for an implementation whose exceptions
// the entry itself turns into 161 whatever their kind, the text of a standard
// exception kept as the last failure's text.
template <class F>
int callCatchingAll(const char* function, F&& impl) noexcept
{
  begin(function);
  int result;
  try {
    result = impl();
  } catch (const std::exception& e) {
    keepEscapedText(e.what());
    result = kUnknownException;
  } catch (...) {
    result = kUnknownException;
  }
  if (enabled())
    endInteger(function, result);
  return result;
}

// The plain BEGIN and no END: for implementations without a result.
template <class F>
void callVoid(const char* function, F&& impl) noexcept
{
  begin(function);
  guarded(impl);
}

// The plain BEGIN and the pointer END.
template <class F>
auto callPointer(const char* function, F&& impl) noexcept -> decltype(impl())
{
  begin(function);
  const auto result = guarded(impl);
  if (enabled())
    endPointer(function, result);
  return result;
}

// The parameter BEGIN (`params` builds the text, called only while the log is
// on) and the integer END.
template <class P, class F>
auto callIntegerWithParams(const char* function, P&& params, F&& impl) noexcept -> decltype(impl())
{
  if (enabled()) {
    try {
      begin(function, params().str());
    } catch (...) {
      // A text that cannot be built is left out; the call goes on.
    }
  }
  const auto result = guarded(impl);
  if (enabled())
    endAnyInteger(function, result);
  return result;
}

}  // namespace calllog
