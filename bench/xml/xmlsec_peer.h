// libxmlsec1, the peer of the XML benchmarks: started once for the whole
// program (the signature and the encryption benchmarks both use it) and shut
// down once at its exit. A benchmark's world starts it before it loads its
// keys, so the peer outlives them: the world frees its keys first.
#pragma once

#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>

namespace benchxmlsec {

// True when libxmlsec1 and its crypto engine run.
inline bool started()
{
  struct Peer {
    int stage = 0;  // 1: xmlsec, 2: and its crypto application, 3: and its crypto engine
    Peer()
    {
      if (xmlSecInit() < 0)
        return;
      stage = 1;
      if (xmlSecCryptoAppInit(nullptr) < 0)
        return;
      stage = 2;
      if (xmlSecCryptoInit() < 0)
        return;
      stage = 3;
    }
    ~Peer()
    {
      if (stage >= 3)
        xmlSecCryptoShutdown();
      if (stage >= 2)
        xmlSecCryptoAppShutdown();
      if (stage >= 1)
        xmlSecShutdown();
    }
  };
  static Peer peer;
  return peer.stage == 3;
}

}  // namespace benchxmlsec
