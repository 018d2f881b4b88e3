#pragma once
// Certificates made by the openssl command line for the viewers' text tests,
// and the reading of them into the suite's certificate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "signcert.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace viewerstest {

// The certificate in a DER file of the scratch folder; null when it does not
// read.
inline std::unique_ptr<SignedCertificate> loadDer(const suitetest::ScratchDir& dir, const std::string& name)
{
  const std::vector<char> der = suitetest::readFile<std::vector<char>>(dir.file(name));
  auto cert = std::make_unique<SignedCertificate>();
  if (der.empty() || cert->readFromVector(der, 0) <= 0)
    return nullptr;
  return cert;
}

// What openssl prints for a command, without the trailing line feed; the
// test fails when the command does.
inline std::string opensslSays(const suitetest::ScratchDir& dir, const std::string& command)
{
  std::string out;
  EXPECT_TRUE(suitetest::run(dir, command, out)) << command << "\n" << out;
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// A suite whose certificates (made once by the openssl command line) are the
// `M` made before its first test; M has `failed`, empty when all went well.
// `Base` is the test base (the GUI tests' one for window tests).
template <class M, class Base = ::testing::Test>
class WithMaterial : public Base {
protected:
  static void SetUpTestSuite() { material_ = new M; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    Base::SetUp();
    if (Base::HasFatalFailure() || Base::IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_EQ("", material_->failed);
  }

  inline static M* material_ = nullptr;
};

}  // namespace viewerstest
