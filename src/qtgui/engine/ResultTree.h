#pragma once
// The item types and data roles of a verification's result tree. The result
// views, the signature information and the PDF report read the tree back
// through these values, so they are fixed.
#include <QTreeWidgetItem>

namespace resulttree {

// Item types (above QTreeWidgetItem::UserType, 1000).
enum ItemType : int {
  RootItem = 1001,           // the tree's root, held by the result event
  ValidityDateItem = 1002,   // the date at which a signature's validity was checked
  SignatureItem = 1003,      // a signature, a counter-signature and every group
  TimeStampItem = 1004,      // a signature or archive time stamp
  NameItem = 1005,           // a distinguished name with one child per attribute
  DetailsItem = 1007,        // a signature's details text
  SignatureCountItem = 1008  // "Liczba podpisów: " and the count
};

// Data roles of column 0.
enum Role : int {
  TaskRole = 257,             // root: the task (QSharedPointer<MVTaskParam>)
  SigInfoRole = 258,          // signature, counter-signature: MorvelanObject of its SigInfo
  NameRole = 259,             // signature, time stamp: MorvelanObject of the signer's or authority's name
  TimeStampTimeRole = 266,    // time stamp: its generation time (QDateTime)
  TimeStampStatusRole = 267,  // time stamp: its TimeStampStatus
  StatusRole = 268,           // signature, counter-signature: its GuiSignatureStatus
  FormRole = 269,             // signature, counter-signature: its SignatureForm as a long
  AuthorityCertRole = 270,    // time stamp: MorvelanObject of the authority's certificate
  FailureCauseRole = 271      // root of a file not verified: its verifyFailureCause (QString)
};

}  // namespace resulttree
