#pragma once
// A tree of slots, tokens and certificates that announces which kind of
// element the user selected. The view keeps no data: the models its users
// build store, per element, a shared pointer to what it stands for under one
// of the roles below.
#include <QModelIndex>
#include <QSharedPointer>
#include <QTreeView>

#include "src/pkcs11/pkcs11.h"

class SignedCertificate;

Q_DECLARE_METATYPE(QSharedPointer<SignedCertificate>)
Q_DECLARE_METATYPE(QSharedPointer<CK_SLOT_INFO>)
Q_DECLARE_METATYPE(QSharedPointer<CK_TOKEN_INFO>)

namespace tokentree {
enum Role {
  CertificateRole = Qt::UserRole + 7,  // QSharedPointer<SignedCertificate>
  SlotInfoRole = Qt::UserRole + 8,     // QSharedPointer<CK_SLOT_INFO>
  TokenInfoRole = Qt::UserRole + 9,    // QSharedPointer<CK_TOKEN_INFO>
};
}  // namespace tokentree

class TokenTreeView : public QTreeView {
  Q_OBJECT
public:
  explicit TokenTreeView(QWidget* parent);

Q_SIGNALS:
  void certificateElementSelected(QSharedPointer<SignedCertificate> certPtr, QModelIndex modelIndex);
  void tokenElementSelected(QSharedPointer<CK_TOKEN_INFO> tokenPtr, QModelIndex modelIndex);
  void slotElementSelected(QSharedPointer<CK_SLOT_INFO> slotPtr);

protected:
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};
