// The directory protocol without a network: the receiver's state machine over
// chunked input, its read bounds, and the frame and request encodings as the
// openssl command line reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/src/net/dcproto.h"
#include "src/src/net/dcsocket.h"
#include "suite_cli.h"

namespace {

std::string frameOf(const std::string& payload)
{
  std::string f(4, '\xAA');
  f += static_cast<char>(payload.size() & 0xFF);
  f += static_cast<char>((payload.size() >> 8) & 0xFF);
  return f + payload;
}

// Feeds the chunks in order and collects every message the receiver hands out.
std::vector<std::string> receiveAll(MessageClientSocket& rx, const std::vector<std::string>& chunks)
{
  for (const std::string& c : chunks)
    EXPECT_EQ(rx.receive(c.data(), static_cast<long>(c.size())), MessageClientSocket::MCS_OK);
  std::vector<std::string> out;
  char* data = nullptr;
  int length = 0;
  while (rx.readMessage(data, length, 0) == MessageClientSocket::MCS_OK) {
    out.emplace_back(data, static_cast<size_t>(length));
    delete[] data;
  }
  return out;
}

// Splits `bytes` into pieces of `size` octets.
std::vector<std::string> pieces(const std::string& bytes, size_t size)
{
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size(); at += size)
    out.push_back(bytes.substr(at, size));
  return out;
}

TEST(DcReceiver, AssemblesMessagesWhateverTheChunking)
{
  const std::string big(3000, 'x');
  const std::string two = frameOf("first") + frameOf("second");
  const std::string example("\xAA\xAA\x00\xAA\xAA\xAA\xAA\x02\x00\x30\x00", 11);
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
  } cases[] = {
      {"markers broken by another octet, then a frame", {example}, {std::string("\x30\x00", 2)}},
      {"the same one octet at a time", pieces(example, 1), {std::string("\x30\x00", 2)}},
      {"a message over three receives of 1024", pieces(frameOf(big), 1024), {big}},
      {"junk before the markers", {"hello\xAA\xAAjunk" + frameOf("ok")}, {"ok"}},
      {"three markers and a break", {std::string("\xAA\xAA\xAA\x01", 4) + frameOf("ok")}, {"ok"}},
      {"two frames in one receive, in order", {two}, {"first", "second"}},
      {"two frames split inside the length", {two.substr(0, 5), two.substr(5)}, {"first", "second"}},
      {"an empty payload", {frameOf("") + frameOf("x")}, {"", "x"}},
      // After four markers the next octet is the length, even a fifth marker.
      {"a fifth marker is the low length octet",
       {std::string("\xAA\xAA\xAA\xAA\xAA\x00", 6) + std::string(0xAA, 'y')},
       {std::string(0xAA, 'y')}},
      {"a frame still incomplete", {frameOf("abcdef").substr(0, 9)}, {}},
  };
  for (const Case& c : cases) {
    MessageClientSocket rx;
    EXPECT_EQ(receiveAll(rx, c.chunks), c.messages) << c.what;
  }
}

TEST(DcReceiver, ReadBoundsEndTheExchange)
{
  // 100,000 messages are handed out; the next one is past the bound.
  {
    std::string frames;
    for (int i = 0; i < 1000; ++i)
      frames += frameOf("");
    MessageClientSocket rx;
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(rx.receive(frames.data(), static_cast<long>(frames.size())), MessageClientSocket::MCS_OK) << i;
    EXPECT_EQ(rx.pendingMessages(), 100000);
    EXPECT_EQ(rx.receive(frames.data(), 6), MessageClientSocket::MCS_TIMEOUT);
    EXPECT_EQ(rx.pendingMessages(), 100000);
  }
  // 64 MiB of input without a frame in it, then one octet more.
  {
    const std::string junk(1 << 20, '\x00');
    MessageClientSocket rx;
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(rx.receive(junk.data(), static_cast<long>(junk.size())), MessageClientSocket::MCS_OK) << i;
    EXPECT_EQ(rx.receive("\xAA", 1), MessageClientSocket::MCS_TIMEOUT);
    char* data = nullptr;
    int length = 0;
    EXPECT_EQ(rx.readMessage(data, length, 0), MessageClientSocket::MCS_SOCKET);  // nothing queued, not connected
  }
}

TEST(DcSocket, UnconnectedOperationsFail)
{
  MessageClientSocket s;
  EXPECT_EQ(s.addMessage("x", 1), MessageClientSocket::MCS_SOCKET);
  EXPECT_EQ(s.send(100), MessageClientSocket::MCS_OK);  // nothing queued
  EXPECT_EQ(s.connect("localhost", 1, 1), MessageClientSocket::MCS_SOCKET);  // not a dotted address
  EXPECT_EQ(s.close(), MessageClientSocket::MCS_OK);
}

// ----------------------------------------------------------------- encodings

std::string derOf(const ASNobject& o)
{
  std::vector<char> v;
  EXPECT_GT(o.writeToVector(v), 0);
  return std::string(v.begin(), v.end());
}

std::string asn1parse(const std::string& der)
{
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("x.der"), der);
  return suitetest::runCommand("openssl asn1parse -inform DER -in '" + dir.file("x.der") + "' 2>&1");
}

DistinguishedName nameOf(const char* text)
{
  DistinguishedName dn;
  EXPECT_TRUE(dn.buildRfc2253(text, -1, false));
  return dn;
}

TEST(DcFrame, WritesTypeTimeAndBody)
{
  ASNCrlRequest request;
  request.issuer = nameOf("CN=Test CA,O=Example,C=PL");
  ASNQuennarRequestFrame frame;
  ASSERT_EQ(frame.build(ASNQuennarRequestFrame::CRL_REQUEST, &request), 1);
  const std::string der = derOf(frame);
  const std::string parse = asn1parse(der);
  EXPECT_NE(parse.find("d=1  hl=2 l=   1 prim: INTEGER           :01"), std::string::npos) << parse;
  EXPECT_NE(parse.find("prim: UTCTIME"), std::string::npos) << parse;
  EXPECT_NE(parse.find(":Test CA"), std::string::npos) << parse;

  ASNQuennarRequestFrame back;
  ASSERT_EQ(back.readFromBuff(der.data(), static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
  EXPECT_TRUE(back.type == 1);
  EXPECT_TRUE(back.hasBody);
  ASNCrlRequest body;
  ASSERT_EQ(body << back.body, 1);
  EXPECT_TRUE(body.issuer == request.issuer);
  EXPECT_FALSE(body.timePresent);

  ASNQuennarRequestFrame end;
  ASSERT_EQ(end.build(ASNQuennarRequestFrame::CERT_EXCHANGE_END, nullptr), 1);
  const std::string endParse = asn1parse(derOf(end));
  EXPECT_NE(endParse.find("prim: NULL"), std::string::npos) << endParse;
}

TEST(DcFrame, ReadsOnlyWholeFrames)
{
  const std::string head = std::string("\x02\x01\x03", 3) + "\x17\x0d" "261219150000Z";
  auto seq = [](const std::string& c) { return std::string(1, '\x30') + static_cast<char>(c.size()) + c; };
  struct Case {
    const char* what;
    std::string der;
    bool reads;
    bool hasBody;
  } cases[] = {
      {"NULL body", seq(head + std::string("\x05\x00", 2)), true, true},
      {"FF 00 instead of a body", seq(head + std::string("\xFF\x00", 2)), true, false},
      {"an INTEGER body", seq(head + std::string("\x02\x01\x07", 3)), true, true},
      {"no body at all", seq(head), false, false},
      {"FF 00 and one octet more", seq(head + std::string("\xFF\x00\x00", 3)), false, false},
      {"an octet after the body", seq(head + std::string("\x05\x00\x00", 3)), false, false},
      {"time missing", seq(std::string("\x02\x01\x03\x05\x00", 5)), false, false},
      {"cut short", seq(head + std::string("\x05\x00", 2)).substr(0, 10), false, false},
  };
  for (const Case& c : cases) {
    ASNQuennarRequestFrame f;
    const long r = f.readFromBuff(c.der.data(), static_cast<long>(c.der.size()), 0);
    if (!c.reads) {
      EXPECT_LE(r, 0) << c.what;
      continue;
    }
    EXPECT_EQ(r, static_cast<long>(c.der.size())) << c.what;
    EXPECT_EQ(f.hasBody, c.hasBody) << c.what;
    EXPECT_EQ(derOf(f), c.der) << c.what;  // written back as read
  }
}

TEST(DcRequests, CrlTimeIsOptionalAndCertificateValueIsRetagged)
{
  ASNCrlRequest crl;
  crl.issuer = nameOf("CN=CA");
  crl.time.build(2026, 12, 19, 15, 0, 0, 0, true);
  crl.time.setType(X509time::UTC_TIME);
  crl.timePresent = true;
  const std::string crlDer = derOf(crl);
  EXPECT_NE(asn1parse(crlDer).find("UTCTIME           :261219150000Z"), std::string::npos) << asn1parse(crlDer);
  ASNCrlRequest crlBack;
  ASSERT_EQ(crlBack.readFromBuff(crlDer.data(), static_cast<long>(crlDer.size()), 0),
            static_cast<long>(crlDer.size()));
  EXPECT_TRUE(crlBack.timePresent);
  EXPECT_TRUE(crlBack.issuer == crl.issuer);

  // Each selector's value keeps its contents under the tag 0x80 + selector.
  ASNoctstr email;
  ASSERT_EQ(email.build("a@b", 4), 1);  // with its terminating zero
  ASNCertificateID id;
  id.issuer = nameOf("CN=CA");
  id.serialNumber = 0x1234;
  ASNinteger last;
  last = 77;
  const DistinguishedName subject = nameOf("CN=User");
  struct Case {
    int selector;
    const ASNobject* value;
  } cases[] = {{0, &subject}, {1, &email}, {2, &id}, {3, &last}};
  for (const Case& c : cases) {
    ASNCertificateRequest req;
    ASSERT_EQ(req.setValue(c.selector, *c.value), 1) << c.selector;
    const std::string der = derOf(req);
    const std::string value = derOf(*c.value);
    const std::string expectValue = std::string(1, static_cast<char>(0x80 + c.selector)) + value.substr(1);
    // SEQUENCE { empty Name, [selector] contents }
    EXPECT_EQ(der, std::string(1, '\x30') + static_cast<char>(2 + expectValue.size()) + std::string("\x30\x00", 2) +
                       expectValue)
        << c.selector;
    ASNCertificateRequest back;
    EXPECT_EQ(back.readFromBuff(der.data(), static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
  }
  EXPECT_EQ(derOf(*cases[1].value), std::string("\x04\x04" "a@b\x00", 6));
}

}  // namespace
