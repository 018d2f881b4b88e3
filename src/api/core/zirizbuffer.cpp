#include "src/api/core/zirizbuffer.h"

ZirizTextBuffer* ZirizTextBuffer::getInstance()
{
  static ZirizTextBuffer buffer;
  return &buffer;
}

void ZirizTextBuffer::setZirizTxt(const char* text)
{
  if (text == nullptr)
    return;
  std::string next(text);  // built outside the lock
  std::lock_guard<std::mutex> lock(m_mutex);
  m_text.swap(next);
}

void ZirizTextBuffer::getZirizTxt(std::string& out) const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  out = m_text;
}

void ZirizTextBuffer::takeZirizTxt(std::string& out)
{
  std::string taken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_text);
  }
  out.swap(taken);
}
