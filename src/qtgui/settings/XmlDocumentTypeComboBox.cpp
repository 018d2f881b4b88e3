#include "settings/XmlDocumentTypeComboBox.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <memory>

#include "settings/SettingsXmlDocsConfigDialog.h"
#include "settings/XmlSignatureConfig.h"

XmlDocumentTypeComboBox::XmlDocumentTypeComboBox(QWidget* parent) : QComboBox(parent)
{
  populateList();
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("selection-color: black"));
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &XmlDocumentTypeComboBox::onCurrentIndexChanged);
}

void XmlDocumentTypeComboBox::populateList()
{
  // Filling moves the current index; with no type configured the first entry
  // would be "Dodaj nowy ..." and reopen the editor from its own refill.
  const QSignalBlocker blocker(this);
  clear();
  const XmlSignatureConfig::Map& types = XmlSignatureConfig::instance()->getXmlSignatureConfigMap();
  QStringList names = types.keys();
  // QString's operator< compares UTF-16 code units.
  std::sort(names.begin(), names.end());
  for (const QString& name : names) {
    const XmlSignatureConfigItem& type = types[name];
    const int row = count();
    addItem(name);
    setItemData(row, type.description, Qt::ToolTipRole);
    setItemData(row, type.xpointer, XpointerRole);
    setItemData(row, QVariant::fromValue(type), ConfigItemRole);
  }
  addItem(QIcon(QStringLiteral(":/images/images/add-48-org-32.png")), tr("Dodaj nowy ..."));
  setItemData(count() - 1, 1, AddNewRole);
}

QString XmlDocumentTypeComboBox::getCurrentXpointer() const
{
  const QString name = currentText();
  if (name.isEmpty())
    return QString();
  const XmlSignatureConfig::Map& types = XmlSignatureConfig::instance()->getXmlSignatureConfigMap();
  const auto it = types.constFind(name);
  return it != types.constEnd() ? it->xpointer : QString();
}

void XmlDocumentTypeComboBox::onCurrentIndexChanged(int idx)
{
  if (idx < 0 || !itemData(idx, AddNewRole).isValid())
    return;
  std::unique_ptr<SettingsXmlDocsConfigDialog> dialog(new SettingsXmlDocsConfigDialog(nullptr));
  dialog->buildView();
  dialog->exec();
  populateList();
  setCurrentIndex(0);
  // Destroying the dialog destroys its page, which writes the file if the
  // dialog's closing did not.
}
