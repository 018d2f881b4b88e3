#pragma once
// The model of the signature information window: one root row (the signed
// file), everything below it built by the engine. It answers exactly what
// the standard item model answers.
#include <QStandardItemModel>

class SignatureInfoItemModel : public QStandardItemModel {
  Q_OBJECT
public:
  explicit SignatureInfoItemModel(QObject* parent = nullptr);
  ~SignatureInfoItemModel() override;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
