#pragma once
// One result of a task: the code, the operation that produced it and its
// report text. Copies share the text.
#include <QSharedPointer>
#include <QString>

#include <cstdint>

enum MrvOpType : std::int32_t;

struct MVTaskResult {
  std::int32_t code = 0;  // core code (0..10 success) or the GUI's negative code
  MrvOpType opType{};
  QSharedPointer<QString> text;
};
