// Signed CMS in BER (indefinite lengths, constructed strings in pieces), as
// streaming signers write it, through every entry point that reads an
// existing signed message: openssl's own streamed output and DER that this
// test rewrites into BER (which openssl accepts first) verify here, a changed
// content byte fails, and malformed BER is refused with the format error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msgctxapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/cmssigapi.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/tests/protect/protect_testutil.h"

namespace {

using suitetest::Bytes;

// One DER element: its tag, its whole encoding and, when constructed, its
// elements.
struct Tlv {
  std::uint8_t tag = 0;
  Bytes raw;
  Bytes body;
  std::vector<Tlv> kids;
};

bool parse(const Bytes& in, std::size_t& at, std::size_t end, Tlv& out)
{
  const std::size_t start = at;
  if (end - at < 2)
    return false;
  out.tag = in[at++];
  std::size_t len = in[at++];
  if (len & 0x80) {
    const std::size_t n = len & 0x7F;
    if (n == 0 || n > 4 || end - at < n)
      return false;
    len = 0;
    for (std::size_t i = 0; i < n; ++i)
      len = (len << 8) | in[at++];
  }
  if (end - at < len)
    return false;
  out.body.assign(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + len));
  out.raw.assign(in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(at + len));
  if (out.tag & 0x20) {
    std::size_t p = at;
    while (p < at + len) {
      Tlv kid;
      if (!parse(in, p, at + len, kid))
        return false;
      out.kids.push_back(kid);
    }
  }
  at += len;
  return true;
}

Tlv parseAll(const Bytes& der)
{
  Tlv t;
  std::size_t at = 0;
  EXPECT_TRUE(parse(der, at, der.size(), t) && at == der.size()) << "not one DER element";
  return t;
}

void append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

Bytes indefinite(std::uint8_t tag, const std::vector<Bytes>& parts)
{
  Bytes out{static_cast<std::uint8_t>(tag | 0x20), 0x80};
  for (const Bytes& p : parts)
    append(out, p);
  out.push_back(0);
  out.push_back(0);
  return out;
}

Bytes definite(std::uint8_t tag, const Bytes& body)
{
  Bytes out{tag};
  const std::size_t n = body.size();
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  }
  append(out, body);
  return out;
}

// An OCTET STRING as a constructed string of pieces of `size` octets.
Bytes pieces(const Bytes& octets, std::size_t size)
{
  std::vector<Bytes> parts;
  for (std::size_t at = 0; at < octets.size(); at += size) {
    const std::size_t n = std::min(size, octets.size() - at);
    parts.push_back(definite(0x04, Bytes(octets.begin() + static_cast<long>(at),
                                         octets.begin() + static_cast<long>(at + n))));
  }
  return indefinite(0x04, parts);
}

// `depth` constructed OCTET STRINGs inside each other around one octet.
Bytes nestedString(int depth)
{
  Bytes inner = definite(0x04, Bytes{'x'});
  for (int i = 0; i < depth; ++i)
    inner = indefinite(0x04, {inner});
  return inner;
}

Bytes indefiniteOfKids(const Tlv& t)
{
  std::vector<Bytes> parts;
  for (const Tlv& k : t.kids)
    parts.push_back(k.raw);
  return indefinite(t.tag, parts);
}

// The DER of a ContentInfo of SignedData rewritten in BER: indefinite
// lengths on the ContentInfo, the SignedData, its digest algorithms, the
// encapsulated content info, the signer infos and every SignerInfo with its
// algorithms; the content and the signature value as constructed strings.
// The certificates, the signer identifier and the signed attributes stay as
// they are, but for `indefiniteAttrs`: the signed attributes' [0] then takes
// the indefinite form too (their digest is over the DER of the SET OF, which
// a verifier encodes again). `content` replaces the content's encoding when
// not empty.
Bytes berize(const Bytes& der, const Bytes& content = {}, bool indefiniteAttrs = false)
{
  const Tlv ci = parseAll(der);
  const Tlv& sd = ci.kids.at(1).kids.at(0);
  std::vector<Bytes> sdParts;
  for (std::size_t i = 0; i < sd.kids.size(); ++i) {
    const Tlv& k = sd.kids[i];
    if (i == 1) {
      sdParts.push_back(indefiniteOfKids(k));
    } else if (i == 2) {
      std::vector<Bytes> encap{k.kids.at(0).raw};
      if (k.kids.size() > 1)
        encap.push_back(
            indefinite(0xA0, {content.empty() ? pieces(k.kids[1].kids.at(0).body, 1000) : content}));
      sdParts.push_back(indefinite(0x30, encap));
    } else if (i == sd.kids.size() - 1 && k.tag == 0x31) {
      std::vector<Bytes> infos;
      for (const Tlv& si : k.kids) {
        std::vector<Bytes> siParts;
        for (std::size_t j = 0; j < si.kids.size(); ++j) {
          const Tlv& f = si.kids[j];
          if (j >= 2 && f.tag == 0x30)
            siParts.push_back(indefiniteOfKids(f));
          else if (f.tag == 0x04)
            siParts.push_back(pieces(f.body, 7));
          else if (f.tag == 0xA1 || (f.tag == 0xA0 && indefiniteAttrs))
            siParts.push_back(indefiniteOfKids(f));
          else
            siParts.push_back(f.raw);
        }
        infos.push_back(indefinite(0x30, siParts));
      }
      sdParts.push_back(indefinite(0x31, infos));
    } else {
      sdParts.push_back(k.raw);
    }
  }
  return indefinite(0x30, {ci.kids.at(0).raw, indefinite(0xA0, {indefinite(0x30, sdParts)})});
}

// The DER of a ContentInfo of EnvelopedData with key-transport recipients
// rewritten in BER: indefinite lengths on every structure down to the
// recipients' and the content's algorithms, the encrypted key and the
// encrypted content ([0] IMPLICIT OCTET STRING) in pieces.
Bytes berizeEnveloped(const Bytes& der)
{
  const Tlv ci = parseAll(der);
  const Tlv& ed = ci.kids.at(1).kids.at(0);
  std::vector<Bytes> edParts;
  for (const Tlv& k : ed.kids) {
    if (k.tag == 0x31) {
      std::vector<Bytes> recipients;
      for (const Tlv& ri : k.kids) {
        std::vector<Bytes> riParts;
        for (const Tlv& f : ri.kids) {
          if (f.tag == 0x30 && &f != &ri.kids.at(1))
            riParts.push_back(indefiniteOfKids(f));
          else if (f.tag == 0x04)
            riParts.push_back(pieces(f.body, 50));
          else
            riParts.push_back(f.raw);
        }
        recipients.push_back(ri.tag == 0x30 ? indefinite(0x30, riParts) : ri.raw);
      }
      edParts.push_back(indefinite(0x31, recipients));
    } else if (k.tag == 0x30) {
      std::vector<Bytes> eci{k.kids.at(0).raw, indefiniteOfKids(k.kids.at(1))};
      if (k.kids.size() > 2) {
        Bytes piecesOf = pieces(k.kids[2].body, 512);
        piecesOf[0] = 0xA0;  // the implicit tag on the constructed string
        eci.push_back(piecesOf);
      }
      edParts.push_back(indefinite(0x30, eci));
    } else {
      edParts.push_back(k.raw);
    }
  }
  return indefinite(0x30, {ci.kids.at(0).raw, indefinite(0xA0, {indefinite(0x30, edParts)})});
}

class BerForms : public protecttest::TrustedBase {
protected:
  static void SetUpTestSuite()
  {
    TrustedBase::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    // erin: a P-256 signing key certified by the material's CA.
    const std::vector<std::string> commands = {
        "printf 'keyUsage=critical,digitalSignature,nonRepudiation\\n' > ecsigext.cnf",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ecsig.key -subj /CN=erin "
        "-out ecsig.csr",
        "openssl x509 -req -in ecsig.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial 513 -extfile ecsigext.cnf "
        "-out ecsig.pem",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }

  std::string path(const std::string& name) const { return scratch.file(name); }
  bool openssl(const std::string& command, std::string* out = nullptr) const
  {
    std::string text;
    const bool ok = suitetest::run(scratch, command, text);
    if (out != nullptr)
      *out = text;
    return ok;
  }
  void write(const std::string& name, const Bytes& data) const { suitetest::writeFile(path(name), data); }
  Bytes read(const std::string& name) const { return suitetest::readFile(path(name)); }

  std::string signer(bool ec) const
  {
    return ec ? " -signer " + materialFile("ecsig.pem") + " -inkey " + materialFile("ecsig.key")
              : " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  }
  bool opensslVerifies(const std::string& message, const std::string& content = "") const
  {
    std::string cmd = "openssl cms -verify -binary -inform DER -purpose any -in " + message + " -CAfile " +
                      materialFile("ca.crt") + " -out verified.bin";
    if (!content.empty())
      cmd += " -content " + content;
    return openssl(cmd);
  }

  struct Opened {
    int rc = -1;
    Bytes content;
    long long status = -1;
    long count = -1;
  };
  Opened take(int rc, MsgInfo* info)
  {
    Opened o;
    o.rc = rc;
    if (info != nullptr) {
      o.status = info->status;
      o.count = info->GetCount();
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    return o;
  }
  // An attached message through the file or the memory form of unprotect.
  Opened unprotect(MRVctx* ctx, const Bytes& message, bool memory)
  {
    MsgInfo* info = nullptr;
    if (memory) {
      void* out = nullptr;
      long outLen = 0;
      const int rc =
          mrvUnprotectMessageMem(ctx, message.data(), static_cast<long>(message.size()), &out, &outLen, &info);
      Opened o = take(rc, info);
      o.content = msgctxtest::take(out, outLen);
      return o;
    }
    write("in.msg", message);
    (void)::remove(path("opened.bin").c_str());
    Opened o = take(mrvUnprotectMessageFile(ctx, path("in.msg").c_str(), path("opened.bin").c_str(), &info), info);
    o.content = read("opened.bin");
    return o;
  }
  // A detached signature over `data` through the file or the memory form.
  Opened verifyDetached(MRVctx* ctx, const Bytes& signature, const Bytes& data, bool memory)
  {
    MsgInfo* info = nullptr;
    if (memory)
      return take(mrvVerifyDetachedSignatureMem(ctx, data.data(), static_cast<long>(data.size()), signature.data(),
                                                static_cast<long>(signature.size()), &info),
                  info);
    write("sig.msg", signature);
    write("data.msg", data);
    return take(mrvVerifyDetachedSignatureFile(ctx, path("data.msg").c_str(), path("sig.msg").c_str(), &info),
                info);
  }
};

// The first position of `needle` in `hay`.
std::size_t find(const Bytes& hay, const Bytes& needle)
{
  const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

}  // namespace

// Attached and detached signatures of RSA and EC keys, with and without
// signed attributes, in openssl's streamed BER and in BER rewritten from
// DER: the signer is judged good over the content, the content comes out
// whole, and a changed content byte makes the signature bad.
TEST_F(BerForms, BerSignaturesVerify)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(30000, 21);
  write("data.bin", content);
  struct Case {
    const char* name;
    bool ec;
    bool attrs;
    bool attached;
    bool opensslStream;  // openssl's own -stream output, else DER rewritten here
    bool indefiniteAttrs;
  } cases[] = {
      {"RSA, attributes, attached, streamed", false, true, true, true, false},
      {"RSA, no attributes, attached, streamed", false, false, true, true, false},
      {"EC, attributes, attached, streamed", true, true, true, true, false},
      {"EC, no attributes, attached, streamed", true, false, true, true, false},
      {"RSA, attributes, attached, rewritten", false, true, true, false, false},
      {"EC, no attributes, attached, rewritten", true, false, true, false, false},
      {"RSA, attributes, detached, rewritten", false, true, false, false, false},
      {"RSA, no attributes, detached, rewritten", false, false, false, false, false},
      {"EC, attributes, detached, rewritten", true, true, false, false, false},
      {"EC, no attributes, detached, rewritten", true, false, false, false, false},
      {"RSA, indefinite attributes, attached, rewritten", false, true, true, false, true},
      {"EC, indefinite attributes, detached, rewritten", true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cmd = "openssl cms -sign -binary -md sha256 -in data.bin -outform DER -out signed.der" + signer(c.ec);
    if (c.attached)
      cmd += " -nodetach";
    if (c.opensslStream)
      cmd += " -stream";
    if (!c.attrs)
      cmd += " -noattr";
    std::string log;
    ASSERT_TRUE(openssl(cmd, &log)) << log;
    Bytes message = read("signed.der");
    if (!c.opensslStream) {
      message = berize(message, {}, c.indefiniteAttrs);
      write("signed.der", message);
    }
    ASSERT_EQ(0x80, message.at(1)) << "not in indefinite form";
    ASSERT_TRUE(opensslVerifies("signed.der", c.attached ? "" : "data.bin")) << "the oracle refuses the BER";

    Bytes changed = content;
    changed[7777] ^= 0x01;
    for (bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "memory" : "file");
      if (c.attached) {
        const Opened o = unprotect(ctx, message, memory);
        ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
        EXPECT_EQ(content, o.content);
        EXPECT_EQ(1, o.count);
        EXPECT_GE(o.status, 3) << ctxtest::reportOf(ctx);

        // A changed content byte inside the first piece.
        Bytes tampered = message;
        const std::size_t at = find(tampered, Bytes(content.begin() + 100, content.begin() + 132));
        ASSERT_NE(std::string::npos, at);
        tampered[at + 5] ^= 0x01;
        const Opened bad = unprotect(ctx, tampered, memory);
        ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc << ctxtest::reportOf(ctx);
        EXPECT_EQ(2, bad.status);
      } else {
        const Opened good = verifyDetached(ctx, message, content, memory);
        ASSERT_TRUE(good.rc == 0 || good.rc == 10) << good.rc << ctxtest::reportOf(ctx);
        EXPECT_EQ(1, good.count);
        EXPECT_GE(good.status, 3) << ctxtest::reportOf(ctx);
        const Opened bad = verifyDetached(ctx, message, changed, memory);
        ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc << ctxtest::reportOf(ctx);
        EXPECT_EQ(2, bad.status);
      }
    }
    if (!c.attached) {
      // The message context: digest algorithms from the signature, the content
      // streamed, then the signature verified over it.
      for (const bool intact : {true, false}) {
        SCOPED_TRACE(intact ? "message context, intact" : "message context, changed byte");
        msgctxtest::MsgCtxHandle m(ctx);
        ASSERT_EQ(0, m.rc);
        ASSERT_EQ(0, mrvSetDigestAlgoFromMsgSignature(m.get(), message.data(), static_cast<long>(message.size())))
            << ctxtest::reportOf(ctx);
        ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_VER_SIGN, intact ? content : changed, 9))
            << ctxtest::reportOf(ctx);
        MsgInfo* info = nullptr;
        const int rc = mrvVerifyMsgSignatureExt(m.get(), message.data(), static_cast<long>(message.size()), &info);
        const Opened o = take(rc, info);
        ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
        EXPECT_EQ(1, o.count);
        if (intact) {
          EXPECT_GE(o.status, 3) << ctxtest::reportOf(ctx);
        } else {
          EXPECT_EQ(2, o.status);
        }
      }
    }
  }
}

// Malformed BER around a good signature is refused with the format error
// by both forms of unprotect (attached) and of the detached verification
// (detached): no crash, no hang, no content.
TEST_F(BerForms, MalformedBerIsRefused)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(3000, 22);
  write("data.bin", content);
  Bytes deepNesting;
  for (int i = 0; i < 200; ++i)
    append(deepNesting, Bytes{0x30, 0x80});
  for (int i = 0; i < 200; ++i)
    append(deepNesting, Bytes{0x00, 0x00});
  for (const bool attached : {true, false}) {
    SCOPED_TRACE(attached ? "attached" : "detached");
    std::string log;
    ASSERT_TRUE(openssl(std::string("openssl cms -sign -binary -in data.bin -outform DER -out signed.der") +
                            (attached ? " -nodetach" : "") + signer(false),
                        &log))
        << log;
    const Bytes der = read("signed.der");
    const Bytes good = berize(der);
    // The ContentInfo's, the [0]'s and the SignedData's headers take 17 octets.
    ASSERT_EQ(0x30, good.at(15));
    ASSERT_EQ(0x02, good.at(17));
    auto inserted = [&](std::size_t at, const Bytes& what) {
      Bytes b = good;
      b.insert(b.begin() + static_cast<long>(at), what.begin(), what.end());
      return b;
    };
    Bytes hugeLength{0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xF0};
    append(hugeLength, Bytes(good.begin() + 2, good.end()));
    struct Case {
      const char* name;
      Bytes message;
    };
    std::vector<Case> cases = {
        {"outer end-of-contents missing", Bytes(good.begin(), good.end() - 2)},
        {"every end-of-contents missing", Bytes(good.begin(), good.end() - 8)},
        {"end-of-contents before the version", inserted(17, Bytes{0, 0})},
        {"structure nested too deep", deepNesting},
        {"indefinite primitive", inserted(17, Bytes{0x02, 0x80, 0x01, 0x00, 0x00})},
        {"length beyond the input", hugeLength},
    };
    if (attached) {
      const std::size_t firstPiece = find(good, Bytes{0x24, 0x80, 0x04, 0x82, 0x03, 0xE8});
      ASSERT_NE(std::string::npos, firstPiece);
      cases.push_back({"cut inside the content", Bytes(good.begin(), good.begin() + static_cast<long>(firstPiece) + 500)});
      cases.push_back({"end-of-contents between the pieces", inserted(firstPiece + 6 + 1000, Bytes{0, 0})});
      cases.push_back({"end-of-contents with a length", inserted(firstPiece + 6 + 1000, Bytes{0, 1, 0})});
      cases.push_back({"content string nested too deep", berize(der, nestedString(100))});
    } else {
      // The end of the signer's digest algorithm moved into its parameters.
      const std::size_t alg = find(good, Bytes{0x30, 0x80, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02});
      ASSERT_NE(std::string::npos, alg);
      cases.push_back({"end-of-contents inside an algorithm", inserted(alg + 2, Bytes{0, 0})});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        if (attached) {
          const Opened o = unprotect(ctx, c.message, memory);
          EXPECT_EQ(89, o.rc) << ctxtest::reportOf(ctx);
          EXPECT_TRUE(o.content.empty());
        } else {
          const Opened d = verifyDetached(ctx, c.message, content, memory);
          EXPECT_EQ(89, d.rc) << ctxtest::reportOf(ctx);
        }
      }
    }
    // The well-formed rewrite itself verifies.
    const Opened intact = attached ? unprotect(ctx, good, false) : verifyDetached(ctx, good, content, false);
    EXPECT_TRUE(intact.rc == 0 || intact.rc == 10) << intact.rc << ctxtest::reportOf(ctx);
    EXPECT_GE(intact.status, 3);
  }
}

// Enveloped data in BER, openssl's streamed output and DER rewritten here
// (which openssl decrypts first), opens whole through both forms of unprotect;
// malformed BER in its recipients is refused.
TEST_F(BerForms, BerEnvelopedDataOpens)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(20000, 23);
  write("data.bin", content);
  for (const bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "openssl streamed" : "rewritten");
    std::string log;
    ASSERT_TRUE(openssl(std::string("openssl cms -encrypt -binary -aes256 -in data.bin -outform DER -out env.der ") +
                            (streamed ? "-stream " : "") + materialFile("enc.pem"),
                        &log))
        << log;
    Bytes message = read("env.der");
    if (!streamed) {
      message = berizeEnveloped(message);
      write("env.der", message);
    }
    ASSERT_EQ(0x80, message.at(1)) << "not in indefinite form";
    ASSERT_TRUE(openssl("openssl cms -decrypt -binary -inform DER -in env.der -out dec.bin -recip " +
                            materialFile("enc.pem") + " -inkey " + materialFile("enc.key"),
                        &log))
        << log;
    ASSERT_EQ(content, read("dec.bin"));
    for (bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "memory" : "file");
      const Opened o = unprotect(ctx, message, memory);
      ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
      EXPECT_EQ(content, o.content);
    }
    if (streamed)
      continue;
    // Malformed BER in the recipients is refused with the format error.
    const std::size_t set = find(message, Bytes{0x31, 0x80, 0x30, 0x80, 0x02, 0x01, 0x00});
    ASSERT_NE(std::string::npos, set);
    auto inserted = [&](std::size_t at, const Bytes& what) {
      Bytes b = message;
      b.insert(b.begin() + static_cast<long>(at), what.begin(), what.end());
      return b;
    };
    Bytes deep;
    for (int i = 0; i < 80; ++i)
      append(deep, Bytes{0x30, 0x80});
    append(deep, Bytes{0x02, 0x01, 0x00});
    for (int i = 0; i < 80; ++i)
      append(deep, Bytes{0x00, 0x00});
    struct Case {
      const char* name;
      Bytes message;
    } cases[] = {
        {"recipient nested too deep", inserted(set + 2, deep)},
        {"end-of-contents with a length in the recipient", inserted(set + 7, Bytes{0x00, 0x01, 0x00})},
        {"recipient unterminated", Bytes(message.begin(), message.begin() + static_cast<long>(set) + 60)},
        {"outer end-of-contents missing", Bytes(message.begin(), message.end() - 2)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        const Opened o = unprotect(ctx, c.message, memory);
        EXPECT_EQ(89, o.rc) << ctxtest::reportOf(ctx);
        EXPECT_TRUE(o.content.empty());
      }
    }
  }
}
