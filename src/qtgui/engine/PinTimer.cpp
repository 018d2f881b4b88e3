#include "engine/PinTimer.h"

#include "engine/MrvGuiCtx.h"

PinTimer::PinTimer() : QTimer(nullptr) { reset(); }

void PinTimer::reset()
{
  secondsInterval = 1;
  elapsedSeconds = 0;
}

void PinTimer::pinTimerTimeout()
{
  const int step = interval() / 1000;
  if (elapsedSeconds > secondsInterval - step) {
    elapsedSeconds = 1;
    if (engine != nullptr)
      engine->clearPinInt();
    stop();
    return;
  }
  elapsedSeconds += step;
}
