#include "PtrList.h"
#include "ZirizException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int blocks(const PointerList& l)
{
  int n = 0;
  for (PointerListBlock* b = l.m_pBlockChain; b; b = b->pNext) ++n;
  return n;
}

std::string contents(const PointerList& l)
{
  std::string s;
  for (__ListPosition* p = l.GetHeadPosition(); p;) s += *static_cast<const char*>(PointerList::GetNext(p));
  // The backward links must tell the same story.
  std::string r;
  for (__ListPosition* p = l.GetTailPosition(); p;) r.insert(r.begin(), *static_cast<const char*>(PointerList::GetPrev(p)));
  EXPECT_EQ(s, r);
  EXPECT_EQ(static_cast<int>(s.size()), l.m_nCount);
  return s;
}

char A = 'A', B = 'B', C = 'C', D = 'D', E = 'E';

// Counts live instances, to see which lists delete their elements.
struct Tracked {
  static int alive;
  Tracked() { ++alive; }
  virtual ~Tracked() { --alive; }
};
int Tracked::alive = 0;

}  // namespace

TEST(PtrListBasics, BlocksGrowAndAreReleasedWhenEmpty)
{
  PointerList l(8);
  std::vector<char> items(9, 'x');
  for (auto& c : items) l.AddTail(&c);
  EXPECT_EQ(l.m_nCount, 9);
  EXPECT_EQ(blocks(l), 2);
  for (int i = 0; i < 8; ++i) l.RemoveHead();
  EXPECT_EQ(blocks(l), 2);  // nodes are recycled, not released, while elements remain
  l.RemoveTail();
  EXPECT_EQ(blocks(l), 0);
  EXPECT_EQ(l.m_pNodeHead, nullptr);
  EXPECT_EQ(l.m_pNodeFree, nullptr);
  EXPECT_THROW(PointerList(0), ZirizException);
  PointerListBlock* chain = nullptr;
  EXPECT_THROW(PointerListBlock::Create(chain, 0, 8), ZirizException);
}

TEST(PtrListBasics, InsertRemoveAndFind)
{
  PointerList l(2);
  __ListPosition* pb = l.AddTail(&B);
  l.InsertBefore(pb, &A);
  __ListPosition* pd = l.InsertAfter(pb, &D);
  l.InsertBefore(pd, &C);
  l.InsertAfter(nullptr, &E);
  EXPECT_EQ(contents(l), "ABCDE");
  EXPECT_EQ(l.RemoveAt(pd), &D);
  EXPECT_EQ(contents(l), "ABCE");
  EXPECT_EQ(l.RemoveHead(), &A);
  EXPECT_EQ(l.RemoveTail(), &E);
  EXPECT_EQ(contents(l), "BC");
  l.InsertBefore(nullptr, &A);
  EXPECT_EQ(contents(l), "ABC");

  // Find skips the node it starts from.
  __ListPosition* pa = l.AddTail(&A);
  EXPECT_EQ(l.Find(&A), l.m_pNodeHead);
  EXPECT_EQ(l.Find(&A, l.m_pNodeHead), pa);
  EXPECT_EQ(l.Find(&A, pa), nullptr);
  EXPECT_EQ(l.Find(&D), nullptr);

  EXPECT_EQ(l.FindIndex(0), l.m_pNodeHead);
  EXPECT_EQ(PointerList::GetAt(l.FindIndex(2)), &C);
  EXPECT_EQ(PointerList::GetAt(l.FindIndexReverse(1)), &C);
  EXPECT_EQ(l.FindIndex(4), nullptr);
  EXPECT_EQ(l.FindIndexReverse(4), nullptr);
  EXPECT_THROW(l.FindIndex(-1), ZirizException);

  PointerList empty(8);
  EXPECT_THROW(empty.RemoveTail(), ZirizException);
  EXPECT_THROW(empty.RemoveHead(), ZirizException);
  try {
    empty.RemoveTail();
  } catch (const ZirizException& e) {
    EXPECT_NE(std::string(e.what()).find("Assertion m_pNodeTail != NULL failed in "), std::string::npos);
  }
}

TEST(PtrListBasics, AddAndMoveLists)
{
  PointerList ab(8), c(8);
  ab.AddTail(&A);
  ab.AddTail(&B);
  c.AddTail(&C);
  c.AddListToHead(ab);
  EXPECT_EQ(contents(c), "ABC");
  EXPECT_EQ(contents(ab), "AB");
  c.AddListToTail(ab);
  EXPECT_EQ(contents(c), "ABCAB");
  c.AddListToTail(c);  // adding a list to itself doubles it once
  EXPECT_EQ(contents(c), "ABCABABCAB");

  PointerList c2(8);
  c2.AddTail(&C);
  c2.MoveListToHead(std::move(ab));
  EXPECT_EQ(contents(c2), "ABC");
  EXPECT_EQ(ab.m_nCount, 0);
  EXPECT_EQ(blocks(ab), 0);
  PointerList de(8);
  de.AddTail(&D);
  de.AddTail(&E);
  c2.MoveListToTail(std::move(de));
  EXPECT_EQ(contents(c2), "ABCDE");
  EXPECT_EQ(de.m_nCount, 0);

  PointerList moved(std::move(c2));
  EXPECT_EQ(contents(moved), "ABCDE");
  EXPECT_EQ(c2.m_nCount, 0);
  PointerList target(3);
  target.AddTail(&A);
  target = std::move(moved);
  EXPECT_EQ(contents(target), "ABCDE");
  EXPECT_EQ(target.m_nNodesPerBlock, 8);
}

TEST(PtrListTyped, OwnershipRules)
{
  Tracked::alive = 0;
  {
    TypedPointerList<Tracked> owning(true, 8);
    owning.AddNewTail();
    owning.AddNewTail();
    owning.AddTail(nullptr);  // null entries are skipped when cleaning
    Tracked* t = owning.AddNewTail();
    EXPECT_EQ(Tracked::alive, 3);
    owning.Delete(t);
    EXPECT_EQ(Tracked::alive, 2);
    owning.Clean();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(owning.m_nCount, 0);
    owning.AddNewTail();
  }
  EXPECT_EQ(Tracked::alive, 0);  // the destructor deletes owned elements

  std::vector<Tracked*> outside{new Tracked, new Tracked, new Tracked};
  {
    TypedPointerList<Tracked> refs(false, 8);
    for (Tracked* t : outside) refs.AddTail(t);
    refs.Clean();
    EXPECT_EQ(Tracked::alive, 3);
    for (Tracked* t : outside) refs.AddTail(t);
    // DeleteTail and Delete delete whatever the flag says.
    refs.DeleteTail();
    refs.Delete(outside[0]);
    EXPECT_EQ(Tracked::alive, 1);
    Tracked stranger;
    refs.Delete(&stranger);  // not in the list: nothing happens
    EXPECT_EQ(refs.m_nCount, 1);
  }
  EXPECT_EQ(Tracked::alive, 1);
  delete outside[1];
  TypedPointerList<Tracked> empty;
  EXPECT_THROW(empty.DeleteTail(), ZirizException);
}

TEST(PtrListText, CopiesAndSearches)
{
  TextStringList l;
  __ListPosition* p = l.AddTail("abcdef", 3);
  EXPECT_STREQ(TextStringList::GetAt(p), "abc");
  char* fresh = l.AddNewTail(5);
  EXPECT_EQ(std::string(fresh, 6), std::string(6, '\0'));
  std::memcpy(fresh, "hello", 5);
  l.AddHead("first");
  l.InsertAfter(p, "mid");
  EXPECT_THROW(l.AddTail(nullptr), ZirizException);
  EXPECT_THROW(l.SetAt(nullptr, "x"), ZirizException);
  EXPECT_THROW(l.SetAt(p, nullptr), ZirizException);
  EXPECT_EQ(l.GetCount(), 4);

  // FindText includes its start position, unlike PointerList::Find.
  EXPECT_EQ(l.FindText("abc"), p);
  EXPECT_EQ(l.FindText("abc", p), p);
  EXPECT_EQ(l.FindText("abc", p->pNodeNext), nullptr);
  EXPECT_EQ(l.FindText("ABC"), nullptr);
  EXPECT_EQ(l.FindTextNoCase("ABC"), p);
  EXPECT_EQ(l.FindTextNoCase("ABCD"), nullptr);
  l.SetNewAt(p, 0);
  EXPECT_EQ(l.FindText(nullptr), p);  // null and empty texts are equal
  l.SetAt(p, "again");
  EXPECT_STREQ(TextStringList::GetAt(p), "again");

  TextStringList copy(l);
  l.SetAt(l.GetHeadPosition(), "changed");
  std::vector<std::string> texts;
  for (__ListPosition* q = copy.GetHeadPosition(); q;) texts.push_back(TextStringList::GetNext(q));
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "again", "mid", "hello"}));

  TextStringList xy;
  xy.AddTail("x");
  xy.AddTail("y");
  TextStringList z;
  z.AddTail("z");
  z.AddListToHead(xy);
  z.AddListToTail(xy);
  texts.clear();
  for (__ListPosition* q = z.GetHeadPosition(); q;) texts.push_back(TextStringList::GetNext(q));
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "z", "x", "y"}));
  EXPECT_NE(TextStringList::GetAt(z.GetHeadPosition()), TextStringList::GetAt(xy.GetHeadPosition()));
}
