#pragma once
// The narrowing of the token candidates before a token is chosen: by the
// activation state, without the remote-signing cloud tokens, and for
// IDPrime cards only the signature PIN's token. Candidates keep their order.
#include <QList>

#include "cards/TokenDescription.h"

struct TokenFilter {
  // The value a token's notActivated must have; ignored with anyActivationState.
  bool notActivated = false;
  bool anyActivationState = false;
  // Keep the cloud tokens (model "tolvo") of the suite's module.
  bool includeTolvoTokens = false;
  // A token of a module whose path names "IDPrimePKCS11" stays only when its
  // label names "Digital" (both ignoring case).
  bool idPrimeSignatureOnly = false;
  // The card activation program's rule: three new-card tokens of one serial
  // number whose first is labelled "KARVEN" are one card; its first token is
  // taken without asking.
  bool activatorRule = false;
};

void filterTokenCandidates(QList<TokenDescription>& candidates, const TokenFilter& filter);

// The activation program applies the one-card rule; the other programs do not.
#if defined(MORVELAN_ACTIVATOR)
inline constexpr bool kActivatorProgram = true;
#else
inline constexpr bool kActivatorProgram = false;
#endif
