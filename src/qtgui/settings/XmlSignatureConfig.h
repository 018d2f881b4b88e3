#pragma once
// The XML document types: where an enveloped XML signature is placed in a
// document, as an XPointer expression per named type. One predefined type is
// built into the program ("Na końcu dokumentu xml", xpointer(/*)); the user's
// own types are kept in "xmldoccfg.dat" under the application's data folder,
// subfolder "Novari", in Qt's data stream form: a signed 32-bit count, then
// per type its name, XPointer and description. One configuration per
// process, used from the GUI thread only.
#include <QDataStream>
#include <QHash>
#include <QMetaType>
#include <QString>

class XmlSignatureConfigItem {
public:
  // Handed to the signing of an enveloped XML signature, e.g. "xpointer(/*)".
  QString xpointer;
  // Free text for the user (several lines).
  QString description;
  // The display name; unique within the configuration and its key there.
  QString name;
  // Two texts that nothing sets, shows or stores; kept so that the item's
  // shape stays that of the files and types other versions exchange.
  QString reserved1;
  QString reserved2;
  // Only the built-in type: never stored, never edited or deleted.
  bool predefined = false;
};

Q_DECLARE_METATYPE(XmlSignatureConfigItem)

// One record of the file: name, XPointer, description. Reading fills these
// three fields and leaves the others; a damaged record sets the stream's
// status (a text longer than the data left, an odd byte count, a short read)
// and leaves the three fields unspecified.
QDataStream& operator<<(QDataStream& out, const XmlSignatureConfigItem& item);
QDataStream& operator>>(QDataStream& in, XmlSignatureConfigItem& item);

class XmlSignatureConfig {
public:
  using Map = QHash<QString, XmlSignatureConfigItem>;

  // The configuration, loaded from its file at the first call.
  static XmlSignatureConfig* instance();

  // By name; the iteration order is unspecified, so readers sort what they show.
  const Map& getXmlSignatureConfigMap() const { return configMap; }
  // Replaces every field of the type with the item's name, or inserts the item.
  void addSignatureConfigItem(const XmlSignatureConfigItem& item);
  // Removes the type with the item's name, when there is one.
  void deleteSignatureConfigItem(const XmlSignatureConfigItem& item);
  // Adds (or replaces) the built-in type and counts it.
  void createPredefinedConfiguration();

  // Replaces the configuration with the predefined type and the file's types.
  // True when there is no data folder yet or the whole file was read. False
  // when the file cannot be opened or is damaged (a negative count, fewer
  // records than counted, a truncated or overlong text): the records read
  // before the damage stay.
  bool load();
  // Writes the user's types to the file, creating its folder. The file is
  // replaced only once everything was written, so a failed write keeps the
  // old one; false then, and when the folder cannot be made.
  bool save();

  int predefinedCount() const { return predefinedTypes; }

  // "<data location>/Novari" and the file in it.
  static QString folderPath();
  static QString filePath();

private:
  XmlSignatureConfig();
  XmlSignatureConfig(const XmlSignatureConfig&) = delete;
  XmlSignatureConfig& operator=(const XmlSignatureConfig&) = delete;

  Map configMap;
  int predefinedTypes = 0;
};
