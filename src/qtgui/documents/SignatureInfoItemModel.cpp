/*
 * Passes each data request on to the standard item model unchanged, whatever the role.
 */
#include "documents/SignatureInfoItemModel.h"

SignatureInfoItemModel::SignatureInfoItemModel(QObject* parent) : QStandardItemModel(parent) {}

SignatureInfoItemModel::~SignatureInfoItemModel() = default;

QVariant SignatureInfoItemModel::data(const QModelIndex& index, int role) const
{
  return QStandardItemModel::data(index, role);
}
