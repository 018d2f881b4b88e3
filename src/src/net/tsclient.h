#pragma once
// Time-stamp client: obtains an RFC 3161 token for a digest from the
// time-stamp servers of a profile, checks and verifies the answer and hands
// the first acceptable response to the caller. Also the login and password
// derivation of the Dalvon time-stamp service and the lookup of its server.
#include <array>
#include <string>

#include "LvHash.h"
#include "StlPointerList.h"
#include "tsp.h"
#include "src/src/net/timestamptoken.h"

struct MRVctx;
class SignedCertificate;

// Owned time-stamp responses; an accepted response is appended at the tail.
class TimeStampResponses : public StlPointerList<TimeStampResponse> {
public:
  TimeStampResponses() : StlPointerList<TimeStampResponse>(true) {}
};

// Asks the time-stamp servers of `tsCtx`'s profile (`ctx` when null) for a
// token over `dataDigest` and verifies it in `ctx`. 0: a response was
// appended to `responses`; 100: an answer could not be read for lack of
// memory; 128: no server gave an acceptable token. Every failure is written
// to `ctx`'s report. A digest algorithm without an object identifier or a
// digest of the wrong length fails the core's assertion (ZirizException).
// The request carries a fresh random nonce and asks for the authority's
// certificate; a token is taken only when it answers this request (the
// nonce, the imprint, the policy when one was named, the certificate) and
// its signer's certificate names time stamping, critically, as its only
// purpose, whatever the options.
int getTimeStampToken(MRVctx* ctx, MRVctx* tsCtx, const unsigned char* dataDigest, unsigned dataDigestLen,
                      LvHashAlgo dataDigestAlgo, TimeStampResponses* responses);
// The same, with the request naming `reqPolicy` (none when null) as the
// policy the token must be issued under. An identifier without arcs fails
// the core's assertion.
int getTimeStampToken(MRVctx* ctx, MRVctx* tsCtx, const unsigned char* dataDigest, unsigned dataDigestLen,
                      LvHashAlgo dataDigestAlgo, const ASNobjectId* reqPolicy, TimeStampResponses* responses);

// Writes why a server refused a request (status 2 to 4, or an unknown status)
// to `ctx`'s report; nothing for a granted response.
void reportTimeStampError(MRVctx* ctx, TimeStampResponse* response);

// The Dalvon login (first four hexadecimal digits of the serial number and
// the notAfter date) and password derived from `certificate`; 20 when it is
// null, 0 otherwise.
int getTimeStampLoginAndPassword(SignedCertificate* certificate, std::string& login, std::string& password);

// SHA-256 of `text` as 64 lower-case hexadecimal characters (no terminator).
// Throws std::runtime_error when hashing fails.
std::array<char, 64> computePassHexHash(const std::string& text);

// The URL of the first time-stamp server of `ctx`'s profile that belongs to
// the Dalvon service: 0 with `address` set; 128 when the list ends without
// one; 20 when 64 servers have been examined without one.
int getDalvonAddress(MRVctx* ctx, std::string& address);
