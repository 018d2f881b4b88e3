#!/usr/bin/python3
"""Directory of the LDAP client's tests: Debian's slapd on 127.0.0.1 with a
private mdb configuration in a temporary directory, loaded with ldapadd -c from
the PKITS directory data, a c=US root, 3,000 generated entries under
ou=gen,c=US and a few special entries under ou=special,c=US.

Prints "PORT n" once the directory answers and is loaded; stops slapd and
removes its directory when standard input closes (the test has ended).
"""

import base64
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PKITS = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data"
ROOT_DN = "cn=admin,c=US"
ROOT_PW = "tajne-haslo"
GENERATED = 3000


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def answers(port, seconds):
    end = time.time() + seconds
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def fixed_schema():
    # The published schema lists naturalPerson's attributes with '&' and names
    # types no standard schema defines; keep the ones core.schema has.
    with open(os.path.join(PKITS, "pkits.schema")) as f:
        text = f.read().replace("&", "$")
    for gone in ("unstructuredName $", "unstructuredAddress $", "dateOfBirth $", "placeOfBirth $",
                 "gender $", "countryOfCitizenship $", "countryOfResidence $"):
        text = text.replace(gone, "")
    return text


def b64(data):
    return base64.b64encode(data).decode()


def read(path):
    with open(os.path.join(PKITS, path), "rb") as f:
        return f.read()


def special_entries():
    good = read("certs/GoodCACert.crt")
    other = read("certs/ValidCertificatePathTest1EE.crt")
    crl = read("crls/GoodCACRL.crl")
    out = ["dn: ou=special,c=US\nobjectClass: organizationalUnit\nou: special\n"]
    # A name with filter metacharacters and a decoy that a wildcard would match.
    out.append("dn: cn=a\\2Ab\\28c\\29,ou=special,c=US\nobjectClass: organizationalRole\n"
               "objectClass: pkiUser\ncn: a*b(c)\nuserCertificate;binary:: %s\n" % b64(good))
    out.append("dn: cn=axb(c),ou=special,c=US\nobjectClass: organizationalRole\n"
               "objectClass: pkiUser\ncn: axb(c)\nuserCertificate;binary:: %s\n" % b64(other))
    # All four metacharacters in one name, with a decoy that the value with its
    # "*" left unescaped would match; and a value that reads as an escape
    # sequence ("x\2a"), with the decoy "x*" that the unescaped sequence names.
    for dn, cn, cert in (("a\\2Ab\\28c\\29d\\5Ce", "a*b(c)d\\e", "certs/TrustAnchorRootCertificate.crt"),
                         ("aXb\\28c\\29d\\5Ce", "aXb(c)d\\e", "certs/TwoCRLsCACert.crt"),
                         ("x\\5C2a", "x\\2a", "certs/BasicSelfIssuedNewKeyCACert.crt"),
                         ("x\\2A", "x*", "certs/BadSignedCACert.crt")):
        out.append("dn: cn=%s,ou=special,c=US\nobjectClass: organizationalRole\n"
                   "objectClass: pkiUser\ncn: %s\nuserCertificate;binary:: %s\n" % (dn, cn, b64(read(cert))))
    # Values that do not read as certificates or CRLs (a CRL with a trailing
    # byte among them), in an attribute whose syntax the server leaves alone.
    out.append("dn: cn=junk,ou=special,c=US\nobjectClass: inetOrgPerson\ncn: junk\nsn: junk\n"
               "userSMIMECertificate:: %s\nuserSMIMECertificate:: %s\nuserSMIMECertificate:: %s\n"
               % (b64(crl + b"\x00"), b64(b"not a certificate"), b64(b"\x30\x03\x02\x01\x00")))
    return out


def main():
    work = tempfile.mkdtemp(prefix="ldap_double_")
    proc = None
    try:
        os.mkdir(os.path.join(work, "db"))
        with open(os.path.join(work, "pkits.schema"), "w") as f:
            f.write(fixed_schema())
        conf = os.path.join(work, "slapd.conf")
        with open(conf, "w") as f:
            f.write("include /etc/ldap/schema/core.schema\n"
                    "include /etc/ldap/schema/cosine.schema\n"
                    "include /etc/ldap/schema/inetorgperson.schema\n"
                    "include %s/pkits.schema\n"
                    "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                    "pidfile %s/slapd.pid\n"
                    "sizelimit unlimited\n"
                    "database mdb\nmaxsize 268435456\ndbnosync\n"
                    "suffix \"c=US\"\nrootdn \"%s\"\nrootpw %s\n"
                    "directory %s/db\n"
                    "database monitor\n" % (work, work, ROOT_DN, ROOT_PW, work))
        ldif = os.path.join(work, "load.ldif")
        with open(os.path.join(PKITS, "pkits.ldif")) as f:
            pkits = f.read().replace("file:///tmp/", "file://%s/" % PKITS)
        with open(ldif, "w") as f:
            f.write("dn: c=US\nobjectClass: country\nc: US\n\n")
            f.write(pkits)
            f.write("\ndn: ou=gen,c=US\nobjectClass: organizationalUnit\nou: gen\n\n")
            for i in range(GENERATED):
                f.write("dn: cn=g%04d,ou=gen,c=US\nobjectClass: organizationalRole\ncn: g%04d\n"
                        "description: entry %d\n\n" % (i, i, i))
            for e in special_entries():
                f.write("\n" + e + "\n")

        port = 0
        log = open(os.path.join(work, "slapd.log"), "w")
        for _ in range(5):
            port = free_port()
            proc = subprocess.Popen(["/usr/sbin/slapd", "-d", "0", "-h", "ldap://127.0.0.1:%d/" % port,
                                     "-f", conf], stdout=log, stderr=log)
            if answers(port, 10):
                break
            proc.kill()
            proc.wait()
            proc = None
        if proc is None:
            print("FAILED slapd", flush=True)
            return 1
        subprocess.run(["/usr/bin/ldapadd", "-c", "-x", "-H", "ldap://127.0.0.1:%d/" % port, "-D", ROOT_DN,
                        "-w", ROOT_PW, "-f", ldif], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)
        print("PORT %d" % port, flush=True)
        sys.stdin.read()
        return 0
    finally:
        if proc is not None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
