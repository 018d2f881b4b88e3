#pragma once
// The per-user list of encryption recipients kept between runs: each recipient
// by the issuer and subject names of its certificate (XML signature text
// form), stored with Qt's data stream in "addresseecfg.dat" under the
// application's data folder, subfolder "Novari". One object per process, used
// from the GUI thread.
#include <QDataStream>
#include <QList>
#include <QString>

struct AddresseeConfigItem {
  QString issuerDn;
  QString subjectDn;

  bool operator==(const AddresseeConfigItem& other) const
  {
    return issuerDn == other.issuerDn && subjectDn == other.subjectDn;
  }
  bool operator!=(const AddresseeConfigItem& other) const { return !(*this == other); }
};

QDataStream& operator<<(QDataStream& out, const AddresseeConfigItem& item);
QDataStream& operator>>(QDataStream& in, AddresseeConfigItem& item);

class AddresseeConfig {
public:
  // The store, loaded from its file on the first call.
  static AddresseeConfig* instance();

  // Replaces the list with the file's content: true when there is no data
  // folder yet or the file was read (a damaged file keeps the records read
  // before the damage), false when the file cannot be opened.
  bool load();
  // Writes the list to the file, creating the folder; false when the folder
  // cannot be made or the file cannot be written, with the old file whole
  // (the new one replaces it in one step) and the reason in lastError().
  bool save();
  const QString& lastError() const { return m_lastError; }
  // Adds the recipient of a DER certificate unless an equal one is listed;
  // a certificate that cannot be decoded or named adds nothing.
  void add(const char* der, int length);
  // Empties the list in memory; the file stays until the next save().
  void clean();

  const QList<AddresseeConfigItem>& items() const { return m_items; }

  // The data folder ("<data location>/Novari") and the file in it.
  static QString folderPath();
  static QString filePath();

private:
  AddresseeConfig();
  AddresseeConfig(const AddresseeConfig&) = delete;
  AddresseeConfig& operator=(const AddresseeConfig&) = delete;

  QList<AddresseeConfigItem> m_items;
  QString m_lastError;
};
