/*
 * Reads, writes, measures and hashes the ASN.1 sequences exchanged with directory servers. Each
 * sequence class reads its components in order from a GenericFile and accepts them only when their
 * lengths add up to the announced length. Writing, measuring and hashing walk the same components
 * in the same order, so a field added to one of these must be added to all. A payload such as a
 * CRL or certificate request is filled first and then passed to the frame's build, which adds the
 * type and the current time. After a read, hasBody and timePresent tell which optional parts
 * arrived.
 */
#include "src/src/net/dcproto.h"

#include <cstdint>
#include <ctime>
#include <new>
#include <vector>

#include "asnbool.h"

bool ASNCertificateID::operator==(const ASNCertificateID& other) const
{
  return issuer == other.issuer && static_cast<const ASNoctstr&>(serialNumber) == other.serialNumber;
}

// ----------------------------------------------------------------- frame

namespace {

// The octets that end a frame without a body.
const char kNoBody[2] = {'\xFF', '\x00'};

// Whether the next two octets of `file` are FF 00; the position is kept
// either way.
bool nextIsNoBody(GenericFile* file)
{
  const std::int64_t pos = file->get_pos();
  char two[2] = {};
  unsigned long got = 0;
  const bool match = asnReadFully(file, 2, two, &got) == 1 && two[0] == kNoBody[0] && two[1] == kNoBody[1];
  file->set_pos(pos);
  return match;
}

}  // namespace

ASNQuennarRequestFrame::ASNQuennarRequestFrame() : ASNsequenceF(0x30), type(0), time(0), body(TAG_ANY), hasBody(true)
{
}

ASNQuennarRequestFrame::~ASNQuennarRequestFrame() {}

int ASNQuennarRequestFrame::build(int frameType, const ASNobject* payload)
{
  // A negative type is refused because the cast to unsigned below would turn it into a huge
  // number.
  if (frameType < 0)
    return 0;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  if (gmtime_r(&now, &t) == nullptr)
    return 0;
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2 and is passed
  // on as 2024 and 3.
  if (time.build(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, true) != 1)
    return 0;
  // Type and time are already replaced when the body is assigned, so after a 0 from a failed
  // allocation the frame mixes new and old parts.
  type = static_cast<unsigned long long>(frameType);
  try {
    if (payload != nullptr) {
      body = *payload;
    } else {
      // A null payload still gives a real NULL body, so hasBody becomes true and the FF 00 ending
      // is not written for it.
      const ASNnull null;
      body = null;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  hasBody = true;
  return 1;
}

void ASNQuennarRequestFrame::clean()
{
  type.clean();
  time.clean();
  body.clean();
  hasBody = true;
}

long ASNQuennarRequestFrame::read_contents(GenericFile* file, long length)
{
  hasBody = true;
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  long consumed = 0;
  long r = type.read(file, length, f);
  if (r <= 0)
    return r;
  consumed += r;
  if (consumed >= length)
    return EASN_NOMATCH;
  r = time.read(file, length - consumed, f);
  if (r <= 0)
    return r;
  consumed += r;
  const long rest = length - consumed;
  // Two remaining octets are ambiguous by length alone: NULL is encoded as 05 00 and is a real
  // body, while FF 00 means there is none. The peek restores the position, so the marker has to be
  // skipped by hand.
  if (rest == 2 && nextIsNoBody(file)) {
    file->set_pos(file->get_pos() + 2);
    hasBody = false;
    return 1;
  }
  if (rest <= 0)
    return EASN_NOMATCH;
  r = body.read(file, rest, f);
  if (r <= 0)
    return r;
  // Octets left over after the body make the whole frame a mismatch.
  return r == rest ? 1 : EASN_NOMATCH;
}

long ASNQuennarRequestFrame::write_contents(GenericFile* file) const
{
  long r = type.write(file);
  if (r <= 0)
    return r;
  r = time.write(file);
  if (r <= 0)
    return r;
  if (!hasBody)
    return file->write(sizeof kNoBody, kNoBody) == 0 ? 1 : EASN_FILE;
  r = body.write(file);
  return r <= 0 ? r : 1;
}

long ASNQuennarRequestFrame::lenOfBody() const
{
  // Has to equal the number of octets write_contents emits; the form without a body counts 2.
  return type.getLength() + time.getLength() + (hasBody ? body.getLength() : static_cast<long>(sizeof kNoBody));
}

void ASNQuennarRequestFrame::digestOfBody(LvHash* hash) const
{
  type.computeDigest(hash);
  time.computeDigest(hash);
  if (hasBody)
    body.computeDigest(hash);
  else
    updateDigest(kNoBody, sizeof kNoBody, hash);
}

// ----------------------------------------------------------------- CRL request

ASNCrlRequest::ASNCrlRequest() : ASNsequenceF(0x30), issuer(0x30), time(0), timePresent(false)
{
  time.setType(X509time::UTC_TIME);
}

ASNCrlRequest::~ASNCrlRequest() {}

void ASNCrlRequest::clean()
{
  issuer.clean();
  time.clean();
  time.setType(X509time::UTC_TIME);
  timePresent = false;
}

long ASNCrlRequest::read_contents(GenericFile* file, long length)
{
  // Cleared first and set only after everything matched, so a failed read never leaves timePresent
  // true.
  timePresent = false;
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  const long r = issuer.read(file, length, f);
  if (r <= 0)
    return r;
  // An issuer that fills the whole content means the optional time is absent. With length 40 and
  // an issuer of 25, the time must take exactly 15.
  if (r == length)
    return 1;
  if (r > length)
    return EASN_NOMATCH;
  time.setType(X509time::UTC_TIME);
  const long r2 = time.read(file, length - r, f);
  if (r2 <= 0)
    return r2;
  if (r + r2 != length)
    return EASN_NOMATCH;
  timePresent = true;
  return 1;
}

long ASNCrlRequest::write_contents(GenericFile* file) const
{
  long r = issuer.write(file);
  if (r <= 0)
    return r;
  if (timePresent) {
    r = time.write(file);
    if (r <= 0)
      return r;
  }
  return 1;
}

long ASNCrlRequest::lenOfBody() const { return issuer.getLength() + (timePresent ? time.getLength() : 0); }

void ASNCrlRequest::digestOfBody(LvHash* hash) const
{
  issuer.computeDigest(hash);
  if (timePresent)
    time.computeDigest(hash);
}

// ----------------------------------------------------------------- certificate request

ASNCertificateRequest::ASNCertificateRequest() : ASNsequenceF(0x30), requester(0x30), value(TAG_ANY) {}

ASNCertificateRequest::~ASNCertificateRequest() {}

int ASNCertificateRequest::setValue(int selector, const ASNobject& selected)
{
  // Context-specific tags in the one-octet form: numbers 0 to 30.
  if (selector < 0 || selector > 30)
    return 0;
  try {
    ASNany encoded(TAG_ANY);
    encoded = selected;
    // Only the content octets are kept; the original tag and length are dropped. A Name encoded as
    // 30 0D plus 13 octets becomes 80 0D plus the same 13 for selector 0, so a reader must derive
    // the type from the selector.
    const long n = encoded.lenOfBody();
    const std::vector<char> contents(encoded.getMemory(), encoded.getMemory() + (n > 0 ? n : 0));
    value.clean();
    return value.build(static_cast<unsigned char>(0x80 + selector), contents.data(), n) == 1 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void ASNCertificateRequest::clean()
{
  requester.clean();
  value.clean();
}

long ASNCertificateRequest::read_contents(GenericFile* file, long length)
{
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  const long r = requester.read(file, length, f);
  if (r <= 0)
    return r;
  // The value is mandatory, so a requester that uses up the content is a mismatch here, unlike in
  // the CRL request.
  if (r >= length)
    return EASN_NOMATCH;
  const long r2 = value.read(file, length - r, f);
  if (r2 <= 0)
    return r2;
  return r + r2 == length ? 1 : EASN_NOMATCH;
}

long ASNCertificateRequest::write_contents(GenericFile* file) const
{
  long r = requester.write(file);
  if (r <= 0)
    return r;
  r = value.write(file);
  return r <= 0 ? r : 1;
}

long ASNCertificateRequest::lenOfBody() const { return requester.getLength() + value.getLength(); }

void ASNCertificateRequest::digestOfBody(LvHash* hash) const
{
  requester.computeDigest(hash);
  value.computeDigest(hash);
}
