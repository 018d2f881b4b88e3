// The signature field with its merged widget annotation, the empty
// appearance of an invisible signature and the interactive form of a
// document that has none.
#include "pdfappearance.h"
#include "pdfdocument.h"
#include "pdfsecurity.h"
#include "pdfsigner.h"
#include "pdfsignint.h"

namespace pdfsign {

// Builds the PDF objects a new signature needs besides its value: the widget, its appearance and,
// where the document has no form, the form itself. PdfSigner::signNext calls in with object
// numbers already reserved and adds the returned widget and form to the update, while appearances
// and fonts are added to the document here. Strings and streams are encrypted under the number of
// the object that will hold them, so that number must be known before the content is made. The
// pdfsign helpers turn raw bytes into finished string tokens for both paths.
bool encrypted(const PdfDocument* doc)
{
  // A null document counts as unencrypted.
  return doc != nullptr && doc->fileKeyLength != 0;
}

// Expects text that already carries its delimiters, such as "(...)" or "<...>"; nothing is escaped
// or encrypted here.
std::shared_ptr<PdfString> token(const std::string& text)
{
  return std::make_shared<PdfString>(text);
}

std::shared_ptr<PdfArray> intArray(std::initializer_list<int> values)
{
  return std::make_shared<PdfArray>(std::vector<int>(values));
}

// Plain bytes are escaped and put in parentheses, so a(b becomes (a\(b). Ciphertext may hold any
// byte value and is written as hex instead, which needs no escaping. The number and generation
// must be those of the object that finally contains the string, or a reader derives another key.
std::string stringToken(PdfDocument* doc, const std::string& bytes, bool encrypt, int number, int generation)
{
  if (!encrypt) {
    std::string t = bytes;
    escape(t);
    return "(" + t + ")";
  }
  std::string cipher;
  if (!encryptBuffer(doc, bytes.data(), static_cast<long>(bytes.size()), &cipher, number, generation))
    throw PdfWriteException("Cannot encrypt PDF string");
  std::string hex;
  bin2Hex(cipher.data(), static_cast<int>(cipher.size()), false, hex);
  return "<" + hex + ">";
}

// Walks arrays and dictionaries recursively and replaces each string in place. References fall to
// the default case, since the object they name has its own key. Run it once per tree, on strings
// still plain: a second pass would encrypt the ciphertext again.
void encryptDirectStrings(PdfDocument* doc, PdfObject& o, int number, int generation)
{
  switch (o.type) {
  case PDF_TYPE_STRING: {
    auto& s = static_cast<PdfString&>(o);
    // A reserved width marks a slot that is patched after writing, such as /Contents, so its
    // placeholder stays as it is.
    if (s.reservedWidth == 0)
      s.value = stringToken(doc, pdfStringBytes(s.value), true, number, generation);
    break;
  }
  case PDF_TYPE_ARRAY:
    for (auto& i : static_cast<PdfArray&>(o).items)
      if (i)
        encryptDirectStrings(doc, *i, number, generation);
    break;
  case PDF_TYPE_DICTIONARY:
    for (auto& kv : static_cast<PdfDictionary&>(o).entries)
      if (kv.second)
        encryptDirectStrings(doc, *kv.second, number, generation);
    break;
  default:
    break;
  }
}

}  // namespace pdfsign

using pdfsign::intArray;

namespace {

std::shared_ptr<PdfName> name(const char* n)
{
  return std::make_shared<PdfName>(n);
}

// The reference is built anew, but the value is shared: a later change through the caller's
// pointer also shows in this object.
std::shared_ptr<PdfIndirectObject> holding(const std::shared_ptr<PdfIndirectReference>& ref,
                                           std::shared_ptr<PdfObject> value)
{
  auto io = std::make_shared<PdfIndirectObject>(std::make_shared<PdfIndirectReference>(ref->objectNumber, ref->generation));
  io->object = std::move(value);
  return io;
}

std::shared_ptr<PdfArray> procSet()
{
  return std::make_shared<PdfArray>(std::vector<std::string>{"/PDF", "/Text", "/ImageB", "/ImageC", "/ImageI"});
}

}  // namespace

// The field name must arrive as a finished token, already encrypted for the widget's own object
// number if need be. The appearance is added to the document here; the widget is returned for the
// caller to add.
std::shared_ptr<PdfDictionary> PdfSigner::createSignatureAnnotation(PdfDocument* doc,
                                                                    std::shared_ptr<PdfIndirectReference> pageRef,
                                                                    std::shared_ptr<PdfIndirectReference> valueRef,
                                                                    const std::string& fieldName, bool encrypted)
{
  auto d = std::make_shared<PdfDictionary>();
  d->set("/Type", name("/Annot"));
  d->set("/Subtype", name("/Widget"));
  const bool visible = isVisible(appCtx);
  // /Rect takes two opposite corners, not a size: x 100, y 50, width 200 and height 80 give [100
  // 50 300 130].
  if (visible)
    d->set("/Rect", std::make_shared<PdfArray>(std::vector<double>{appCtx->x, appCtx->y, appCtx->x + appCtx->width,
                                                                   appCtx->y + appCtx->height}));
  else
    d->set("/Rect", intArray({0, 0, 0, 0}));
  d->set("/P", pageRef);
  // 132 is 128 + 4, the annotation flags Locked and Print.
  d->set("/F", std::make_shared<PdfInteger>(132));
  // The number is reserved before the appearance is built because the encryption of its stream
  // depends on it.
  auto r = doc->getNewIndirectReference();
  auto appearance = visible ? createTopLevelAppearanceXObject(doc, encrypted, r->objectNumber, r->generation)
                            : createInvisibleAppearance(doc, encrypted, r->objectNumber, r->generation);
  doc->addObject(holding(r, appearance), false, 0);
  auto ap = std::make_shared<PdfDictionary>();
  ap->set("/N", std::make_shared<PdfIndirectReference>(r->objectNumber, r->generation));
  d->set("/AP", ap);
  d->set("/FT", name("/Sig"));
  d->set("/T", pdfsign::token(fieldName));
  if (visible) {
    auto xo = std::make_shared<PdfDictionary>();
    xo->set("/FRM", std::make_shared<PdfIndirectReference>(appCtx->frmRef.objectNumber, appCtx->frmRef.generation));
    auto dr = std::make_shared<PdfDictionary>();
    dr->set("/XObject", xo);
    d->set("/DR", dr);
  }
  // The signature dictionary is added later under this reserved number, so the reference may be
  // made before its target exists.
  d->set("/V", std::make_shared<PdfIndirectReference>(valueRef->objectNumber, valueRef->generation));
  return d;
}

std::shared_ptr<PdfDictionary> PdfSigner::createInvisibleAppearance(PdfDocument* doc, bool encrypted, int objectNumber,
                                                                    int generation)
{
  static const char kEmpty[] = {'\x78', '\x9c', '\x03', '\x00', '\x00', '\x00', '\x00', '\x01'};
  // The length is given explicitly because the data contain zero bytes; construction from a C
  // string would stop after three of the eight.
  std::string data(kEmpty, sizeof kEmpty);
  // The bytes are already in Flate form, and encryption comes after compression, matching a reader
  // that decrypts first and then inflates.
  if (encrypted) {
    std::string cipher;
    if (!encryptBuffer(doc, data.data(), static_cast<long>(data.size()), &cipher, objectNumber, generation))
      throw PdfWriteException("Cannot encrypt PDF stream");
    data.swap(cipher);
  }
  auto d = std::make_shared<PdfDictionary>();
  d->set("/Type", name("/XObject"));
  d->set("/Subtype", name("/Form"));
  d->set("/BBox", intArray({0, 0, 0, 0}));
  d->set("/Matrix", intArray({1, 0, 0, 1, 0, 0}));
  auto res = std::make_shared<PdfDictionary>();
  res->set("/ProcSet", procSet());
  d->set("/Resources", res);
  d->set("/FormType", std::make_shared<PdfInteger>(1));
  d->set("/Filter", name("/FlateDecode"));
  // Taken after the swap, so it counts the stored bytes, which encryption may have made longer.
  d->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
  d->stream = std::make_shared<PdfStream>(data.data(), data.size());
  return d;
}

// Adds the two fonts as objects of their own but returns the form unattached and without /Fields;
// signNext puts it in the catalog and creates that array with the new widget.
std::shared_ptr<PdfDictionary> PdfSigner::createAcroForm(PdfDocument* doc)
{
  auto form = std::make_shared<PdfDictionary>();
  // 3 sets both signature flags: 1 for signatures exist, 2 for append only.
  form->set("/SigFlags", std::make_shared<PdfInteger>(3));
  auto helv = std::make_shared<PdfDictionary>();
  helv->set("/Type", name("/Font"));
  helv->set("/Subtype", name("/Type1"));
  helv->set("/BaseFont", name("/Helvetica"));
  helv->set("/Encoding", name("/WinAnsiEncoding"));
  helv->set("/Name", name("/Helv"));
  auto h = doc->getNewIndirectReference();
  doc->addObject(holding(h, helv), false, 0);
  auto zadb = std::make_shared<PdfDictionary>();
  zadb->set("/Type", name("/Font"));
  zadb->set("/Subtype", name("/Type1"));
  zadb->set("/BaseFont", name("/ZapfDingbats"));
  zadb->set("/Name", name("/ZaDb"));
  auto z = doc->getNewIndirectReference();
  doc->addObject(holding(z, zadb), false, 0);
  auto fonts = std::make_shared<PdfDictionary>();
  // The resource names must match the font names used in /DA, here /Helv.
  fonts->set("/Helv", h);
  fonts->set("/ZaDb", z);
  auto dr = std::make_shared<PdfDictionary>();
  dr->set("/Font", fonts);
  form->set("/DR", dr);
  // The caller encrypts /DA with the key of the object the form ends up in.
  form->set("/DA", pdfsign::token("(/Helv 0 Tf 0 g )"));
  return form;
}
