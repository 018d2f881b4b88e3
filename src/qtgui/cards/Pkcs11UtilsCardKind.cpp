// The kind of an IDPrime card, told apart over PC/SC by the card production
// life-cycle data, the application's name and version and the card's
// identification data.
#include <QByteArray>
#include <QString>

#include <cstring>

#include "cards/Pkcs11Utils.h"
#include "mainwindow/MVGuiUtils.h"
#include "sc_atr_readerop.h"
#include "sc_card.h"
#include "sc_reader.h"

namespace {

// Shared access; the card is left as it is on disconnection.
constexpr unsigned int kConnectOptions = 0x80000000u;
constexpr unsigned short kBufferSize = 256;

const unsigned char kAid[12] = {0xA0, 0x00, 0x00, 0x00, 0x18, 0x80, 0x00, 0x00, 0x00, 0x06, 0x62, 0x40};
const char kAidText[] = "A00000001880000000066240";
const char* const kLifeCycles[] = {"40907897129170900400", "42501611198180020401", "42501611198182710401"};
const char kAppName[] = "49415320436C6173736963207634";  // "IAS Classic v4"
const char kAppVersion[] = "342E342E322E41";               // "4.4.2.A"
const char* const kCardIds[] = {"B0855956010240907897", "B0855B58010042501611"};

// The first wanted identifier found anywhere in the answer's hexadecimal text;
// empty when none is.
template <std::size_t N>
QString findFirst(const unsigned char* answer, unsigned short length, const char* const (&wanted)[N])
{
  QString hex;
  MVGuiUtils::bytesToHex(answer, length, hex);
  for (const char* w : wanted) {
    const QString id = QString::fromLatin1(w).toUpper();
    if (hex.contains(id))
      return id;
  }
  return QString();
}

QString findOne(const unsigned char* answer, unsigned short length, const char* wanted)
{
  const char* const list[] = {wanted};
  return findFirst(answer, length, list);
}

// One reader object with its card connected; disconnected and released when
// it goes.
class Connection {
public:
  explicit Connection(const QByteArray& name)
  {
    if (SelectReaderByName(&reader_, name.constData()) < 0 || reader_ == nullptr) {
      reader_ = nullptr;
      return;
    }
    if (CheckAndConnectCard(*reader_, kConnectOptions) < 0)
      return;
    card_ = dynamic_cast<SCCard*>(reader_->GetCard());
  }
  ~Connection()
  {
    if (reader_ != nullptr)
      DisconnectCard(*reader_, kConnectOptions, true);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SCCard* card() const { return card_; }

private:
  SCReader* reader_ = nullptr;
  SCCard* card_ = nullptr;
};

// Sends one command in plain; false only when it cannot be sent (the status
// word is not looked at).
bool send(SCCard& card, unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
          unsigned short dataLen, unsigned char* buffer, unsigned short* length)
{
  *length = kBufferSize;
  return card.SendCommand_noSM(0x00, ins, p1, p2, data, dataLen, buffer, length) >= 0;
}

}  // namespace

QString Pkcs11Utils::getCardTypeForThales(QString readerName)
{
  readerName.remove(QStringLiteral(" (Digital Signature Pin)"));
  const QByteArray name = readerName.toUtf8();

  unsigned char buffer[kBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  unsigned short length = 0;
  QString lifeCycle;
  {
    Connection first(name);
    SCCard* card = first.card();
    if (card == nullptr)
      return QString();
    if (!send(*card, 0xA4, 0x04, 0x00, kAid, sizeof kAid, buffer, &length))
      return QString();

    length = kBufferSize;
    if (card->GetData(0x9F, 0x7F, buffer, &length) < 0)
      return QString();
    lifeCycle = findFirst(buffer, length, kLifeCycles);
    if (lifeCycle.isEmpty())
      return QString();

    length = kBufferSize;
    if (card->GetData(0x7F, 0x30, buffer, &length) < 0)
      return QString();
    if (findOne(buffer, length, kAppName).isEmpty() || findOne(buffer, length, kAppVersion).isEmpty())
      return QString();

    if (!send(*card, 0xA6, 0x00, 0x00, nullptr, 0, buffer, &length) || findOne(buffer, length, kAidText).isEmpty())
      return QString();
  }

  // The card identification data is read on a fresh connection.
  Connection second(name);
  SCCard* card = second.card();
  if (card == nullptr)
    return QString();
  if (!send(*card, 0xCA, 0x01, 0x03, nullptr, 0, buffer, &length))
    return QString();
  const QString cardId = findFirst(buffer, length, kCardIds);

  if (cardId == QLatin1String(kCardIds[0]) && lifeCycle == QLatin1String(kLifeCycles[0]))
    return QStringLiteral("A");
  if (cardId == QLatin1String(kCardIds[1]) &&
      (lifeCycle == QLatin1String(kLifeCycles[1]) || lifeCycle == QLatin1String(kLifeCycles[2])))
    return QStringLiteral("B");
  return QString();
}
