#pragma once
// The widget an owner may put into column 0 of a row of the processed-files
// tree: an icon and a text label. The tree takes the label's text as the
// row's path. Built without its form it has no labels: the text is then
// empty and setting it does nothing.
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class Ui_QtGuiSelectedFilesTreeWidgetItem;

class QtGuiSelectedFilesTreeWidgetItem : public QWidget {
  Q_OBJECT
public:
  explicit QtGuiSelectedFilesTreeWidgetItem(QWidget* parent = nullptr, bool withUi = true);
  ~QtGuiSelectedFilesTreeWidgetItem() override;

  void setLabelText(const QString& text);
  QString getLabeltext() const;
  // Shows the icon label with `pixmap`.
  void setLabelPixmap(const QPixmap& pixmap);
  QPixmap getLabelPixmap() const;

private:
  std::unique_ptr<Ui_QtGuiSelectedFilesTreeWidgetItem> ui;
};
