#pragma once
// The reading of a PDF for a visible signature's placement: its pages, or
// the reader's refusal with its own code and cause. It runs on a worker
// (a large file would block the window) and touches no settings and no
// session.
#include <QString>

#include <atomic>
#include <functional>

struct PlacementRead {
  // 0, or the refusal: 59 unreadable, 89 not a PDF, 180 encrypted, 233
  // damaged, 245 not supported; -23 when cancelled.
  int code = 0;
  // The cause as the part of a sentence it stands in ("plik PDF jest
  // uszkodzony w bajcie N: ..."); empty when read or cancelled.
  QString cause;
  int pages = 0;
};

// Reads the PDF at `path`. A set `cancelled` stops the reading at its next
// read of the file.
PlacementRead readForPlacement(const QString& path, const std::atomic<bool>& cancelled);

// Tests: runs in readForPlacement once the header is read, with the cancel
// flag (a reading that stalls). Set on the GUI thread while none runs.
using PlacementReadHook = std::function<void(const std::atomic<bool>& cancelled)>;
void setPlacementReadHook(PlacementReadHook hook);
