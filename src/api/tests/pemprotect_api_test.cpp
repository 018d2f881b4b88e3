// RFC 1421 messages made for the recipients of an address list through the
// file and memory forms, opened by the recipient's context, with the
// MIC-ONLY second output; the forms' refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "protect_testutil.h"
#include "src/api/addrlist.h"
#include "src/api/crtapi.h"
#include "src/api/msginfo.h"
#include "src/api/mrvobject.h"
#include "src/api/pemprotectapi.h"
#include "src/api/protectapi.h"

namespace {

using suitetest::Bytes;

bool exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class PemProtectApi : public protecttest::TrustedBase {
protected:
  // An address list naming carol by her certificate.
  std::vector<char> carolList()
  {
    std::vector<char> list(4096);
    EXPECT_EQ(0, mrvInitAdrListAPI(list.data(), static_cast<int>(list.size())));
    const Bytes der = suitetest::readFile(materialFile("enc.der"));
    EXPECT_EQ(0, mrvAddCertToAdrListMemAPI(list.data(), static_cast<int>(list.size()), der.data(),
                                           static_cast<long>(der.size())));
    return list;
  }
  // carol's reading of a message: the content, or the result code as text.
  std::string opened(MRVctx* reader, const Bytes& message)
  {
    void* out = nullptr;
    long outLen = 0;
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMsgMem(reader, message.data(), static_cast<long>(message.size()), &out, &outLen,
                                      nullptr, nullptr, &info);
    const Bytes content = msgctxtest::take(out, outLen);
    std::string status;
    if (info != nullptr) {
      status = info->status == 2 ? " negative" : "";
      mrvDeleteObject(info);
    }
    if (rc > 10)
      return "rc " + std::to_string(rc);
    return std::string(content.begin(), content.end()) + status;
  }
  static std::string head(const Bytes& message)
  {
    const std::string s(message.begin(), message.end());
    const std::size_t p = s.find("Proc-Type:");
    return p == std::string::npos ? std::string() : s.substr(p, s.find('\n', p) - p);
  }
};

TEST_F(PemProtectApi, MemoryFormsForEveryKindOpenForTheRecipient)
{
  // The writer also enciphers the key for its own user: carol writes to
  // herself, and a second context of hers reads.
  MRVctx* bob = carol();
  MRVctx* carolCtx = carol();
  ASSERT_NE(nullptr, bob);
  ASSERT_NE(nullptr, carolCtx);
  const std::vector<char> list = carolList();
  const std::string text = "a message for carol\n";
  struct Row {
    int type;
    const char* proc;
  } rows[] = {{'E', "Proc-Type: 4,ENCRYPTED"}, {'S', "Proc-Type: 4,ENCRYPTED,"}, {'M', "Proc-Type: 4,MIC-ONLY"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<char>(r.type));
    void* out = nullptr;
    long outLen = 0;
    void* out2 = nullptr;
    long out2Len = 0;
    ASSERT_EQ(0, mrvProtectMsgMemAPI(bob, list.data(), text.data(), static_cast<long>(text.size()), &out, &outLen,
                                     &out2, &out2Len, r.type))
        << ctxtest::reportOf(bob);
    const Bytes message = msgctxtest::take(out, outLen);
    const Bytes copy = msgctxtest::take(out2, out2Len);
    EXPECT_EQ(0u, head(message).find(r.proc)) << head(message);
    EXPECT_EQ("Proc-Type: 4,MIC-ONLY", head(copy).substr(0, 21));
    EXPECT_EQ(text, opened(carolCtx, message));
    EXPECT_EQ(text, opened(carolCtx, copy));
  }
  // 'M' needs no list.
  void* out = nullptr;
  long outLen = 0;
  ASSERT_EQ(0, mrvProtectMsgMemAPI(bob, nullptr, text.data(), static_cast<long>(text.size()), &out, &outLen,
                                   nullptr, nullptr, 'M'));
  EXPECT_EQ(text, opened(carolCtx, msgctxtest::take(out, outLen)));
}

TEST_F(PemProtectApi, FileFormWritesBothMessagesOrNothing)
{
  // The writer also enciphers the key for its own user: carol writes to
  // herself, and a second context of hers reads.
  MRVctx* bob = carol();
  MRVctx* carolCtx = carol();
  ASSERT_NE(nullptr, bob);
  ASSERT_NE(nullptr, carolCtx);
  const std::vector<char> list = carolList();
  const std::string in = scratch.file("in.txt");
  suitetest::writeFile(in, std::string(5000, 'q'));
  const std::string out = scratch.file("out.pem");
  const std::string out2 = scratch.file("out2.pem");
  ASSERT_EQ(0, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), out.c_str(), out2.c_str(), 'E'))
      << ctxtest::reportOf(bob);
  EXPECT_EQ(std::string(5000, 'q'), opened(carolCtx, suitetest::readFile(out)));
  EXPECT_EQ(std::string(5000, 'q'), opened(carolCtx, suitetest::readFile(out2)));
  EXPECT_NE(std::string::npos, head(suitetest::readFile(out2)).find("MIC-ONLY"));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(bob).find("UzytyProfil"));

  // 'S' without a list goes on to resolve it: no recipient (91), no file.
  const std::string none = scratch.file("none.pem");
  EXPECT_EQ(91, mrvProtectMsgFileAPI(bob, nullptr, in.c_str(), none.c_str(), nullptr, 'S'));
  EXPECT_FALSE(exists(none));
  // Outputs naming the input, or each other.
  EXPECT_EQ(57, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), in.c_str(), nullptr, 'E'));
  EXPECT_EQ(57, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), none.c_str(), none.c_str(), 'E'));
  EXPECT_EQ(std::string(5000, 'q'), suitetest::readFile<std::string>(in));
  EXPECT_FALSE(exists(none));
  EXPECT_EQ(56, mrvProtectMsgFileAPI(bob, list.data(), scratch.file("missing").c_str(), none.c_str(), nullptr, 'E'));
  EXPECT_EQ(57, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), scratch.file("no/dir/x").c_str(), nullptr, 'M'));
}

TEST_F(PemProtectApi, Refusals)
{
  MRVctx* bob = keyFile();
  ASSERT_NE(nullptr, bob);
  const std::vector<char> list = carolList();
  void* out = nullptr;
  long outLen = 0;
  struct Row {
    const char* what;
    const char* list;
    const void* in;
    long inLen;
    void** out;
    int type;
    int rc;
  } rows[] = {
      {"'E' without a list", nullptr, "x", 1, &out, 'E', 20},
      {"'S' without a list (memory)", nullptr, "x", 1, &out, 'S', 20},
      {"unknown type", list.data(), "x", 1, &out, 'X', 20},
      {"no input", list.data(), nullptr, 1, &out, 'M', 20},
      {"negative length", list.data(), "x", -1, &out, 'M', 20},
      {"no output", list.data(), "x", 1, nullptr, 'M', 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.rc, mrvProtectMsgMemAPI(bob, r.list, r.in, r.inLen, r.out, &outLen, nullptr, nullptr, r.type));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(20, mrvProtectMsgFileAPI(bob, list.data(), nullptr, "x", nullptr, 'M'));
  EXPECT_EQ(20, mrvProtectMsgFileAPI(bob, nullptr, "x", "y", nullptr, 'E'));
  EXPECT_EQ(20, mrvProtectMsgMemAPI(nullptr, list.data(), "x", 1, &out, &outLen, nullptr, nullptr, 'M'));
  // A context that is not authenticated.
  MRVctx* fresh = init(fileProfile(), 0);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(22, mrvProtectMsgMemAPI(fresh, list.data(), "x", 1, &out, &outLen, nullptr, nullptr, 'M'));
}

}  // namespace
