#pragma once
// The settings of a visible signature: page, rectangle, rotation, the
// artwork drawn in it (a JPEG image, or the only page of a second PDF drawn as
// vector graphics) and the text the artwork shows. The same object carries back the content digest of the
// signature made with it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "pdfsigner.h"
#include "src/api/core/mrvobject_int.h"
#include "src/misc/hashalgo.h"
#include "src/api/core/mrvenums.h"


class PdfSigAppCtx : public MRVObject {
public:
  PdfSigAppCtx() = default;
  PdfSigAppCtx(const PdfSigAppCtx& other);
  PdfSigAppCtx& operator=(const PdfSigAppCtx& other);
  ~PdfSigAppCtx() override;

  // From 1; 0 is the caller's -1, the last page of each document signed.
  std::int32_t page = 1;
  std::int32_t rotation = 0;
  MemFile imageData;
  bool isVector = false;
  std::shared_ptr<PdfDocument> vectorDoc;
  PdfSignatureObjects vectorObjects;
  // The vector page's content as the data of a /FlateDecode stream, checked
  // once when the artwork is set and shared by every signing made with it.
  std::shared_ptr<const std::string> vectorPacked;
  // The text the artwork shows (the signer's name and the lines around it),
  // UTF-8, one line per element, laid over the artwork as text that readers
  // extract and do not paint; the box (fractions of the rectangle from its
  // lower left corner) is where the artwork draws it. No lines, no text.
  std::vector<std::string> textLines;
  double textX = 0, textY = 0, textWidth = 1, textHeight = 1;
  std::int32_t imageWidth = 0;
  std::int32_t imageHeight = 0;
  double x = 0, y = 0, width = 0, height = 0;
  HashAlgo hashAlgo = static_cast<HashAlgo>(0);
  std::vector<unsigned char> digest;
  PdfIndirectReference frmRef{0, 0};
};

// Settings given, artwork present, a rectangle of positive size.
bool isVisible(const PdfSigAppCtx* appCtx);

// The checks of a JPEG image: SOI, then a start-of-frame segment before the
// scan; its precision, size and component count (1 gray, 3 RGB, 4 CMYK).
// False for anything else.
struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;
  int precision = 0;
};
bool readJpegInfo(const unsigned char* data, std::size_t length, JpegInfo& info);

// ---- C interface
int mrvCreatePdfSigAppCtxAPI(PdfSigAppCtx** out);
int mrvSetPdfSigAppRectAPI(PdfSigAppCtx* ctx, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
int mrvSetPdfSigAppOptionAPI(PdfSigAppCtx* ctx, PdfSigAppOption option, std::int32_t value);
int mrvSetPdfSigAppImageAPI(PdfSigAppCtx* ctx, const char* data, std::int32_t length, std::int32_t width,
                            std::int32_t height);
int mrvSetPdfSigAppVectorDocAPI(PdfSigAppCtx* ctx, const char* data, std::int64_t length);
int mrvGetPdfDigestAPI(const PdfSigAppCtx* ctx, HashAlgo* algo, char** buffer, long* length);
