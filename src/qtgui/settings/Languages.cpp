#include "settings/Languages.h"

#include <QIcon>
#include <QLocale>
#include <QStandardItemModel>

const QList<QStringList> Languages::languages = {
    {QStringLiteral("polski"), QStringLiteral("Polski"), QStringLiteral("pl")},
    {QStringLiteral("english"), QStringLiteral("English"), QStringLiteral("en")},
    {QStringLiteral("ukrainian"), QString::fromUtf8("Українська"), QStringLiteral("uk")},
    {QStringLiteral("russian"), QString::fromUtf8("Русский"), QStringLiteral("ru")},
};

QString Languages::getSystemLang()
{
  const QString locale = QLocale::system().name();
  for (const QStringList& row : languages)
    if (locale.contains(row.at(2), Qt::CaseInsensitive))
      return row.at(2);
  return QStringLiteral("en");
}

QString Languages::getLangAtIndex(int index)
{
  return index >= 0 && index < languages.size() ? languages.at(index).at(2) : QString();
}

int Languages::getIndexOfLang(const QString& code)
{
  for (int i = 0; i < languages.size(); ++i)
    if (languages.at(i).at(2) == code)
      return i;
  return -1;
}

void Languages::prepareModel(QStandardItemModel* model)
{
  if (!model)
    return;
  for (const QStringList& row : languages) {
    auto* item = new QStandardItem(QIcon(QStringLiteral(":/images/images/flags/") + row.at(2) + QStringLiteral(".png")),
                                   row.at(1));
    item->setAccessibleText(row.at(0));
    model->appendRow(item);
  }
}
