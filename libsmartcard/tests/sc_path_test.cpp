// Card file paths: resolution against a directory, the part below a
// directory, comparison and the listing of what lies inside a directory.
#include <gtest/gtest.h>

#include <vector>

#include "ZirizException.h"
#include "sc_path.h"

namespace {

using Ids = std::vector<unsigned short>;

Ids idsOf(const unsigned short* p, unsigned short n) { return p == nullptr ? Ids() : Ids(p, p + n); }
Ids idsOf(const SCPath& p) { return idsOf(p.GetIds(), p.GetLength()); }
const unsigned short* ptr(const Ids& v) { return v.empty() ? nullptr : v.data(); }
unsigned short len(const Ids& v) { return static_cast<unsigned short>(v.size()); }

TEST(SCPath, BorrowedArrayIsNeverWritten)
{
  unsigned short caller[2] = {0x5015, 0x4401};
  {
    SCPath p(caller, 2, false);
    const unsigned short root = 0x3F00;
    ASSERT_TRUE(p.Prepend(&root, 1));
    EXPECT_EQ(idsOf(p), (Ids{0x3F00, 0x5015, 0x4401}));
    const unsigned short more = 0x0001;
    ASSERT_TRUE(p.Append(&more, 1));
    EXPECT_EQ(idsOf(p), (Ids{0x3F00, 0x5015, 0x4401, 0x0001}));
  }
  // The destructor left the caller's array alone and nothing was written into it.
  EXPECT_EQ(caller[0], 0x5015);
  EXPECT_EQ(caller[1], 0x4401);

  SCPath q(caller, 2, false);
  const unsigned short one = 0x1234;
  ASSERT_TRUE(q.Set(&one, 1));
  EXPECT_EQ(caller[0], 0x5015);
  EXPECT_EQ(idsOf(q), (Ids{0x1234}));
}

TEST(SCPath, SetAppendPrependChange)
{
  SCPath p(Ids{0x3F00, 0x5015, 0x4401}.data(), 3);
  const unsigned short* before = p.GetIds();
  const unsigned short one = 0x2F00;
  ASSERT_TRUE(p.Set(&one, 1));
  EXPECT_EQ(p.GetIds(), before) << "a shorter Set keeps the buffer";
  EXPECT_EQ(idsOf(p), (Ids{0x2F00}));
  ASSERT_TRUE(p.Set(nullptr, 0));
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.GetIds(), nullptr);

  // Prepend in place (room in the buffer) and into a new buffer.
  for (bool room : {true, false}) {
    // A three-identifier buffer holding two has room for one more.
    SCPath q(Ids{0x1111, 0x1111, 0x1111}.data(), room ? 3 : 2);
    q.Set(Ids{0x5015, 0x4401}.data(), 2);
    const unsigned short mf = 0x3F00;
    ASSERT_TRUE(q.Prepend(&mf, 1));
    EXPECT_EQ(idsOf(q), (Ids{0x3F00, 0x5015, 0x4401})) << "room " << room;
  }

  SCPath c(Ids{0x3F00}.data(), 1);
  ASSERT_TRUE(c.Change(Ids{0x3F00, 0x5015}.data(), 2));
  EXPECT_EQ(idsOf(c), (Ids{0x3F00, 0x5015}));
  ASSERT_TRUE(c.Change(Ids{0x4401}.data(), 1));
  EXPECT_EQ(idsOf(c), (Ids{0x3F00, 0x5015, 0x4401}));
  ASSERT_TRUE(c.Change(nullptr, 0));
  EXPECT_TRUE(c.IsEmpty());
}

TEST(SCPath, CopyDropsAid)
{
  SCPath p(Ids{0x3F00, 0x5015}.data(), 2);
  const unsigned char aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63};
  ASSERT_TRUE(p.SetAid(aid, sizeof aid));
  EXPECT_TRUE(p.IsAidValid());
  SCPath copy(p);
  EXPECT_FALSE(copy.IsAidValid());
  EXPECT_EQ(idsOf(copy), idsOf(p));
  ASSERT_TRUE(p.SetAid(nullptr, 0));
  EXPECT_FALSE(p.IsAidValid());
}

TEST(SCPath, GetAbsoluteTable)
{
  struct Case {
    const char* name;
    Ids path, base;
    bool ok;
    Ids want;
  } cases[] = {
      {"relative, no base", {0x4401}, {}, true, {0x3F00, 0x4401}},
      {"relative, absolute base", {0x4401}, {0x3F00, 0x5015}, true, {0x3F00, 0x5015, 0x4401}},
      {"relative base refused", {0x4401}, {0x5015}, false, {}},
      {"absolute path, no base", {0x3F00, 0x2F00}, {}, true, {0x3F00, 0x2F00}},
      {"absolute path ignores base", {0x3F00, 0x2F00}, {0x3F00, 0x5015}, true, {0x3F00, 0x2F00}},
      {"empty path is the base", {}, {0x3F00, 0x5015}, true, {0x3F00, 0x5015}},
      {"empty path, no base", {}, {}, true, {0x3F00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCPath p(ptr(c.path), len(c.path));
    unsigned short n = 99;
    const unsigned short* abs = p.GetAbsolute(ptr(c.base), len(c.base), &n);
    if (!c.ok) {
      EXPECT_EQ(abs, nullptr);
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(idsOf(abs, n), c.want);
    if (!c.path.empty() && c.path[0] == 0x3F00) {
      EXPECT_EQ(abs, p.GetIds()) << "an absolute path answers its own buffer";
    }
    // The same through SetAbsolute, which leaves an unchanged path on failure.
    SCPath q(ptr(c.path), len(c.path));
    EXPECT_TRUE(q.SetAbsolute(ptr(c.base), len(c.base)));
    EXPECT_EQ(idsOf(q), c.want);
  }
  SCPath rel(Ids{0x4401}.data(), 1);
  EXPECT_FALSE(rel.SetAbsolute(Ids{0x5015}.data(), 1));
  EXPECT_EQ(idsOf(rel), (Ids{0x4401}));
  // Resolving into itself.
  SCPath base(Ids{0x3F00, 0x5015}.data(), 2);
  ASSERT_TRUE(rel.GetAbsolute(base, rel));
  EXPECT_EQ(idsOf(rel), (Ids{0x3F00, 0x5015, 0x4401}));
}

TEST(SCPath, GetRelativeTable)
{
  struct Case {
    const char* name;
    Ids path, base;
    bool ok;
    Ids rest;
  } cases[] = {
      {"one below", {0x3F00, 0x5015, 0x4401}, {0x3F00, 0x5015}, true, {0x4401}},
      {"the base itself", {0x3F00, 0x5015}, {0x3F00, 0x5015}, true, {}},
      {"above the base", {0x3F00}, {0x3F00, 0x5015}, false, {}},
      {"beside the base", {0x3F00, 0x5016, 0x4401}, {0x3F00, 0x5015}, false, {}},
      {"relative path", {0x5015, 0x4401}, {0x3F00}, false, {}},
      {"relative base", {0x3F00, 0x5015}, {0x5015}, false, {}},
      {"no base is the root", {0x3F00, 0x5015}, {}, true, {0x5015}},
      {"empty path is the root", {}, {0x3F00}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned short n = 77;
    const unsigned short* r = SCPath::GetRelative(ptr(c.path), len(c.path), ptr(c.base), len(c.base), &n);
    if (!c.ok) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(n, 77) << "the length is written only on success";
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(idsOf(r, n), c.rest);
  }
}

TEST(SCPath, CompareAndKinds)
{
  const unsigned short mf = 0x3F00;
  EXPECT_TRUE(SCPath::ComparePaths(nullptr, 0, &mf, 1));
  EXPECT_TRUE(SCPath::ComparePaths(&mf, 1, nullptr, 0));
  EXPECT_FALSE(SCPath::ComparePaths(Ids{0x3F00, 0x5015}.data(), 2, Ids{0x5015}.data(), 1));
  EXPECT_FALSE(SCPath::ComparePaths(Ids{0x3F00, 0x5015}.data(), 2, Ids{0x3F00, 0x5016}.data(), 2));
  EXPECT_TRUE(SCPath::IsAbsolutePath(nullptr, 0));
  EXPECT_FALSE(SCPath::IsAbsolutePath(Ids{0x5015}.data(), 1));
  EXPECT_TRUE(SCPath::IsRootPath(&mf, 1));
  EXPECT_FALSE(SCPath::IsRootPath(Ids{0x3F00, 0x5015}.data(), 2));
}

TEST(SCPathList, GetListByKind)
{
  SCPathList list(true);
  ASSERT_TRUE(list.AddPathIfNotExist(Ids{0x3F00, 0x5015, 0x4401}.data(), 3));
  ASSERT_TRUE(list.AddPathIfNotExist(Ids{0x3F00, 0x5015, 0x4402, 0x0001}.data(), 4));
  ASSERT_TRUE(list.AddPathIfNotExist(Ids{0x3F00, 0x2F00}.data(), 2));
  ASSERT_TRUE(list.AddPathIfNotExist(Ids{0x3F00, 0x5015, 0x4401}.data(), 3));
  EXPECT_EQ(list.GetCount(), 3) << "an equal path is not added twice";

  const Ids dir{0x3F00, 0x5015};
  unsigned short count = 0;
  ASSERT_TRUE(list.GetList(dir.data(), 2, SCPathList::LIST_ALL, nullptr, &count));
  EXPECT_EQ(count, 2);

  struct Case {
    SCPathList::ListFilesType type;
    Ids want;
  } cases[] = {
      {SCPathList::LIST_ALL, {0x4401, 0x4402}},
      {SCPathList::LIST_FILES, {0x4401}},
      {SCPathList::LIST_SUBDIRS, {0x4402}},
  };
  for (const Case& c : cases) {
    unsigned short out[4] = {};
    unsigned short n = 4;
    ASSERT_TRUE(list.GetList(dir.data(), 2, c.type, out, &n));
    EXPECT_EQ(idsOf(out, n), c.want) << "type " << c.type;
  }
  unsigned short one[1];
  unsigned short small = 1;
  EXPECT_FALSE(list.GetList(dir.data(), 2, SCPathList::LIST_ALL, one, &small));
  EXPECT_EQ(small, 2);
  EXPECT_FALSE(list.GetList(Ids{0x5015}.data(), 1, SCPathList::LIST_ALL, nullptr, &count));
}

TEST(SCPathList, OwnershipRules)
{
  SCPathList refs(false);
  EXPECT_THROW(refs.AddPath(Ids{0x3F00}.data(), 1), ZirizException);
  SCPath mine(Ids{0x3F00, 0x5015}.data(), 2);
  ASSERT_TRUE(refs.AddPath(&mine));
  EXPECT_EQ(refs.FindPath(Ids{0x3F00, 0x5015}.data(), 2), &mine) << "a non-owning list keeps the pointer";
  EXPECT_TRUE(refs.RemovePath(Ids{0x3F00, 0x5015}.data(), 2));
  EXPECT_FALSE(refs.RemovePath(Ids{0x3F00, 0x5015}.data(), 2));
  EXPECT_FALSE(refs.AddPath(static_cast<const SCPath*>(nullptr)));

  SCPathList own(true);
  ASSERT_TRUE(own.AddPath(&mine));
  EXPECT_NE(own.FindPath(Ids{0x3F00, 0x5015}.data(), 2), &mine) << "an owning list stores a copy";
}

}  // namespace
