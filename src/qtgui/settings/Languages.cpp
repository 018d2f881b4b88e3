/*
 * Turns one constant table into language codes, chooser positions and model items; the row order
 * is the index throughout, so a chooser position matches a table row only if the model was empty
 * before prepareModel() filled it.
 */
#include "settings/Languages.h"

#include <QAbstractItemView>
#include <QComboBox>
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
  // The name as the environment gives it (LC_ALL, LC_MESSAGES, LANG, as the C
  // library reads them): the toolkit's own name drops combinations it does
  // not know, such as en_PL.
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // An unset variable and an empty one both read as empty, so either passes the search on to the
    // next name.
    locale = QString::fromLocal8Bit(qgetenv(name));
    if (!locale.isEmpty())
      break;
  }
  if (locale.isEmpty())
    locale = QLocale::system().name();
  // The code may occur anywhere in the name and rows are tried in table order: "en_PL.UTF-8" gives
  // "pl", since the Polish row precedes the English one, while "de_DE.UTF-8" matches no row.
  for (const QStringList& row : languages)
    if (locale.contains(row.at(2), Qt::CaseInsensitive))
      return row.at(2);
  return QStringLiteral("en");
}

QString Languages::getLangAtIndex(int index)
{
  // Outside the table: the first row, Polish.
  return languages.at(index >= 0 && index < languages.size() ? index : 0).at(2);
}

int Languages::getIndexOfLang(const QString& code)
{
  // Case matters here, unlike in getSystemLang(): "PL" is not found.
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

void Languages::fitList(QComboBox* combo)
{
  if (combo == nullptr)
    return;
  QAbstractItemView* list = combo->view();
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}
