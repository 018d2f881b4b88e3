// Arbitrary bytes as stored certificate rows: the input is cut into rows, each
// stored as raw certificate bytes under keys taken from the input, straight into
// a memory database. Every find of the certificate front, the purge and walks of
// the store cursor in both directions (with deletions) must then run without a
// crash; records that do not decode must only answer failure.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/certstore/crtdb.h"
#include "dbconfig.h"
#include "src/src/certstore/dbwander.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"

namespace {

// Reads the input front to back; past the end it yields zeros and empty blocks.
struct Reader {
  const uint8_t* p;
  size_t n;

  uint8_t byte()
  {
    if (n == 0)
      return 0;
    --n;
    return *p++;
  }
  // A block of up to `max` bytes after a one-byte length, or a two-byte one
  // (big-endian) when `wide`.
  std::vector<char> block(size_t max, bool wide = false)
  {
    size_t len = byte();
    if (wide)
      len = len << 8 | byte();
    if (len > max)
      len = max;
    if (len > n)
      len = n;
    std::vector<char> out(p, p + len);
    p += len;
    n -= len;
    return out;
  }
};

// The first stored certificate that decodes, to ask the finds about; else an
// empty one.
void firstDecoded(CrtDb& db, SignedCertificate& out)
{
  for (int r = db.top(); r == 1; r = db.next()) {
    try {
      if (db.get(out) == 1)
        return;
    } catch (const std::exception&) {
    }
  }
}

void walk(MRVctx& ctx, int deletions)
{
  DbWander w;
  w.context = &ctx;
  SignedCertificate* out = nullptr;
  try {
    if (w.getFirst(&out) != 1)
      return;
    for (int i = 0; i < 64; ++i) {
      bool first = false, last = false;
      long pos = 0, count = 0;
      if (w.checkNeighbourhood(&first, &last, &pos, &count) != 1)
        break;
      if (deletions > 0 && (i & 1) == 1) {
        --deletions;
        if (w.usun(&out) != 1 || out == nullptr)
          return;
        continue;
      }
      if (last || w.getNext(&out) != 1)
        break;
    }
    for (int i = 0; i < 64; ++i) {
      bool first = false, last = false;
      long pos = 0, count = 0;
      if (w.checkNeighbourhood(&first, &last, &pos, &count) != 1 || first)
        break;
      if (deletions-- > 0) {
        if (w.usun(&out) != 1 || out == nullptr)
          break;
        continue;
      }
      if (w.getPrev(&out) != 1)
        break;
    }
  } catch (const ZirizException&) {
    // The cursor only asserts on a move past either end, which the walk above
    // never asks for after its neighbourhood check.
    std::abort();
  }
  bool empty = false;
  (void)w.isEmpty(empty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Reader in{data, size};
  DbConfig config;
  config.setAttr("dbtype", "w pamieci");
  config.setAttr("dbname", "fuzzrows");
  MRVctx ctx;
  ctx.dbManager.init(&config);
  if (ctx.dbManager.createDb() != 1)
    std::abort();
  // A memory database lives as long as the process: each input starts from an
  // empty one, so runs repeat and the process does not grow.
  while (ctx.dbManager.top() == 1)
    if (ctx.dbManager.deleteCert() != 1)
      std::abort();

  const uint8_t head = in.byte();
  const int rows = head % 8;
  const int deletions = (head >> 3) % 4;
  for (int i = 0; i < rows; ++i) {
    const uint8_t flags = in.byte();
    const std::vector<char> serNumHash = in.block(24);
    const std::vector<char> sbjDnHash = in.block(24);
    const std::vector<char> crtHash = in.block(24);
    const std::vector<char> keyId = in.block(24);
    const std::vector<char> email = in.block(40);
    std::list<DnFld> fields;
    for (int f = flags & 3; f > 0; --f) {
      DnFld fld;
      fld.type = static_cast<char>(in.byte());
      const std::vector<char> v = in.block(40);
      fld.value.assign(v.begin(), v.end());
      fields.push_back(fld);
    }
    const std::vector<char> cert = in.block(65535, true);
    (void)ctx.dbManager.insertCert(serNumHash, sbjDnHash, crtHash, keyId, std::string(email.begin(), email.end()),
                                   cert, fields, (flags & 4) != 0);
  }

  CrtDb db;
  db.init(&ctx);
  SignedCertificate probe;
  firstDecoded(db, probe);
  try {
    ASNsequenceList<SignedCertificate> out;
    std::list<int> ids;
    (void)db.findCaCerts(out);
    (void)db.find(out, &ids, std::vector<char>(20, 0), 1);
    (void)db.find(out, &ids, probe.tbsCertificate.serialNumber);
    SignedCertificate one;
    long id = 0;
    (void)db.find(one, &id, probe.tbsCertificate.issuer, probe.tbsCertificate.serialNumber);
    (void)db.find(out, &ids, probe.tbsCertificate.subject, 1);
    ASNoctstr keyId;
    (void)db.find(out, &ids, probe.tbsCertificate.issuer, keyId, 1);
    ASNobjectId cn("2.5.4.3");
    (void)db.find(out, &ids, cn, "*", 1);
    (void)db.find(out, &ids, "*@*", 1);
  } catch (const std::exception&) {
    // A find over a certificate that did not decode may refuse with an exception.
  }

  walk(ctx, deletions);
  int removed = 0, kept = 0;
  (void)db.removeCertsOverTime(2000000000L, &removed, &kept);
  walk(ctx, 1);
  ctx.dbManager.deinit();
  return 0;
}
