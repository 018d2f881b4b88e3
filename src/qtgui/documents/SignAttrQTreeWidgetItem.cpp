/*
 * Makes plain tree items of type 0; the signature and parent passed in are ignored.
 */
#include "documents/SignAttrQTreeWidgetItem.h"

SignAttrQTreeWidgetItem::SignAttrQTreeWidgetItem(const SigInfo*) : QTreeWidgetItem(0) {}

void SignAttrQTreeWidgetItem::buildSignAttrView(const SigInfo*, QTreeWidgetItem*) {}

void SignAttrQTreeWidgetItem::buildSignAttrSubTree(const SigInfo*, QTreeWidgetItem*) {}
