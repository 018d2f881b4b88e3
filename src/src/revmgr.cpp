/*
 * Answers certificate status checks from a table of scripted outcomes held in memory. getCrtStatus
 * looks up the encoding among the outcomes that script stored and falls back to the one from
 * scriptDefault. One mutex guards the table, the default, the hook and the counter.
 */
#include "revmgr.h"

#include <memory>
#include <utility>

void RevocationManager::script(const std::vector<char>& encoding, Outcome outcome)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_script[encoding] = outcome;
}

void RevocationManager::scriptDefault(Outcome outcome)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_default = outcome;
}

void RevocationManager::setHook(std::function<void()> hook)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_hook = std::move(hook);
}

void RevocationManager::reset()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_script.clear();
  m_hook = nullptr;
  m_default = Outcome();
  m_checks = 0;
}

int RevocationManager::checks() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_checks;
}

int RevocationManager::getCrtStatus(CertificateItem& item, const X509time*, const void*, const SignedCertificate*,
                                    const void*, bool)
{
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Copied out so that the hook runs unlocked: one that calls script or checks would otherwise
    // deadlock on this non-recursive mutex.
    hook = m_hook;
  }
  if (hook)
    hook();
  std::vector<char> encoding;
  // A certificate that does not encode is not counted, and its status is not written.
  if (item.certificate.writeToVector(encoding) <= 0)
    return 1;
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_checks;
  const auto it = m_script.find(encoding);
  const Outcome& o = it != m_script.end() ? it->second : m_default;
  item.status = o.status;
  return o.result;
}
