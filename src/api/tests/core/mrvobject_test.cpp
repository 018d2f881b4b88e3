// Releasing interface objects: only live handles are deleted, each exactly once,
// through the virtual destructor.
#include "src/api/core/mrvobject_int.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "src/api/tests/core/api_testutil.h"
#include "src/api/core/logwriter.h"
#include "src/api/core/crtapi_int.h"

namespace {

// Counts its destructions; the string member leaks (and ASan reports it) unless
// the delete runs the derived destructor.
struct Probe : MRVObject {
  explicit Probe(std::atomic<int>* d) : deaths(d), payload(200, 'p') {}
  ~Probe() override { ++*deaths; }
  std::atomic<int>* deaths;
  std::string payload;
};

// A handle class whose MRVObject base is not at the start of the object.
struct OtherBase {
  virtual ~OtherBase() = default;
  std::vector<int> data = std::vector<int>(50, 7);
};
struct SecondBase : OtherBase, Probe {
  explicit SecondBase(std::atomic<int>* d) : Probe(d) {}
};

TEST(MrvDeleteObject, ForeignHandlesAnswerInvalidParameter)
{
  std::atomic<int> deaths{0};
  Probe live(&deaths);  // on the stack: must never be deleted here
  int local = 0;
  auto notAnObject = std::make_unique<std::string>("not a handle");
  void* freed = nullptr;
  {
    Probe* p = new Probe(&deaths);
    freed = p;
    ASSERT_EQ(0, mrvDeleteObjectAPI(p));
  }
  deaths = 0;
  struct Case {
    const char* what;
    void* handle;
  };
  const Case cases[] = {
      {"null", nullptr},
      {"address of a local", &local},
      {"heap object of another type", notAnObject.get()},
      {"inside a live object", reinterpret_cast<char*>(&live) + 1},
      {"released object", freed},
      {"small integer", reinterpret_cast<void*>(static_cast<uintptr_t>(0x10))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(20, mrvDeleteObjectAPI(c.handle)) << c.what;
    EXPECT_EQ(20, mrvDeleteObject(c.handle)) << c.what;
  }
  EXPECT_EQ(0, deaths);
  EXPECT_EQ("not a handle", *notAnObject);
}

TEST(MrvDeleteObject, LiveHandleIsDeletedOnceThroughItsVirtualDestructor)
{
  std::atomic<int> deaths{0};
  Probe* p = new Probe(&deaths);
  SecondBase* s = new SecondBase(&deaths);
  MRVObject* sHandle = s;
  ASSERT_NE(static_cast<void*>(s), static_cast<void*>(sHandle));
  // The handle is the MRVObject base; the most-derived address is not one.
  EXPECT_EQ(20, mrvDeleteObject(static_cast<void*>(s)));

  EXPECT_TRUE(MRVObject::isLiveHandle(p));
  EXPECT_EQ(0, mrvDeleteObject(static_cast<MRVObject*>(p)));
  EXPECT_EQ(0, mrvDeleteObject(sHandle));
  EXPECT_EQ(2, deaths);
  EXPECT_FALSE(MRVObject::isLiveHandle(p));
  EXPECT_EQ(20, mrvDeleteObject(static_cast<MRVObject*>(p)));
  EXPECT_EQ(20, mrvDeleteObject(sHandle));
  EXPECT_EQ(2, deaths);
}

TEST(MrvDeleteObject, CopiesAreHandlesOfTheirOwn)
{
  std::atomic<int> deaths{0};
  Probe* a = new Probe(&deaths);
  Probe* b = new Probe(*a);
  *b = *a;  // assignment keeps both handles
  EXPECT_EQ(0, mrvDeleteObject(static_cast<MRVObject*>(a)));
  EXPECT_TRUE(MRVObject::isLiveHandle(static_cast<MRVObject*>(b)));
  EXPECT_EQ(0, mrvDeleteObject(static_cast<MRVObject*>(b)));
  EXPECT_EQ(2, deaths);
}

TEST(MrvDeleteObject, RacingReleasesDeleteOnce)
{
  for (int round = 0; round < 100; ++round) {
    std::atomic<int> deaths{0}, successes{0}, go{0};
    MRVObject* h = new Probe(&deaths);
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; ++t)
      pool.emplace_back([&] {
        while (go.load() == 0) {
        }
        if (mrvDeleteObjectAPI(h) == 0)
          ++successes;
      });
    go = 1;
    for (std::thread& th : pool)
      th.join();
    ASSERT_EQ(1, successes) << "round " << round;
    ASSERT_EQ(1, deaths) << "round " << round;
  }
}

// The logged entry point's BEGIN and END entries, in a child that switched the
// call log on.
TEST(MrvDeleteObject, EntryPointLogsBeginAndResult)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const char* const kVar = "MRVAPI_TEST_DELETE_LOG";
  std::unique_ptr<apitest::TempDir> own;
  std::string path;
  if (const char* inherited = std::getenv(kVar)) {
    path = inherited;
  } else {
    own = std::make_unique<apitest::TempDir>();
    path = own->file("morvelan.log");
    ::setenv(kVar, path.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        ::setenv("MORVELAN_CALL_LOG", "file", 1);
        if (::chdir(std::filesystem::path(path).parent_path().c_str()) != 0)
          ::_exit(2);
        std::atomic<int> deaths{0};
        const int a = mrvDeleteObject(nullptr);
        const int b = mrvDeleteObject(static_cast<MRVObject*>(new Probe(&deaths)));
        ::_exit(a == 20 && b == 0 && deaths == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kVar);
  const std::vector<std::string> got = apitest::lines(path);
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ(0u, got[0].rfind("INFO. ", 0));
  EXPECT_NE(std::string::npos, got[0].find("Funkcja: mrvDeleteObject. tid ")) << got[0];
  EXPECT_NE(std::string::npos, got[0].find(": BEGIN. ")) << got[0];
  EXPECT_EQ(0u, got[1].rfind("ERROR. ", 0)) << got[1];
  EXPECT_NE(std::string::npos, got[1].find(": END. Wynik: 20. ")) << got[1];
  EXPECT_EQ(0u, got[3].rfind("INFO. ", 0)) << got[3];
  EXPECT_NE(std::string::npos, got[3].find(": END. Wynik: 0. ")) << got[3];
}

}  // namespace

// Objects of the library's own types that the interface hands out are released
// as their own type, once; an object reached inside another one, or never
// handed out, is no handle.
TEST(MrvDeleteObject, HandedOutCertificatesNamesAndListsAreReleased)
{
  apitest::TempDir dir;
  const std::string cmd = "cd " + dir.path() +
                          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem"
                          " -subj /CN=release -days 1 -out c.pem 2>/dev/null && cat c.pem c.pem > two.pem";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  SignedCertificate* cert = nullptr;
  ASSERT_EQ(0, mrvAllocateCertFromFile(dir.file("c.pem").c_str(), &cert));
  DistinguishedName* subject = nullptr;
  ASSERT_EQ(0, mrvGetCopyOfSubjectDn(cert, &subject));
  CertificateList* list = nullptr;
  ASSERT_EQ(0, mrvAllocateCertsFromFile(dir.file("two.pem").c_str(), 1, &list));
  SignedCertificate* copy = nullptr;
  ASSERT_EQ(0, mrvGetCopyOfCertFromList(list, 1, &copy));
  SignedCertificate notHandedOut(*cert);

  // A certificate inside the list is the list's.
  EXPECT_EQ(20, mrvDeleteObject(list->GetAt(list->GetHeadPosition())));
  EXPECT_EQ(20, mrvDeleteObject(&notHandedOut));
  for (void* handle : {static_cast<void*>(cert), static_cast<void*>(subject), static_cast<void*>(list),
                       static_cast<void*>(copy)}) {
    EXPECT_EQ(0, mrvDeleteObject(handle));
    EXPECT_EQ(20, mrvDeleteObject(handle));
  }
}
