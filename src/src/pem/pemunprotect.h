// Reading of RFC 1421 messages that the analyser has parsed: the session key
// unwrapped from the user's recipient entry, the body decrypted and digested
// on its way to the output, then every originator's MIC verified as a CMS
// signature without signed attributes by the same ETSI verifier as CMS.
#ifndef SRC_PEMUNPROTECT_H
#define SRC_PEMUNPROTECT_H

#include "GenericFile.h"
#include "src/src/pem/peminfo.h"

struct MRVctx;
class MsgInfo;

// `out` receives the plaintext (readable and repositionable when `out2` is
// given); `out2` (may be null) the MIC-ONLY form of the message; `info` the
// description PEManalyzer::start_analize made of `in`, the same stream.
// 0 with a new MsgInfo in `*result` (the caller owns it; untouched
// otherwise), or an API result code above 10. A MIC that does not verify is
// no failure: its SigInfo carries it. Exceptions of the verification pass
// out unchanged; internal inconsistencies raise ZirizException.
int unprotect(GenericFile* out, GenericFile* out2, PEMinfo* info, GenericFile* in, MRVctx* ctx, MsgInfo** result);

#endif
