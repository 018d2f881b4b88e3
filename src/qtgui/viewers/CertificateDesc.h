#pragma once
// One certificate found on a token: where it lives (slot, token, module), the
// identifier of its key, its DER and the parsed certificate. A plain value:
// copying copies every field, the certificate included (a deep copy), so a
// copy outlives its source.
#include <QMetaType>
#include <QtGlobal>

#include <list>
#include <string>
#include <vector>

#include "signcert.h"

#include <QList>

struct CertificateDesc {
  // Fixed-size fields as the module gives them: blank-padded, no terminator.
  char slotDescription[64] = {};
  char tokenManufacturer[32] = {};
  char tokenLabel[32] = {};
  char tokenModel[16] = {};
  char tokenSerialNumber[16] = {};
  // The CKA_ID bytes, any values, exact length; empty off a token.
  std::string keyId;
  // The DER encoding of `certificate`.
  std::vector<char> certificateDer;
  // As the interface delivers it: the path and its terminating zero byte;
  // empty off a token.
  std::string modulePath;
  SignedCertificate certificate;
};

// Certificate trees and lists keep the certificate of a row under this
// meta-type ("SignedCertificate*").
Q_DECLARE_METATYPE(SignedCertificate*)

// The records of a search, in the order they were found. A QList rather than
// Qt's linked list, deprecated in Qt 5.15, whose end node is its smaller
// header object read as a node (undefined behaviour that the sanitizers
// stop on).
using CertificateDescList = QList<CertificateDesc>;
// Certificates shown in a list, owned by the caller.
using SignedCertificateList = QList<SignedCertificate*>;

// A copy of every record, in the same order.
CertificateDescList convertToQLinkedList(const std::list<CertificateDesc>& list);
