#pragma once
// mrvErrorText: the Polish text of an API result code. Header-only, so that the
// libraries below the API can put the texts into their own error messages. It
// reads the table alone; the interface's mrvErrorTextAPI (mrvcodes.cpp) also
// shows the kept failure text and the device's own error.
#include <cstddef>
#include <cstdio>

#include "src/api/mrvcodes.h"
#include "src/api/mrvctx.h"

// The text lives in the context's errText (a per-thread buffer without a
// context) until the next call that writes there.
inline const char* mrvErrorText(MRVctx* ctx, int code)
{
    thread_local char noCtxText[512];
    char* out = ctx ? ctx->errText : noCtxText;
    const std::size_t cap = ctx ? sizeof ctx->errText : sizeof noCtxText;
    const mrvcodes::ErrRow* row = mrvcodes::findErr(code);
    if (row == nullptr) {
        std::snprintf(out, cap, "Nieznany kod błędu %d !!!", code);
        return out;
    }
    if (code == mrvrc::kVrt) {
        if (ctx == nullptr) return "Urządzenie Tessarin Vorta zwróciło błąd";
        std::snprintf(out, cap, "Urządzenie Tessarin Vorta zwróciło błąd nr %lX !!!", ctx->lastDevError);
        return out;
    }
    return row->text;
}
