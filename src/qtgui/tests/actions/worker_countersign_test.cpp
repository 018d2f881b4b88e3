// The counter-signing worker over the real engine: after the operation,
// whatever its outcome, the task's verified signatures (msgInfo) are released
// and the task no longer points at them.
#include <QFileInfo>
#include <QTreeWidgetItem>

#include <string>

#include "actions/MVResultEvent.h"
#include "actions/MorvelanActionThreads.h"
#include "engine/addsign_fixture.h"

namespace {

using addsigntest::EngineAddSign;

struct ReleaseCase {
  const char* name;
  long timestampSetting;  // the level of forms that may be counter-signed
  std::int64_t form;
  bool succeeds;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ContrSignatureWorker : public EngineAddSign, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ContrSignatureWorker, ReleasesTheVerifiedSignatures)
{
  const ReleaseCase& c = GetParam();
  auto t = counterSignTask(c.timestampSetting, c.form);
  ASSERT_NE(nullptr, t);

  ActionThreadContrSignature worker(nullptr);
  const int rc = worker.task(t, &event);
  if (c.succeeds) {
    EXPECT_LE(rc, 10) << report();
    EXPECT_FALSE(t->temporary.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(t->temporary)) << t->temporary.toStdString();
  } else {
    EXPECT_EQ(-22, rc);
  }
  EXPECT_EQ(nullptr, t->msgInfo);
  // The engine's item of the file is still the event's.
  ASSERT_NE(nullptr, event.treeItem);
  EXPECT_EQ(t->input, event.treeItem->text(0));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ContrSignatureWorker,
                         ::testing::Values(ReleaseCase{"counterSigned", 0, 4, true},
                                           ReleaseCase{"refusedLongForm", 5, 9, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& i) { return std::string(i.param.name); });

}  // namespace
