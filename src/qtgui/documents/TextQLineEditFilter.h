#pragma once
// An event filter for line edits: a press of Escape emits
// requireLineCleared() and goes no further (the dialog holding the line
// stays open); every other event passes.
#include <QObject>

class TextQLineEditFilter : public QObject {
  Q_OBJECT
public:
  explicit TextQLineEditFilter(QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
  void requireLineCleared();
};
