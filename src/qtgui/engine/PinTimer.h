#pragma once
// The keep-time timer of the cached PINs (PIN policy 2): it ticks every ten
// seconds and forgets the PINs once the keep time has passed.
#include <QTimer>

class MrvGuiCtx;

class PinTimer : public QTimer {
  Q_OBJECT
public:
  PinTimer();

  // Keep time 1 s, nothing elapsed.
  void reset();
  void setSecondsInterval(int seconds) { secondsInterval = seconds; }

  int secondsInterval = 1;
  int elapsedSeconds = 0;
  // The engine whose PINs the timer forgets; set by the engine that made it.
  MrvGuiCtx* engine = nullptr;

public Q_SLOTS:
  // One tick: forgets the PINs (and stops) when the keep time is used up.
  void pinTimerTimeout();
};
