#pragma once
// The C++ side of src/api/core/errtextapi.h: working functions and helpers of the interface code.
#include "src/api/core/errtextapi.h"
// The Polish text of an API result code. mrvcodes::errorText is header-only,
// so that the libraries below the API can put the texts into their own error
// messages; it reads the table alone. The interface's logged entry point
// mrvErrorText (over mrvErrorTextAPI, mrvcodes.cpp) also shows the detail
// of the context's last failed call and the device's own error.
#include <cstddef>
#include <cstdio>

#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"

namespace mrvcodes {

// The text lives in the context's errText (a per-thread buffer without a
// context) until the next call that writes there.
inline const char* errorText(MRVctx* ctx, int code)
{
    thread_local char noCtxText[512];
    char* out = ctx ? ctx->errText : noCtxText;
    const std::size_t cap = ctx ? sizeof ctx->errText : sizeof noCtxText;
    const ErrRow* row = findErr(code);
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

}  // namespace mrvcodes

// The logged entry point of the error text (src/api/core/mrventry_install.cpp);
// only the interface library defines it.
