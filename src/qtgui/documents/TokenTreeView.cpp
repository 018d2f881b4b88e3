/*
 * Turns a selection change into a signal carrying the shared pointer stored under the selected
 * element's role. The roles are tried in a fixed order, certificate, token, slot, and the first
 * that holds a value decides the kind; a null or mistyped pointer there gives a warning box and no
 * signal. The pointer types are registered when a view is built, before it can emit a signal with
 * them.
 */
#include "documents/TokenTreeView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMessageBox>

#include "mainwindow/GuiConstants.h"
#include "signcert.h"

namespace {

// These texts are only marked for translation here; warnInvalid() translates them when shown, in
// the same QObject context.
const char* const kBadCertificate = QT_TRANSLATE_NOOP("QObject", "QSharedPointer<SignedCertificate> is not valid");
const char* const kBadToken = QT_TRANSLATE_NOOP("QObject", "QSharedPointer<CK_TOKEN_INFO> is not valid");
const char* const kBadSlot = QT_TRANSLATE_NOOP("QObject", "QSharedPointer<CK_SLOT_INFO> is not valid");

void registerPointerTypes()
{
  // The static's initialiser runs once per process, however many views are built.
  static const bool registered = [] {
    qRegisterMetaType<QSharedPointer<SignedCertificate>>("QSharedPointer<SignedCertificate>");
    qRegisterMetaType<QSharedPointer<CK_SLOT_INFO>>("QSharedPointer<CK_SLOT_INFO>");
    qRegisterMetaType<QSharedPointer<CK_TOKEN_INFO>>("QSharedPointer<CK_TOKEN_INFO>");
    return true;
  }();
  (void)registered;
}

void warnInvalid(const char* text)
{
  QMessageBox::warning(nullptr, appDisplayName(), QCoreApplication::translate("QObject", text),
                       QMessageBox::Ok);
}

// The pointer a role holds; null (after the warning) when the value is of
// another type or the pointer is null.
template <typename T>
QSharedPointer<T> pointerIn(const QVariant& value, const char* invalidText)
{
  QSharedPointer<T> pointer;
  if (value.userType() == qMetaTypeId<QSharedPointer<T>>())
    pointer = value.value<QSharedPointer<T>>();
  if (pointer.isNull())
    warnInvalid(invalidText);
  return pointer;
}

}  // namespace

TokenTreeView::TokenTreeView(QWidget* parent) : QTreeView(parent)
{
  registerPointerTypes();
  header()->hide();
}

void TokenTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
  // The view repaints the changed selection whatever is announced.
  QTreeView::selectionChanged(selected, deselected);
  // Holds the newly selected indexes only, so a change that just deselects announces nothing; of
  // several, the first is taken.
  const QModelIndexList indexes = selected.indexes();
  if (indexes.isEmpty() || model() == nullptr)
    return;
  const QModelIndex index = indexes.front();

  const QVariant certificate = model()->data(index, tokentree::CertificateRole);
  if (certificate.isValid()) {
    const auto pointer = pointerIn<SignedCertificate>(certificate, kBadCertificate);
    if (!pointer.isNull())
      Q_EMIT certificateElementSelected(pointer, index);
    // Returns even after a warning: an element with a value under this role is not tried as a
    // token or slot.
    return;
  }
  const QVariant token = model()->data(index, tokentree::TokenInfoRole);
  if (token.isValid()) {
    const auto pointer = pointerIn<CK_TOKEN_INFO>(token, kBadToken);
    if (!pointer.isNull())
      Q_EMIT tokenElementSelected(pointer, index);
    return;
  }
  const QVariant slot = model()->data(index, tokentree::SlotInfoRole);
  if (slot.isValid()) {
    const auto pointer = pointerIn<CK_SLOT_INFO>(slot, kBadSlot);
    if (!pointer.isNull())
      Q_EMIT slotElementSelected(pointer);
  }
}
