#pragma once
// One entry of the extension mappings: the signature format and packaging
// that files of one extension get when they are signed or sealed.
#include <cstdint>
#include <string>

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

struct SignatureFileExtProfile {
  // "*." and the extension in upper case, or "*.*" for every other file.
  std::string extension;
  SgnFormatGui format = SGN_FORMAT_XADES;
  SgnTypeGui type = SGN_TYPE_ENVELOPING;
  bool detached = false;
};
