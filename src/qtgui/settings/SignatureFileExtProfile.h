#pragma once
// One entry of the extension mappings: the signature format and packaging
// that files of one extension get when they are signed or sealed.
#include <QHash>
#include <QMetaType>
#include <QString>

#include <cstdint>

// The signature format the desktop programs produce or found.
enum SgnFormatGui : std::int32_t {
  SGN_FORMAT_NONE = -1,
  SGN_FORMAT_XADES = 0,
  SGN_FORMAT_CADES_CMS = 1,
  SGN_FORMAT_CADES_SMIME = 2,
  SGN_FORMAT_PADES = 3,
  SGN_FORMAT_ASIC = 4,
  SGN_FORMAT_PADES_VISIBLE = 5,
};

// How a signature is packaged with its document.
enum SgnTypeGui : std::int32_t {
  SGN_TYPE_NONE = 0,
  SGN_TYPE_ENVELOPING = 1,
  SGN_TYPE_DETACHED = 2,
  SGN_TYPE_ENVELOPED = 3,
};

// An entry is identified by its pattern alone: a mapping holds at most one
// entry per pattern, whatever the format and packaging.
class SignatureFileExtProfile {
public:
  SignatureFileExtProfile() = default;
  SignatureFileExtProfile(const QString& pattern, SgnFormatGui format, SgnTypeGui packaging, bool predefined = false)
      : predefined(predefined), pattern(pattern), format(format), packaging(packaging)
  {
  }

  bool operator==(const SignatureFileExtProfile& other) const { return pattern == other.pattern; }
  bool operator!=(const SignatureFileExtProfile& other) const { return !(*this == other); }

  // A built-in entry ("*.*", "*.PDF", "*.XML"): the editor neither edits nor deletes it.
  bool predefined = false;
  // "*." and the extension in capitals, or "*.*" for every other file.
  QString pattern;
  SgnFormatGui format = SGN_FORMAT_XADES;
  SgnTypeGui packaging = SGN_TYPE_NONE;
};

inline uint qHash(const SignatureFileExtProfile& entry, uint seed = 0) { return qHash(entry.pattern, seed); }

Q_DECLARE_METATYPE(SignatureFileExtProfile)
