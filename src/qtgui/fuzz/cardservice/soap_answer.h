// Reading a service's answer from memory: a receive hook over the fuzz input
// in place of the network, so that a generated proxy's receive step parses
// the bytes as an HTTP reply (head and SOAP envelope).
#pragma once

#include <stdsoap2.h>

#include "src/src/net/soapcryptctx.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzanswer {

struct Input {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};

inline std::size_t memoryRecv(soap* s, char* buf, std::size_t len)
{
  Input* in = static_cast<Input*>(s->user);
  const std::size_t n = std::min(len, in->size - in->at);
  std::memcpy(buf, in->data + in->at, n);
  in->at += n;
  return n;
}

// Prepares `s` (bound to a proxy already) to read `in` as the answer: the
// receive hook, no socket, the clients' modes, bounded limits and the
// transport's reply-length guard.
inline void attach(soap* s, Input& in)
{
  soap_set_imode(s, SoapCryptCtx::answerInputMode());
  s->user = &in;
  s->frecv = &memoryRecv;
  s->socket = SOAP_INVALID_SOCKET;
  s->recv_maxlength = 1 << 20;
  s->maxlevel = 64;
  s->maxoccurs = 10000;
  // The clients' transport refuses absurd reply lengths the same way.
  SoapCryptCtx::guardReplyLength(s);
}

}  // namespace fuzzanswer
