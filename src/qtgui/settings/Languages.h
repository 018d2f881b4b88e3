#pragma once
// The languages of the user interface: name, native display name and code,
// in the order the language choosers show them.
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QStandardItemModel;

class Languages {
public:
  // Rows of {name, display name, code}: polski/pl, english/en,
  // ukrainian/uk, russian/ru.
  static const QList<QStringList> languages;

  // The code of the first row whose code occurs, without regard to case, in
  // the system locale's name; "en" when none does.
  static QString getSystemLang();
  // The code at a position; that of the first row outside the table.
  static QString getLangAtIndex(int index);
  // The position of a code; -1 when absent.
  static int getIndexOfLang(const QString& code);
  // Appends one item a row: the display name, the flag icon
  // ":/images/images/flags/<code>.png" and the name as accessible text.
  static void prepareModel(QStandardItemModel* model);
  // Makes a chooser's opened list as wide as its widest entry: the list
  // lays its entries out as menu items, with more room round the name than
  // the closed field, and would shorten a name ("Укр…ка") at the field's
  // width. Called once the chooser holds its model.
  static void fitList(QComboBox* combo);
};
