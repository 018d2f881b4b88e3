#pragma once
// A tree item of a signature's signed attributes. It carries no behaviour of
// its own: the item is of the plain type 0 and its two build operations add
// nothing (the attributes are shown by SignatureAttributesDialog).
#include <QTreeWidgetItem>

class SigInfo;

class SignAttrQTreeWidgetItem : public QTreeWidgetItem {
public:
  explicit SignAttrQTreeWidgetItem(const SigInfo* signature);

  void buildSignAttrView(const SigInfo* signature, QTreeWidgetItem* parentItem);
  void buildSignAttrSubTree(const SigInfo* signature, QTreeWidgetItem* parentItem);
};
