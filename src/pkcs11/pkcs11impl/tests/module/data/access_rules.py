"""Access rules of the module through PyKCS11, on a card slot and a cloud
slot at once: private objects need a login, card and cloud object handles
are disjoint and stay with their slot, and after C_Finalize and
C_Initialize no old session or object handle reaches anything. Prints one
line per case, "NAME ANSWER", where ANSWER is the return code's name (or
"yes"/"no" for a check); the test holds the expected answers."""
import sys

import PyKCS11

module, card_label, cloud_label = sys.argv[1], sys.argv[2], sys.argv[3]


def rv_name(rv):
    return PyKCS11.CKR.get(rv, "0x%08X" % rv)


def case(name, call):
    try:
        call()
        print(name, "CKR_OK")
    except PyKCS11.PyKCS11Error as e:
        print(name, rv_name(e.value))
    sys.stdout.flush()


def check(name, ok):
    print(name, "yes" if ok else "no")
    sys.stdout.flush()


def slot_labelled(lib, label):
    for s in lib.getSlotList(tokenPresent=True):
        if lib.getTokenInfo(s).label.strip() == label:
            return s
    return None


def handles(session, template=()):
    return [h.value() for h in session.findObjects(template)]


def low_level(rv):
    if rv != PyKCS11.CKR_OK:
        raise PyKCS11.PyKCS11Error(rv)


def raw_handle(session, value):
    h = PyKCS11.CK_OBJECT_HANDLE(session)
    h.assign(value)
    return h


T, F = PyKCS11.CK_TRUE, PyKCS11.CK_FALSE
RW = PyKCS11.CKF_SERIAL_SESSION | PyKCS11.CKF_RW_SESSION
private_data = [(PyKCS11.CKA_CLASS, PyKCS11.CKO_DATA), (PyKCS11.CKA_TOKEN, F), (PyKCS11.CKA_PRIVATE, T),
                (PyKCS11.CKA_LABEL, "private")]
public_data = [(PyKCS11.CKA_CLASS, PyKCS11.CKO_DATA), (PyKCS11.CKA_TOKEN, F), (PyKCS11.CKA_LABEL, "public")]
# A private key without CKA_PRIVATE is private by default.
private_key = [(PyKCS11.CKA_CLASS, PyKCS11.CKO_PRIVATE_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_EC),
               (PyKCS11.CKA_TOKEN, F), (PyKCS11.CKA_EC_PARAMS, bytes.fromhex("06082a8648ce3d030107")),
               (PyKCS11.CKA_VALUE, b"\x01" * 32)]
secret_key = [(PyKCS11.CKA_CLASS, PyKCS11.CKO_SECRET_KEY), (PyKCS11.CKA_TOKEN, F), (PyKCS11.CKA_PRIVATE, T),
              (PyKCS11.CKA_VALUE_LEN, 16)]
pair_pub = [(PyKCS11.CKA_TOKEN, T), (PyKCS11.CKA_MODULUS_BITS, 2048)]
pair_priv = [(PyKCS11.CKA_TOKEN, T)]

lib = PyKCS11.PyKCS11Lib()
lib.load(module)
card = slot_labelled(lib, card_label)
cloud = slot_labelled(lib, cloud_label)
check("slots-found", card is not None and cloud is not None)
ks = lib.openSession(card, RW)
cs = lib.openSession(cloud, PyKCS11.CKF_SERIAL_SESSION)

# Private objects in public sessions.
case("card-create-private-data", lambda: ks.createObject(private_data))
case("card-create-private-key-by-default", lambda: ks.createObject(private_key))
case("card-generate-private-secret-key", lambda: ks.generateKey(secret_key))
case("card-generate-key-pair", lambda: ks.generateKeyPair(pair_pub, pair_priv))
case("cloud-create-private-data", lambda: cs.createObject(private_data))
check("card-public-sessions-made-no-private-object", handles(ks, [(PyKCS11.CKA_PRIVATE, T)]) == [])

# Card and cloud objects at once.
card_object = ks.createObject(public_data).value()
cloud_objects = handles(cs)
check("cloud-has-objects", len(cloud_objects) > 0)
check("handles-disjoint", card_object not in cloud_objects and len(set(cloud_objects)) == len(cloud_objects))
check("card-search-lists-no-cloud-object", not set(handles(ks)) & set(cloud_objects))
case("cloud-session-reads-card-object", lambda: cs.getAttributeValue(raw_handle(cs, card_object),
                                                                       [PyKCS11.CKA_CLASS]))
case("card-session-reads-cloud-object", lambda: ks.getAttributeValue(raw_handle(ks, cloud_objects[0]),
                                                                       [PyKCS11.CKA_CLASS]))
case("card-session-destroys-cloud-object", lambda: ks.destroyObject(raw_handle(ks, cloud_objects[0])))
case("cloud-session-reads-own-object", lambda: cs.getAttributeValue(raw_handle(cs, cloud_objects[0]),
                                                                      [PyKCS11.CKA_CLASS]))
# A login without signing rights needs no service; the private key shows to
# the user only.
case("cloud-login", lambda: cs.login(None))
check("cloud-logged-in", cs.getSessionInfo().state == PyKCS11.CKS_RO_USER_FUNCTIONS)
cloud_keys = handles(cs, [(PyKCS11.CKA_CLASS, PyKCS11.CKO_PRIVATE_KEY)])
check("cloud-has-private-key", len(cloud_keys) > 0)
if not cloud_keys:
    sys.exit(1)

# C_Finalize and C_Initialize: nothing of the old state is reachable.
case("finalize", lambda: low_level(lib.lib.C_Finalize()))
case("initialize", lambda: low_level(lib.lib.C_Initialize()))
ecdsa = PyKCS11.Mechanism(PyKCS11.CKM_ECDSA, None)
case("old-card-session-signs", lambda: ks.sign(raw_handle(ks, card_object), b"\x00" * 32, ecdsa))
case("old-cloud-session-signs", lambda: cs.sign(raw_handle(cs, cloud_keys[0]), b"\x00" * 32, ecdsa))
case("old-cloud-session-info", lambda: cs.getSessionInfo())
ks2 = lib.openSession(card, RW)
cs2 = lib.openSession(cloud, PyKCS11.CKF_SERIAL_SESSION)
check("new-session-handles", ks2.session.value() not in (ks.session.value(), cs.session.value()) and
      cs2.session.value() not in (ks.session.value(), cs.session.value()))
check("cloud-login-ended", cs2.getSessionInfo().state == PyKCS11.CKS_RO_PUBLIC_SESSION)
new_cloud = handles(cs2)
check("old-cloud-handles-not-given-again", not set(new_cloud) & set(cloud_objects + [card_object]))
case("new-card-session-reads-old-object", lambda: ks2.getAttributeValue(raw_handle(ks2, card_object),
                                                                          [PyKCS11.CKA_CLASS]))
case("new-cloud-session-reads-old-object", lambda: cs2.getAttributeValue(raw_handle(cs2, cloud_objects[0]),
                                                                           [PyKCS11.CKA_CLASS]))
# Logged in, so that only the key's handle can refuse the signature.
case("new-cloud-login", lambda: cs2.login(None))
case("new-cloud-session-signs-with-old-key", lambda: cs2.sign(raw_handle(cs2, cloud_keys[0]), b"\x00" * 32, ecdsa))
ks2.closeSession()
cs2.closeSession()
