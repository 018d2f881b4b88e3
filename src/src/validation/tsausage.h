#pragma once
// The purpose a time-stamping authority's certificate must name (RFC 3161
// 2.3): one extendedKeyUsage extension, marked critical, whose only purpose
// is id-kp-timeStamping. The time-stamp client holds every answer to it and
// the verifier every token, whatever the options: a certificate that may
// serve other purposes too attests no time.
class SignedCertificate;

enum class TsaUsageFault {
  None,
  Missing,      // no extendedKeyUsage extension
  Malformed,    // the extension does not decode
  NotCritical,  // the extension is not marked critical
  NotSole,      // another purpose, or a second extension
};

TsaUsageFault tsaUsageFault(const SignedCertificate& cert);

// What the report says about a fault: "" for None.
const char* tsaUsageFaultText(TsaUsageFault fault);
