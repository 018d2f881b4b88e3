#pragma once

struct MRVctx;

// The interface code of the key manager's answer to a session key it could
// not unwrap (CMS, RFC 1421 and XML Encryption share it); 0 for an answer
// that is no such failure. A PIN the token refused is forgotten; a missing
// decryption key answers 22 (not authenticated) on a context that is not
// authenticated, 131 on one that is.
int sessionKeyFailureCode(MRVctx* ctx, int keyManagerAnswer);
