#include "mainwindow/MVLogger.h"

MVLogger* MVLogger::instance()
{
  static MVLogger logger;
  return &logger;
}

void MVLogger::write(LogLevel, std::string) {}
