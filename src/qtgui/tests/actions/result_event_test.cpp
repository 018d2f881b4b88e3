// The result event's list (kept in the task record), the progress reporter
// of the downloads and the signature status record.
#include <QCoreApplication>
#include <QVariant>
#include <QWeakPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/MVResultEvent.h"
#include "gui_support.h"

namespace {

// One addResult call of a row: atFront true puts the entry at index 0, false appends it after
// those already there.
struct Added {
  int code;
  const char* text;  // null: an empty text
  bool atFront;
};

// `stored` is expected of every addResult call in the row, so accepted and refused additions
// cannot share a row; with an empty `added` it is not checked at all.
struct ResultCase {
  const char* what;
  bool withTask;
  std::vector<Added> added;
  bool stored;                  // addResult's answer
  std::vector<int> codes;       // the list afterwards, index by index
  // The texts in list order, joined with no separator; the trailing blanks in some rows' texts are
  // what keeps the words apart.
  const char* report;
};

// googletest finds this by argument-dependent lookup, so it must stay in ResultCase's namespace;
// otherwise a failure prints the row's raw bytes.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.what; }

class ResultEventList : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultEventList, KeepsOrderCodesAndReport)
{
  const ResultCase& c = GetParam();
  MVResultEvent event;
  // QEvent::User is 1000, so the event types expected in these tests lie in Qt's range for custom
  // events.
  EXPECT_EQ(1001, static_cast<int>(event.type()));
  EXPECT_EQ(nullptr, event.treeItem);
  if (c.withTask)
    event.task = QSharedPointer<MVTaskParam>::create(MRV_OP_TIMESTAMP);
  for (const Added& a : c.added)
    EXPECT_EQ(c.stored, event.addResult(a.code, QString::fromUtf8(a.text ? a.text : ""), MRV_OP_TIMESTAMP, a.atFront));

  // Fatal on a mismatch, because both loops below take their indexes from the expected size.
  ASSERT_EQ(static_cast<int>(c.codes.size()), event.getTaskResultsCount());
  for (int i = 0; i < static_cast<int>(c.codes.size()); ++i) {
    EXPECT_EQ(c.codes[i], event.getResultCode(i)) << i;
    // Starts at the opposite of the expected value, so the check passes only if getResult writes
    // the flag; the loop for outside indexes starts from false for the same reason.
    bool notFound = true;
    const MVTaskResult r = event.getResult(i, notFound);
    EXPECT_FALSE(notFound) << i;
    EXPECT_EQ(c.codes[i], r.code) << i;
    EXPECT_EQ(MRV_OP_TIMESTAMP, r.opType) << i;
  }
  // Outside the list, before and after it.
  for (int i : {-1, static_cast<int>(c.codes.size()), static_cast<int>(c.codes.size()) + 1}) {
    // An empty list is asked at -1, 0 and 1, a list of three at -1, 3 and 4. A stored entry may
    // carry -20 as well, as in the last row, so only notFound tells a missing entry from a real
    // one.
    EXPECT_EQ(-20, event.getResultCode(i)) << i;
    bool notFound = false;
    const MVTaskResult r = event.getResult(i, notFound);
    EXPECT_TRUE(notFound) << i;
    EXPECT_EQ(-20, r.code) << i;
    EXPECT_EQ(MRV_OP_MAIN_WINDOW, r.opType) << i;
    // Must stop here on null, as the next line dereferences the pointer.
    ASSERT_FALSE(r.text.isNull()) << i;
    EXPECT_TRUE(r.text->isEmpty()) << i;
  }
  const QSharedPointer<QString> report = event.getRaport();
  ASSERT_FALSE(report.isNull());
  EXPECT_EQ(QString::fromUtf8(c.report), *report);
}

// In the third row 0 and 5 are appended and 46 then goes in front, which gives 46, 0, 5 and the
// report in that same order. Without a task both additions are refused, and the report is still a
// valid, empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultEventList,
    ::testing::Values(ResultCase{"no task", false, {{0, "A", false}, {46, "B", true}}, false, {}, ""},
                      ResultCase{"task without results", true, {}, true, {}, ""},
                      ResultCase{"in front of two appended",
                                 true,
                                 {{0, "zero ", false}, {5, "five ", false}, {46, "wrong ", true}},
                                 true,
                                 {46, 0, 5},
                                 "wrong zero five "},
                      ResultCase{"two texts joined", true, {{0, "A", false}, {0, "B", false}}, true, {0, 0}, "AB"},
                      ResultCase{"empty texts add nothing",
                                 true,
                                 {{-1, nullptr, false}, {141, "Błąd", false}, {-20, nullptr, true}},
                                 true,
                                 {-20, -1, 141},
                                 "Błąd"}),
    [](const ::testing::TestParamInfo<ResultCase>& i) {
      // Test names may hold only letters, digits and underscores, so "no task" becomes "no_task";
      // two rows must not end up with the same name.
      std::string n = i.param.what;
      for (char& ch : n)
        if (ch == ' ')
          ch = '_';
      return n;
    });

TEST(ResultEventShare, CopiesAndTheTaskSeeOneListAndTextsAreShared)
{
  auto task = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
  MVResultEvent event;
  event.task = task;
  ASSERT_TRUE(event.addResult(0, QStringLiteral("pierwszy"), MRV_OP_SIGN, false));
  MVResultEvent copy(event);
  // Added through the copy but read through the first event: 7 takes index 0 and pushes "pierwszy"
  // to index 1, the entry fetched below.
  ASSERT_TRUE(copy.addResult(7, QStringLiteral("drugi"), MRV_OP_SIGN, true));
  EXPECT_EQ(2, event.getTaskResultsCount());
  EXPECT_EQ(7, event.getResultCode(0));
  ASSERT_EQ(2, task->taskResults.size());
  bool notFound = true;
  const MVTaskResult r = event.getResult(1, notFound);
  // A copy of a result shares its text with the list's entry.
  EXPECT_EQ(task->taskResults.at(1).text.data(), r.text.data());

  // The events release the task; the tree item is the tree's, never freed here.
  QWeakPointer<MVTaskParam> weak = task;
  // From here only `event` and `copy` own the task; the weak pointer watches it without keeping it
  // alive.
  task.reset();
  {
    // A third owner for the length of this block; its end must give up exactly one reference, or
    // the two checks on `weak` below fail.
    MVResultEvent moved(copy);
  }
  event.task.reset();
  EXPECT_FALSE(weak.isNull());
  copy.task.reset();
  EXPECT_TRUE(weak.isNull());
}

TEST(AddTaskEvent, IsTypeSevenAndReleasesItsTask)
{
  auto task = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
  QWeakPointer<MVTaskParam> weak = task;
  // Never posted, so the test still owns the event and deletes it itself; Qt would delete a posted
  // one after delivery.
  auto* e = new MorvelanEventAddGuiTask;
  EXPECT_EQ(1007, static_cast<int>(e->type()));
  EXPECT_TRUE(e->task.isNull());
  e->task = task;
  task.reset();
  EXPECT_FALSE(weak.isNull());
  delete e;
  EXPECT_TRUE(weak.isNull());
}

// Records the progress events that reach it.
class ProgressSink : public QObject {
public:
  // Value and file name of each event, in order of delivery.
  std::vector<std::pair<int, QString>> seen;
  // Copies the fields out, since a posted event is gone after delivery. Other types go on to
  // QObject, which needs them for its own work such as queued calls.
  bool event(QEvent* e) override
  {
    if (e->type() != ProgressBarEvent::kType)
      return QObject::event(e);
    auto* p = static_cast<ProgressBarEvent*>(e);
    seen.emplace_back(p->value, p->fileName);
    return true;
  }
};

TEST(ProgressEmiterTest, DoneAndProgressPostOneEventEach)
{
  // Declared before the emitter, so it is destroyed after the object that was given its address.
  ProgressSink sink;
  ProgressEmiter emiter(nullptr);
  // Without a receiver nothing is posted anywhere.
  emiter.emitDone();
  QCoreApplication::processEvents();
  emiter.setEventReceiver(&sink);
  emiter.emitDone();
  QCoreApplication::processEvents();
  ASSERT_EQ(1u, sink.seen.size());
  EXPECT_EQ(100, sink.seen[0].first);
  EXPECT_TRUE(sink.seen[0].second.isEmpty());
  // Slots, as the download tasks reach them through queued calls.
  ASSERT_TRUE(QMetaObject::invokeMethod(&emiter, "emitProgress", Qt::QueuedConnection));
  // Two deliveries are needed: the queued call runs the slot, and the event it posts must then
  // reach the sink.
  EXPECT_TRUE(guitest::spinUntil([&] { return sink.seen.size() == 2; }, 5000));
  // The earlier 100 from emitDone does not carry over into the progress value.
  EXPECT_EQ(0, sink.seen[1].first);
  EXPECT_TRUE(sink.seen[1].second.isEmpty());

  EXPECT_FALSE(emiter.isCanceled());
  emiter.setCanceled(true);
  EXPECT_TRUE(emiter.isCanceled());
  emiter.setCanceled(false);
  EXPECT_FALSE(emiter.isCanceled());
}

TEST(SignatureStatus, TravelsInAVariantUnderItsName)
{
  // Looks the type up by name at run time and gives UnknownType if nothing has registered that
  // name yet.
  const int id = QMetaType::type("GuiSignatureStatus");
  ASSERT_NE(static_cast<int>(QMetaType::UnknownType), id);
  EXPECT_EQ(id, guiSignatureStatusTypeId());
  const GuiSignatureStatus none;
  EXPECT_EQ(0, none.status);
  EXPECT_EQ(0, none.flags);
  EXPECT_EQ(0, none.reason);
  EXPECT_EQ(0, none.evidenceTime);
  // Four different values, so swapped fields would show; the last exceeds 2147483647 and would not
  // survive a signed 32-bit field.
  const QVariant v = QVariant::fromValue(GuiSignatureStatus(4, 1, 17, 4102444800L));
  EXPECT_EQ(id, v.userType());
  const GuiSignatureStatus back = v.value<GuiSignatureStatus>();
  EXPECT_EQ(4, back.status);
  EXPECT_EQ(1, back.flags);
  EXPECT_EQ(17, back.reason);
  EXPECT_EQ(4102444800L, back.evidenceTime);
}

}  // namespace

namespace {

TEST(ProgressEvent, StartsEmptyAndTravelsByValue)
{
  ProgressBarEvent e;
  EXPECT_EQ(1002, static_cast<int>(e.type()));
  EXPECT_EQ(0, e.value);
  EXPECT_TRUE(e.fileName.isEmpty());
  e.setValue(40);
  e.setFileName(QStringLiteral("/tmp/a.pdf"));
  e.setFileName(QStringLiteral("b.xml"));  // replaces, not appends
  // The copy must keep the event type along with the value and name, as receivers choose their
  // cast by type.
  const ProgressBarEvent copy(e);
  EXPECT_EQ(1002, static_cast<int>(copy.type()));
  EXPECT_EQ(40, copy.value);
  EXPECT_EQ(QStringLiteral("b.xml"), copy.fileName);
}

}  // namespace
