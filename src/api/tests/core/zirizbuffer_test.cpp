// The failure text (each thread's own) and the process-wide report text:
// null ignored, empty clears, concurrent replacements never tear, and a
// thread never reads another's failure text.
#include "src/api/core/reporttext_int.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/zirizbuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "src/src/profiles/mrvprofile_store.h"
#include "src/src/profiles/mrvprofilefilereader.h"

namespace {

// Both process-wide texts behind one shape, so that every case runs on both.
struct TextStore {
  const char* name;
  std::function<void(const char*)> set;
  std::function<std::string()> get;
};

const TextStore kStores[] = {
    {"failure text", [](const char* t) { ZirizTextBuffer::getInstance()->setZirizTxt(t); },
     [] {
       std::string s = "stale";
       ZirizTextBuffer::getInstance()->getZirizTxt(s);
       return s;
     }},
    {"report text", [](const char* t) { mrvSetReportTextNoCtx(t); }, [] { return reportTextNoCtx(); }},
    // The C form hands out a copy with its zero in a buffer of the interface's.
    {"report text (C)", [](const char* t) { mrvSetReportTextNoCtx(t); },
     [] {
       char* text = nullptr;
       long len = -1;
       if (mrvGetReportTextNoCtx(&text, &len) != 0 || text == nullptr || len < 0 || text[len] != '\0')
         return std::string("not handed out");
       std::string copy(text, static_cast<std::size_t>(len));
       return mrvDeleteBuffer(text, len) == 0 ? copy : std::string("not released");
     }},
};

TEST(ProcessTexts, NullIsIgnoredAndEmptyClears)
{
  for (const TextStore& st : kStores) {
    st.set("Assertion x failed in src/api/a.cpp:12");
    EXPECT_EQ("Assertion x failed in src/api/a.cpp:12", st.get()) << st.name;
    st.set(nullptr);
    EXPECT_EQ("Assertion x failed in src/api/a.cpp:12", st.get()) << st.name;
    st.set("Błąd parsowania\nNie znaleziono");
    EXPECT_EQ("Błąd parsowania\nNie znaleziono", st.get()) << st.name;
    st.set("");
    EXPECT_EQ("", st.get()) << st.name;
  }
  EXPECT_EQ(ZirizTextBuffer::getInstance(), ZirizTextBuffer::getInstance());
}

TEST(ProcessTexts, ReportTextClears)
{
  mrvSetReportTextNoCtx("report");
  mrvClearReportTextNoCtx();
  EXPECT_EQ("", reportTextNoCtx());
  mrvClearReportTextNoCtx();
  EXPECT_EQ("", reportTextNoCtx());
  long len = 0;
  char* text = nullptr;
  EXPECT_EQ(20, mrvGetReportTextNoCtx(nullptr, &len));
  EXPECT_EQ(20, mrvGetReportTextNoCtx(&text, nullptr));
  EXPECT_EQ(nullptr, text);
}

// Threads that keep failure texts at the same time each read back their own,
// and the text of the thread that started them stays as it was.
TEST(ProcessTexts, EachThreadKeepsItsOwnFailureText)
{
  ZirizTextBuffer* buffer = ZirizTextBuffer::getInstance();
  buffer->setZirizTxt("the starting thread's");
  std::atomic<int> foreign{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 6; ++t)
    pool.emplace_back([&, t] {
      const std::string own(1 + 300 * t, static_cast<char>('a' + t));
      std::string read = "stale";
      buffer->getZirizTxt(read);
      if (!read.empty())
        ++foreign;
      for (int i = 0; i < 2000; ++i) {
        buffer->setZirizTxt(own.c_str());
        buffer->getZirizTxt(read);
        if (read != own)
          ++foreign;
      }
    });
  for (std::thread& th : pool)
    th.join();
  EXPECT_EQ(0, foreign);
  std::string mine;
  buffer->getZirizTxt(mine);
  EXPECT_EQ("the starting thread's", mine);
  buffer->setZirizTxt("");
}

TEST(ProcessTexts, ConcurrentReplacementsNeverTear)
{
  // The report text is the process's: the failure text is each thread's own
  // (above).
  for (const TextStore& st : kStores) {
    if (std::string(st.name) == "failure text")
      continue;
    // Texts of different lengths, so that a torn copy would not be one of them.
    std::vector<std::string> texts;
    for (int t = 0; t < 6; ++t)
      texts.push_back(std::string(1 + 300 * t, static_cast<char>('a' + t)));
    const std::set<std::string> valid(texts.begin(), texts.end());
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; ++t)
      pool.emplace_back([&, t] {
        for (int i = 0; i < 2000; ++i)
          st.set(texts[t].c_str());
      });
    std::thread reader([&] {
      while (!stop) {
        const std::string s = st.get();
        if (!s.empty() && valid.count(s) == 0)
          ++bad;
      }
    });
    for (std::thread& th : pool)
      th.join();
    stop = true;
    reader.join();
    EXPECT_EQ(0, bad) << st.name;
    EXPECT_EQ(1u, valid.count(st.get())) << st.name;
    st.set("");
  }
}

}  // namespace

// A profile file that the reader cannot use is reported in the process-wide report
// text; a good read clears it.
TEST(ProcessTexts, ProfileFileReaderReportsIntoTheReportText)
{
  char dirTemplate[] = "/tmp/reporttext.XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string file = std::string(dirTemplate) + "/profiles.conf";
  setDefaultCfgFileName(PROFILE_MEDIA_USER, file.c_str());
  {
    std::ofstream(file) << "\\other\\x[l] = 1\n";
  }
  mrvClearReportTextNoCtx();
  MrvProfileFileReader reader;
  EXPECT_FALSE(reader.read(PROFILE_MEDIA_USER));
  EXPECT_EQ(reportTextNoCtx().rfind("Błąd parsowania pliku konfiguracyjnego z profilami MORVELAN: " + file, 0),
            0u)
      << reportTextNoCtx();
  {
    std::ofstream(file) << "\\profile\\A\\type[l] = 1\n\\profile\\A\\dbtype[s] = \"morvelan\"\n"
                           "\\profile\\A\\db[s] = \"/d\"\n\\profile\\A\\Pkcs12File[s] = \"/k\"\n";
  }
  EXPECT_TRUE(reader.read(PROFILE_MEDIA_USER));
  EXPECT_EQ(reportTextNoCtx(), "");
  setDefaultCfgFileName(PROFILE_MEDIA_USER, nullptr);
  std::remove(file.c_str());
  rmdir(dirTemplate);
}
