#pragma once
// The PDF signer bound to a context. For now it answers which digests a PDF
// signature's CMS value needs; signing and verification of documents follow.

struct MRVctx;
class HashAlgoIterator;

class PdfSigner {
public:
  explicit PdfSigner(MRVctx* mrvCtx) : m_ctx(mrvCtx) {}
  PdfSigner(const PdfSigner&) = delete;
  PdfSigner& operator=(const PdfSigner&) = delete;

  // Decodes the hexadecimal /Contents value of a signature (the "0" padding
  // after the CMS signature included), reads the digest algorithms of its
  // SignedData into a new message context and fills `iterator` from that
  // context's list (SHA-1 and the configured hash are always there).
  // 0; 20 for null arguments or a length of 0 or less; 89 for text that is
  // not hexadecimal or holds no DER SEQUENCE; else the message context's code.
  int getHashAlgorithmsFromContents(const char* contents, long len, HashAlgoIterator* iterator);

private:
  MRVctx* m_ctx;
};
