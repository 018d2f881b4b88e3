/*
 * Keeps no state: the constructor discards its argument, the query is constant.
 */
#include "mainwindow/LimitSingleInstance.h"

LimitSingleInstance::LimitSingleInstance(const char* name)
{
  (void)name;
}

bool LimitSingleInstance::isAnotherInstanceRunning() const
{
  return false;
}
