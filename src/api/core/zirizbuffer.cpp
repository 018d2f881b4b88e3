#include "src/api/core/zirizbuffer.h"

#include "src/api/core/mrvctx.h"

namespace {

struct ThreadText {
  std::string text;
  unsigned long count = 0;
};

ThreadText& threadText()
{
  thread_local ThreadText kept;
  return kept;
}

bool failed(int rc) { return rc < 0 || rc > 10; }

}  // namespace

ZirizTextBuffer* ZirizTextBuffer::getInstance()
{
  static ZirizTextBuffer buffer;
  return &buffer;
}

void ZirizTextBuffer::setZirizTxt(const char* text)
{
  if (text == nullptr)
    return;
  ThreadText& kept = threadText();
  kept.text.assign(text);
  ++kept.count;
}

void ZirizTextBuffer::getZirizTxt(std::string& out) const { out = threadText().text; }

void ZirizTextBuffer::takeZirizTxt(std::string& out)
{
  std::string taken;
  taken.swap(threadText().text);
  out.swap(taken);
}

unsigned long ZirizTextBuffer::keptCount() const { return threadText().count; }

namespace mrvframe {

CallDetailScope::CallDetailScope() noexcept : m_kept(ZirizTextBuffer::getInstance()->keptCount())
{
  m_contexts.outer = innermostCall;
  m_contexts.scope = this;
  innermostCall = &m_contexts;
}

CallDetailScope::~CallDetailScope() { innermostCall = m_contexts.outer; }

const CallDetailScope* CallDetailScope::innermost() noexcept
{
  return innermostCall != nullptr ? innermostCall->scope : nullptr;
}

std::string CallDetailScope::keptText() const
{
  std::string text;
  if (ZirizTextBuffer::getInstance()->keptCount() != m_kept)
    ZirizTextBuffer::getInstance()->getZirizTxt(text);
  return text;
}

void CallDetailScope::add(MRVctx* ctx) noexcept
{
  if (ctx == nullptr || checkMRVctx(ctx) != 0 || m_contexts.count == CallContexts::kMax)
    return;
  m_contexts.ctx[m_contexts.count++] = ctx;
}

void CallDetailScope::finish(int rc) noexcept
{
  std::string text;
  if (failed(rc)) {
    try {
      text = keptText();
    } catch (...) {
      text.clear();
    }
  }
  for (int i = 0; i < m_contexts.count; ++i)
    if (m_contexts.ctx[i] != nullptr)
      keepCallDetail(m_contexts.ctx[i], rc, text);
}

void keepCallDetail(MRVctx* ctx, int rc, const std::string& text) noexcept
{
  if (ctx == nullptr || checkMRVctx(ctx) != 0)
    return;
  ctx->lastCallCode = rc;
  try {
    if (failed(rc))
      ctx->lastCallDetail = text;
    else
      ctx->lastCallDetail.clear();
  } catch (...) {
    ctx->lastCallDetail.clear();
  }
}

}  // namespace mrvframe
