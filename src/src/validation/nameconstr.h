// Name constraints over a certification path: the permitted and excluded
// subtrees the CA certificates impose (directory names, e-mail addresses, DNS
// names, URI hosts, IP address ranges) and the check of each later
// certificate's subject, its e-mail attributes and its subject alternative
// names against them.
#ifndef SRC_VALIDATION_NAMECONSTR_H
#define SRC_VALIDATION_NAMECONSTR_H

#include <string>
#include <vector>

#include "dname.h"

class Extension;
class SignedCertificate;

class PathNameConstraints {
public:
  // The GeneralName forms by their context tag number.
  enum Form { kOtherName = 0, kRfc822 = 1, kDns = 2, kX400 = 3, kDirectory = 4, kEdiParty = 5, kUri = 6,
              kIp = 7, kRegisteredId = 8 };

  // One name or subtree base: its form and its value (the text of the string
  // forms, the octets of an address and mask, the directory name).
  struct Name {
    int form = -1;
    std::string text;
    DistinguishedName dn;
  };
  struct Subtrees {
    std::vector<Name> permitted;
    std::vector<Name> excluded;
  };

  // Reads a nameConstraints extension value: false when it does not decode,
  // or a base does not have the shape of its form (an address without its
  // mask, a directory name that does not read).
  static bool decode(const Extension& ext, Subtrees& out);
  // The name of a form our checks do not cover (otherName, x400Address,
  // ediPartyName, registeredID) that the subtrees constrain, or null.
  static const char* uncheckedForm(const Subtrees& subtrees);

  // Takes the constraints of a CA certificate into the state: false when its
  // extension does not decode.
  bool take(const SignedCertificate& ca);
  // Checks the names of a certificate below the CAs taken so far: true when
  // every one of them is permitted and none is excluded; otherwise `why`
  // tells which name failed.
  bool allows(const SignedCertificate& cert, std::string& why) const;

  // Whether `name` lies in the subtree of `base` (both of the same form).
  static bool within(const Name& name, const Name& base);

private:
  // One entry per certificate that permitted subtrees of some form: a name
  // of that form must lie in one of its subtrees of the form.
  std::vector<std::vector<Name>> m_permitted;
  std::vector<Name> m_excluded;
};

#endif
