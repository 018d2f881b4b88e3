// The card lock beside the module's lock: while a card takes its time over an
// attribute read, calls that need no card go on, and a call that needs the
// card waits for it without holding up the others. OS locking, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"
#include "src/pkcs11/pkcs11impl/tests/front/key_card.h"

namespace {

using keycard::card;

// Waits for `flag`, at most 20 s: a test that goes wrong ends instead of
// hanging.
bool waitFor(const std::atomic<bool>& flag)
{
  for (int i = 0; i < 20000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

CK_OBJECT_HANDLE findFirst(CPkcs11App& app, CK_SESSION_HANDLE h, CK_OBJECT_CLASS cls)
{
  CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
  CK_OBJECT_HANDLE o = 0;
  CK_ULONG n = 0;
  EXPECT_EQ(app.FindObjectsInit(h, &t, 1), CKR_OK);
  EXPECT_EQ(app.FindObjects(h, &o, 1, &n), CKR_OK);
  EXPECT_EQ(app.FindObjectsFinal(h), CKR_OK);
  return n == 1 ? o : 0;
}

TEST(CardReadLock, CallsThatNeedNoCardGoOnWhileACardReads)
{
  CPkcs11App app(&keycard::makeCardManager);
  CK_C_INITIALIZE_ARGS os{};
  os.flags = CKF_OS_LOCKING_OK;
  ASSERT_EQ(app.Initialize(&os), CKR_OK);
  suitetest::ScratchDir dir;
  const std::string path = dir.file("cloud.ini");
  suitetest::writeFile(path, cloudtest::commonSection() +
                                 cloudtest::signToken("dev-rsa", cloudtest::Certs::get().rsaB64, "RSA"));
  app.SetCloudConfigurationPath(path.c_str());
  CK_ULONG n = 0;
  ASSERT_EQ(app.GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  ASSERT_EQ(n, 3u);  // two card slots, the cloud slot
  card(0).addKey(false, CKO_PRIVATE_KEY, "slow");
  card(1).addKey(true, CKO_PRIVATE_KEY, "b1");
  card(1).addKey(true, CKO_PRIVATE_KEY, "b2");
  CK_SESSION_HANDLE a = 0, b = 0, cloud = 0;
  ASSERT_EQ(app.OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &a), CKR_OK);
  ASSERT_EQ(app.OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &b), CKR_OK);
  ASSERT_EQ(app.OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &cloud), CKR_OK);
  const CK_OBJECT_HANDLE slow = findFirst(app, a, CKO_PRIVATE_KEY);
  ASSERT_NE(slow, 0u);
  // A search of the other card slot, left open: its results wait in the module.
  ASSERT_EQ(app.FindObjectsInit(b, nullptr, 0), CKR_OK);

  std::atomic<bool> reading{false}, release{false}, readDone{false}, cardCallDone{false};
  card(0).beforeRead = [&] {
    reading = true;
    waitFor(release);
  };
  unsigned char modulus[512];
  CK_RV readRv = CKR_GENERAL_ERROR;
  std::thread reader([&] {
    CK_ATTRIBUTE t{CKA_MODULUS, modulus, sizeof modulus};
    readRv = app.GetAttributeValue(a, slow, &t, 1);
    readDone = true;
  });
  ASSERT_TRUE(waitFor(reading));
  // A call that needs a card waits for the card lock, without the module's.
  CK_RV cardCallRv = CKR_GENERAL_ERROR;
  std::thread cardCall([&] {
    CK_SESSION_INFO info;
    cardCallRv = app.GetSessionInfo(b, &info);
    cardCallDone = true;
  });

  // Meanwhile the calls that need no card are answered.
  CK_INFO info;
  EXPECT_EQ(app.GetInfo(&info), CKR_OK);
  CK_OBJECT_HANDLE found[4];
  EXPECT_EQ(app.FindObjects(b, found, 4, &n), CKR_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(app.FindObjectsFinal(b), CKR_OK);
  const CK_OBJECT_HANDLE cert = findFirst(app, cloud, CKO_CERTIFICATE);
  EXPECT_NE(cert, 0u);
  CK_CERTIFICATE_TYPE type = ~0UL;
  CK_ATTRIBUTE t{CKA_CERTIFICATE_TYPE, &type, sizeof type};
  EXPECT_EQ(app.GetAttributeValue(cloud, cert, &t, 1), CKR_OK);
  EXPECT_EQ(type, CKC_X_509);
  CK_SESSION_HANDLE second = 0;
  EXPECT_EQ(app.OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &second), CKR_OK);
  EXPECT_EQ(app.CloseSession(second), CKR_OK);
  EXPECT_FALSE(readDone) << "the calls waited for the card read";
  EXPECT_FALSE(cardCallDone) << "the card call did not wait for the card";

  release = true;
  reader.join();
  cardCall.join();
  EXPECT_EQ(readRv, CKR_OK);
  EXPECT_EQ(cardCallRv, CKR_OK);
  card(0).beforeRead = nullptr;
  EXPECT_EQ(app.Finalize(nullptr), CKR_OK);
}

}  // namespace
