#pragma once
// One certificate found on a token: where it lives (slot, token, module), the
// identifier of its key, its DER and the parsed certificate. A plain value:
// copying copies every field, the certificate included.
#include <QtGlobal>

#include <string>
#include <vector>

#include "signcert.h"

// The list type of the found certificates is Qt's linked list, deprecated in
// Qt 5.15: the names below keep its warnings out of every user.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QLinkedList>
QT_WARNING_POP

struct CertificateDesc {
  // Fixed-size fields as the module gives them: blank-padded, no terminator.
  char slotDescription[64] = {};
  char tokenManufacturer[32] = {};
  char tokenLabel[32] = {};
  char tokenModel[16] = {};
  char tokenSerialNumber[16] = {};
  // The CKA_ID bytes, any values, exact length.
  std::string keyId;
  std::vector<char> certificateDer;
  // As the interface delivers it: the path and its terminating zero byte.
  std::string modulePath;
  SignedCertificate certificate;
};

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
// The records of a search, in the order they were found.
using CertificateDescList = QLinkedList<CertificateDesc>;
// Certificates shown in a list, owned by the caller.
using SignedCertificateList = QLinkedList<SignedCertificate*>;
QT_WARNING_POP
