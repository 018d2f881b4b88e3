"""Session objects of the module through PyKCS11: an object made in one
session is found from another, and a certificate without label reads with
the label the module generates. Prints one result per line."""
import sys

import PyKCS11
from asn1crypto import x509

module, cert_path = sys.argv[1], sys.argv[2]
der = open(cert_path, "rb").read()
subject = x509.Certificate.load(der).subject.dump()

lib = PyKCS11.PyKCS11Lib()
lib.load(module)
slot = lib.getSlotList()[0]
a = lib.openSession(slot, PyKCS11.CKF_SERIAL_SESSION | PyKCS11.CKF_RW_SESSION)
b = lib.openSession(slot, PyKCS11.CKF_SERIAL_SESSION)

a.createObject([(PyKCS11.CKA_CLASS, PyKCS11.CKO_DATA), (PyKCS11.CKA_TOKEN, PyKCS11.CK_FALSE),
                (PyKCS11.CKA_LABEL, "shared"), (PyKCS11.CKA_VALUE, b"payload")])
print("found-from-other-session", len(b.findObjects([(PyKCS11.CKA_LABEL, "shared")])))
print("token-objects-only", len(b.findObjects([(PyKCS11.CKA_TOKEN, PyKCS11.CK_TRUE),
                                                (PyKCS11.CKA_LABEL, "shared")])))

cert = a.createObject([(PyKCS11.CKA_CLASS, PyKCS11.CKO_CERTIFICATE),
                       (PyKCS11.CKA_CERTIFICATE_TYPE, PyKCS11.CKC_X_509),
                       (PyKCS11.CKA_TOKEN, PyKCS11.CK_FALSE),
                       (PyKCS11.CKA_SUBJECT, subject), (PyKCS11.CKA_VALUE, der)])
label = b.getAttributeValue(cert, [PyKCS11.CKA_LABEL])[0]
print("label", repr(bytes(label).decode() if isinstance(label, (list, tuple)) else label))
a.destroyObject(cert)
print("after-destroy", len(b.findObjects([(PyKCS11.CKA_CLASS, PyKCS11.CKO_CERTIFICATE)])))
a.closeSession()
b.closeSession()
