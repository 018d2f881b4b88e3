// Wiping of PIN copies: the sole holder's buffer is overwritten, a buffer that
// another holder still reads is left to it, and the engine's caches are
// overwritten in place when it goes.
#include <gtest/gtest.h>

#include <QString>

#include <memory>

#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"

namespace {

bool allNul(const QString& s)
{
  for (const QChar c : s)
    if (c.unicode() != 0)
      return false;
  return true;
}

TEST(GuiSecret, WipeLeavesASharedBufferToItsOtherHolder)
{
  QString pin = QStringLiteral("123456");
  QString other = pin;  // shares the buffer
  mvWipe(pin);
  EXPECT_TRUE(pin.isEmpty());
  EXPECT_EQ(QStringLiteral("123456"), other);
}

TEST(GuiSecret, AppendedCopyIsIndependent)
{
  QString typed = QString::fromLatin1("9876");  // a buffer of its own, as typed text has
  QString target;
  mvAppendCopy(target, typed);
  // A wipe in place of the typed text must not reach the copy.
  mvWipeInPlace(typed);
  EXPECT_TRUE(allNul(typed));
  EXPECT_EQ(QStringLiteral("9876"), target);
  mvAppendCopy(target, QStringLiteral("54"));
  EXPECT_EQ(QStringLiteral("987654"), target);
}

TEST(GuiSecret, LiteralsAreLeftAlone)
{
  QString literal = QStringLiteral("stala");
  mvWipeInPlace(literal);
  EXPECT_EQ(QStringLiteral("stala"), literal);
}

TEST(GuiSecret, WipeOfBytes)
{
  QByteArray bytes("1234");
  const char* data = bytes.constData();
  QByteArray keep = bytes;  // shared: untouched
  mvWipe(bytes);
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_EQ(QByteArray("1234"), keep);
  EXPECT_EQ(data, keep.constData());
}

TEST(GuiSecret, EngineOverwritesItsPinCachesWhenDestroyed)
{
  auto engine = std::make_unique<MrvGuiCtx>();
  engine->cachedPin = QString::fromLatin1("1234");
  engine->sealPin = QString::fromLatin1("haslo-pieczeci");
  engine->pin2 = QString::fromLatin1("22");
  // Holders of the same buffers see what the destructor left there.
  const QString a = engine->cachedPin, b = engine->sealPin, c = engine->pin2;
  engine.reset();
  EXPECT_EQ(4, a.size());
  EXPECT_TRUE(allNul(a));
  EXPECT_EQ(14, b.size());
  EXPECT_TRUE(allNul(b));
  EXPECT_TRUE(allNul(c));
}

TEST(GuiSecret, ClearPinForgetsEveryCache)
{
  MrvGuiCtx engine;
  engine.cachedPin = QStringLiteral("1234");
  engine.pin2 = QStringLiteral("5678");
  engine.pinTokenLabel = QStringLiteral("token");
  engine.clearPinInt();
  EXPECT_TRUE(engine.cachedPin.isEmpty());
  EXPECT_TRUE(engine.pin2.isEmpty());
  EXPECT_TRUE(engine.pinTokenLabel.isEmpty());
}

}  // namespace
