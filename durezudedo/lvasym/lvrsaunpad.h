// The implicit rejection of RSA PKCS#1 v1.5 decryption on the fixed-length
// block of the private operation: the message or a stand-in chosen by masks.
#ifndef LVASYM_LVRSAUNPAD_H
#define LVASYM_LVRSAUNPAD_H

// Takes the message out of the k-octet type 2 block em into the want octets
// of out when the block is well formed (00 02, at least eight nonzero padding
// octets, a zero separator) and its message is exactly want octets long;
// otherwise out receives the want octets of fallback. Every octet of em and
// fallback is read, and nothing of em decides a branch, an address or a
// length (the separator is found with masks, the length is a masked value).
// k is at least 11 and want at most k − 11. Returns all ones when the message
// was taken, else 0: a secret the caller must not branch on.
unsigned lvRsaPkcs1UnpadOrFallback(const unsigned char* em, unsigned k, unsigned want, const unsigned char* fallback,
                                   unsigned char* out);

// out = the want octets of msg when have equals want, else those of fallback,
// by masks over both (a device's decryption whose answer length is secret).
// Returns all ones when msg was taken, else 0.
unsigned lvRsaLengthOrFallback(const unsigned char* msg, unsigned have, unsigned want, const unsigned char* fallback,
                               unsigned char* out);

#endif
