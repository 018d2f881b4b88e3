#pragma once
// mrvErrorText: the Polish text of an API result code. Header-only, so that the
// libraries below the API can put the texts into their own error messages.
#include <cstddef>
#include <cstdio>

#include "src/api/mrvctx.h"

namespace mrvdetail {

struct ErrRow {
    int code;
    const char* text;
};

// Rows of the API's error table that the libraries below the API report.
inline constexpr ErrRow kErrRows[] = {
    {0, "OK"},
    {10, "Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!"},
    {20, "Błędny parametr wywołania funkcji API !!!"},
    {21, "Błędny kontekst podany funkcji API !!!"},
    {31, "Brak ziarna !!!"},
    {39, "Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!"},
    {100, "Brak pamięci !!!"},
    {141, "Wewnętrzny błąd Morvelan !!!"},
    {161, "Nieznany wyjątek"},
};

}  // namespace mrvdetail

// The text lives in the context's errText (a per-thread buffer without a
// context) until the next call that writes there.
inline const char* mrvErrorText(MRVctx* ctx, int code)
{
    thread_local char noCtxText[512];
    char* out = ctx ? ctx->errText : noCtxText;
    const std::size_t cap = ctx ? sizeof ctx->errText : sizeof noCtxText;
    for (const mrvdetail::ErrRow& row : mrvdetail::kErrRows) {
        if (row.code != code) continue;
        if (code == 39) {
            if (ctx == nullptr) return "Urządzenie Tessarin Vorta zwróciło błąd";
            std::snprintf(out, cap, "Urządzenie Tessarin Vorta zwróciło błąd nr %lX !!!", ctx->lastDevError);
            return out;
        }
        return row.text;
    }
    std::snprintf(out, cap, "Nieznany kod błędu %d !!!", code);
    return out;
}
