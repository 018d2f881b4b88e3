// The two trees of the card diagnostics window: what the PKCS#11 modules see
// (readers, tokens, certificates) and what PC/SC itself sees (readers, cards,
// serial numbers, ATRs).
#include <QByteArray>
#include <QCoreApplication>
#include <QIcon>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cards/HeapBufferGuard.h"
#include "cards/Pkcs11Utils.h"
#include "documents/TokenTreeView.h"
#include "documents/pkcs11extdev.h"
#include "libut/StrUtils.h"
#include "sc_atr_readerop.h"
#include "sc_card.h"
#include "sc_pcsc.h"
#include "sc_reader.h"
#include "signcert.h"

namespace {

const char kReaderIcon[] = ":/images/images/reader.png";
const char kCardIcon[] = ":/images/images/card-blue.png";
const char kCertificateIcon[] = ":/images/images/cert-42.png";

// ATR and serial number are read into buffers of this size; their texts keep
// at most half of it less the terminator (511 bytes), longer values are cut.
constexpr unsigned int kPcscBuffer = 1024;
constexpr int kMaxShownBytes = (kPcscBuffer - 1) / 2;

// A blank-padded field read as UTF-8 over its full width, trailing blanks
// removed (a field of blanks gives the empty text).
QString paddedField(const CK_UTF8CHAR* bytes, std::size_t n)
{
  std::size_t used = n;
  while (used > 0 && bytes[used - 1] == ' ')
    --used;
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(used));
}

// The token record read as a NUL-terminated string from its start, bounded
// by the record (label, manufacturer, model and serial number come first).
QByteArray tokenText(const CK_TOKEN_INFO& info)
{
  const char* start = reinterpret_cast<const char*>(&info);
  const std::size_t limit = offsetof(CK_TOKEN_INFO, flags);
  const void* nul = std::memchr(start, 0, limit);
  const std::size_t n = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : limit;
  return QByteArray(start, static_cast<int>(n));
}

QString hexText(const unsigned char* bytes, unsigned int length)
{
  const int shown = static_cast<int>(length > static_cast<unsigned int>(kMaxShownBytes) ? kMaxShownBytes : length);
  std::string out(static_cast<std::size_t>(2 * shown), '\0');
  Bin2Hex(bytes, shown, &out[0], nullptr);
  return QString::fromLatin1(out.data(), static_cast<int>(out.size()));
}

// One attribute of an object; false when it cannot be read or is empty.
bool attribute(PKCS11ExtDevice& device, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, std::string& out)
{
  char* value = nullptr;
  unsigned long length = 0;
  const int rc = device.getObjectAttribute(object, type, &value, length);
  HeapBufferGuard<char> guard(&value, true);
  if (rc != 0 || value == nullptr || length == 0)
    return false;
  out.assign(value, length);
  return true;
}

// The certificates of the token in the device's open session as rows under
// `tokenRow`: the object at position i of the search becomes child row i,
// objects that cannot be read or parsed leave their position empty.
void addCertificates(PKCS11ExtDevice& device, QStandardItem* tokenRow)
{
  std::vector<CK_OBJECT_HANDLE> handles;
  if (device.getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false) != 0)
    return;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    std::string der;
    if (!attribute(device, handles[i], CKA_VALUE, der))
      continue;
    std::string label;
    if (!attribute(device, handles[i], CKA_LABEL, label))
      label.clear();
    QSharedPointer<SignedCertificate> certificate(new SignedCertificate);
    const long length = static_cast<long>(der.size());
    if (certificate->readFromBuff(der.data(), length, 0) != length)
      continue;
    auto* row = new QStandardItem(QIcon(QString::fromLatin1(kCertificateIcon)),
                                  QCoreApplication::translate("Pkcs11Utils", "Certyfikat : ") +
                                      QString::fromUtf8(label.data(), static_cast<int>(label.size())));
    row->setEditable(false);
    row->setData(QVariant::fromValue(certificate), tokentree::CertificateRole);
    tokenRow->setChild(static_cast<int>(i), 0, row);
  }
}

// The reader object of one PC/SC reader, released and destroyed on every
// path; the card is disconnected first when it is still connected.
class PcscReader {
public:
  explicit PcscReader(const QByteArray& name) : reader_(new SCReaderPcsc(name.constData())) {}
  ~PcscReader()
  {
    try {
      if (reader_->IsConnected())
        reader_->Disconnect(0);
      if (reader_->IsInited())
        reader_->Release();
    } catch (...) {
      // The reader goes all the same.
    }
  }
  PcscReader(const PcscReader&) = delete;
  PcscReader& operator=(const PcscReader&) = delete;
  SCReaderPcsc& operator*() const { return *reader_; }
  SCReaderPcsc* operator->() const { return reader_.get(); }

private:
  std::unique_ptr<SCReaderPcsc> reader_;
};

// The rows under one reader: its card with serial number and ATR, "Brak
// karty", or none when the reader or the card cannot be read.
void addCard(const QByteArray& name, QStandardItem* readerRow)
{
  try {
    PcscReader reader(name);
    if (reader->Init(0) < 0)
      return;
    (void)reader->Connect(SC_RF_SHARED | SC_RF_FALLBACK_GENERIC);
    if (!reader->IsConnected()) {
      auto* none = new QStandardItem(QIcon(QString::fromLatin1(kCardIcon)),
                                     QCoreApplication::translate("Pkcs11Utils", "Brak karty"));
      none->setEditable(false);
      readerRow->appendRow(none);
      return;
    }
    std::vector<unsigned char> atr(kPcscBuffer), serial(kPcscBuffer);
    unsigned int atrLength = kPcscBuffer;
    if (reader->GetCardResetData(atr.data(), &atrLength) < 0)
      return;
    auto* card = dynamic_cast<SCCard*>(reader->GetCard());
    if (card == nullptr)
      return;
    const char* cardName = card->GetCardName();
    const long serialLength = card->GetCardSerialNumber(serial.data(), kPcscBuffer);
    if (serialLength <= 0 || serialLength > static_cast<long>(kPcscBuffer))
      return;
    auto* cardRow = new QStandardItem(QIcon(QString::fromLatin1(kCardIcon)),
                                      QCoreApplication::translate("Pkcs11Utils", "Karta : ") +
                                          QString::fromUtf8(cardName != nullptr ? cardName : ""));
    cardRow->setEditable(false);
    auto* serialRow = new QStandardItem(QCoreApplication::translate("Pkcs11Utils", "Numer seryjny : ") +
                                        hexText(serial.data(), static_cast<unsigned int>(serialLength)));
    serialRow->setEditable(false);
    auto* atrRow = new QStandardItem(QCoreApplication::translate("Pkcs11Utils", "ATR : ") +
                                     hexText(atr.data(), atrLength < kPcscBuffer ? atrLength : 0));
    atrRow->setEditable(false);
    cardRow->appendRow(serialRow);
    cardRow->appendRow(atrRow);
    readerRow->appendRow(cardRow);
    reader->Disconnect(0);
  } catch (...) {
    // A reader the library refuses stays without a child.
  }
}

}  // namespace

Pkcs11Ret Pkcs11Utils::readTokens(QSharedPointer<QStandardItemModel>& model, QWidget* /*parent*/,
                                  bool includeTolvoTokens, bool idPrimePinNames)
{
  if (!loaded())
    return P11R_GENERAL_ERROR;
  if (const int rc = device->initSlots(0)) {
    if (model)
      model->clear();
    return translateError(rc);
  }
  const int allSlots = device->slotNum > 0 ? device->slotNum : 0;
  if (allSlots == 0) {
    if (model)
      model->clear();
    return P11R_OK;
  }
  if (const int rc = device->initSlots(1))
    return translateError(rc);
  const int tokenSlots = device->slotNum > 0 ? device->slotNum : 0;

  QSharedPointer<QStandardItemModel> fresh(new QStandardItemModel);
  for (int k = 0; k < tokenSlots; ++k) {
    CK_SLOT_INFO slotInfo;
    std::memset(&slotInfo, 0, sizeof slotInfo);
    if (const int rc = device->getSlotInfo(k, &slotInfo))
      return translateError(rc);
    const QString readerName = paddedField(slotInfo.slotDescription, sizeof slotInfo.slotDescription);
    if (!includeTolvoTokens && readerName.contains(QLatin1String("tolvo")))
      continue;
    CK_TOKEN_INFO tokenInfo;
    std::memset(&tokenInfo, 0, sizeof tokenInfo);
    if (device->getTokenInfo(k, &tokenInfo) != 0)
      continue;
    const QByteArray infoText = tokenText(tokenInfo);
    if (std::memcmp(slotInfo.manufacturerID, "Gemalto", 7) == 0 && infoText.contains("Digital"))
      tokenInfo.ulMinPinLen = 6;

    QStandardItem* readerRow = nullptr;
    for (int r = 0; r < fresh->rowCount() && readerRow == nullptr; ++r)
      if (fresh->item(r)->text() == readerName)
        readerRow = fresh->item(r);
    if (readerRow == nullptr) {
      readerRow = new QStandardItem(QIcon(QString::fromLatin1(kReaderIcon)), readerName);
      readerRow->setEditable(false);
      readerRow->setData(QVariant::fromValue(QSharedPointer<CK_SLOT_INFO>(new CK_SLOT_INFO(slotInfo))),
                         tokentree::SlotInfoRole);
      if (fresh->rowCount() == 0) {
        readerRow->setData(allSlots, SlotCountRole);
        readerRow->setData(tokenSlots, TokenSlotCountRole);
      }
      fresh->appendRow(readerRow);
    }

    const QString label = paddedField(tokenInfo.label, sizeof tokenInfo.label);
    // A token not initialised has no label of its own: it is named so.
    const bool initialised = (tokenInfo.flags & CKF_TOKEN_INITIALIZED) != 0;
    QString text = tr("Token: ") + (initialised || !label.isEmpty() ? label : tr("niezainicjowany"));
    if (idPrimePinNames && infoText.contains("ID Prime"))
      text = (infoText.left(32).contains("Digital") ? tr("PIN do podpisu dla tokenu: ")
                                                    : tr("PIN do karty dla tokenu: ")) +
             label;
    auto* tokenRow = new QStandardItem(QIcon(QString::fromLatin1(kCardIcon)), text);
    tokenRow->setEditable(false);
    tokenRow->setData(QVariant::fromValue(QSharedPointer<CK_TOKEN_INFO>(new CK_TOKEN_INFO(tokenInfo))),
                      tokentree::TokenInfoRole);
    readerRow->appendRow(tokenRow);

    if (device->openSession(k, true) != 0)
      continue;
    addCertificates(*device, tokenRow);
    (void)device->closeSession();
  }

  if (model) {
    while (model->rowCount() > 0) {
      const QList<QStandardItem*> row = model->takeRow(0);
      fresh->appendRow(row);
    }
  }
  model = fresh;
  model->sort(0, Qt::AscendingOrder);
  if (model->rowCount() > 0) {
    model->item(0)->setData(allSlots, SlotCountRole);
    model->item(0)->setData(tokenSlots, TokenSlotCountRole);
  }
  return P11R_OK;
}

bool Pkcs11Utils::readPcscInfo(QSharedPointer<QStandardItemModel>& model, QWidget* /*parent*/)
{
  std::vector<char> list;
  try {
    unsigned int size = 0;
    if (SCReaderPcsc::GetReaderList(nullptr, &size, 0) < 0 || size == 0)
      return false;
    list.assign(size, '\0');
    if (SCReaderPcsc::GetReaderList(list.data(), &size, 0) < 0)
      return false;
    if (size < list.size())
      list.resize(size);
  } catch (...) {
    return false;
  }

  QList<QByteArray> names;
  for (std::size_t at = 0; at < list.size();) {
    const void* nul = std::memchr(list.data() + at, 0, list.size() - at);
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - list.data())
                                           : list.size();
    if (end == at)
      break;
    names.append(QByteArray(list.data() + at, static_cast<int>(end - at)));
    at = end + 1;
  }
  if (names.isEmpty()) {
    if (model)
      model->clear();
    return true;
  }

  QSharedPointer<QStandardItemModel> fresh(new QStandardItemModel);
  for (const QByteArray& name : names) {
    auto* readerRow = new QStandardItem(QIcon(QString::fromLatin1(kReaderIcon)), QString::fromUtf8(name));
    readerRow->setEditable(false);
    fresh->appendRow(readerRow);
    addCard(name, readerRow);
  }
  model = fresh;
  return true;
}
