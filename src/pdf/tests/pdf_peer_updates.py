# Incremental updates that other writers append to a signed PDF, each
# written into its own file beside a line in cases.txt (see case()): whether
# the update changes the signed document (beyond what the signature
# permits) and the object the verifier must name then. Reads signed.pdf
# (an approval signature) and ca.der in the working directory, and
# certified-p2.pdf and certified-p3.pdf (certified with DocMDP P 2 and P 3)
# where they are.
import pikepdf

from pdf_peer_writer import ref, stream, text, written
from pdf_peer_writer import append as append_update

src = open('signed.pdf', 'rb').read()
pdf = pikepdf.open('signed.pdf')
ca = open('ca.der', 'rb').read()
root = pdf.Root
page = pdf.pages[0].obj
info = pdf.trailer.Info
next_number = int(pdf.trailer.Size)


def new():
    global next_number
    next_number += 1
    return next_number - 1


def append(base, objects, info_ref=None):
    return append_update(base, objects, root, info_ref or info)


cases = []


def case(name, data, changed=False, kind='-', number=0, signed='signed', text_of_kind='zmieniony po podpisaniu'):
    """One file and its line: the name, the signed file it updates, whether
    the update is refused, and then the report's line on the object named:
    number, state (dodany, zmieniony) and kind."""
    open(name + '.pdf', 'wb').write(data)
    cases.append('%s %s %d %d %s %s' % (name, signed, changed, number, kind, text_of_kind))


date = '(D:20270104120000Z)'
n = new()
case('info-new', append(src, [(n, text(info, ModDate=date, Producer='(peer update)'))], '%d 0 R' % n))
case('info-rewritten', append(src, [(info.objgen[0], text(info, ModDate=date))]))
dss, cert = new(), new()
case('catalog-esic-dss',
     append(src, [(root.objgen[0], text(root, Extensions='<</ESIC <</BaseVersion /1.7/ExtensionLevel 1>>>>',
                                        DSS='%d 0 R' % dss)),
                  (dss, '<</Certs [%d 0 R]>>' % cert), (cert, stream('', ca))]))
xmp = b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"/><?xpacket end="w"?>'
m = new()
case('metadata-new', append(src, [(root.objgen[0], text(root, Metadata='%d 0 R' % m)),
                                  (m, stream('/Type /Metadata/Subtype /XML', xmp))]))
if '/Metadata' in root:
    case('metadata-rewritten', append(src, [(root.Metadata.objgen[0], stream('/Type /Metadata/Subtype /XML', xmp))]))
reals = '[' + ' '.join('%.1f' % float(v) for v in page.MediaBox) + ']'
case('page-numbers-as-reals', append(src, [(page.objgen[0], text(page, MediaBox=reals))]))
# A DSS with a VRI, then a newer DSS without it: the first is superseded.
dss1, vri, dss2 = new(), new(), new()
middle = append(src, [(root.objgen[0], text(root, DSS='%d 0 R' % dss1)),
                      (dss1, '<</Certs [%d 0 R]/VRI <</%s %d 0 R>>>>' % (cert, 'AB' * 20, vri)),
                      (vri, '<</Cert [%d 0 R]>>' % cert), (cert, stream('', ca))])
case('dss-superseded', append(middle, [(root.objgen[0], text(root, DSS='%d 0 R' % dss2)),
                                       (dss2, '<</Certs [%d 0 R]>>' % cert)]))
# An empty signature field (a document time-stamp's, before its value) with
# the form's default fonts.
field, helv, zadb = new(), new(), new()
form = root.AcroForm
fields = '[' + ' '.join(written(f) for f in form.Fields) + ' %d 0 R]' % field
annots = '[' + ' '.join(written(a) for a in page.get('/Annots', [])) + ' %d 0 R]' % field
dr = '<</Font <</Helv %d 0 R/ZaDb %d 0 R>>>>' % (helv, zadb)
form_objects = [(form.objgen[0], text(form, Fields=fields, DR=dr))] if form.is_indirect else \
    [(root.objgen[0], text(root, AcroForm=text(form, Fields=fields, DR=dr)))]
case('stamp-field-and-form-fonts',
     append(src, form_objects + [
         (page.objgen[0], text(page, Annots=annots)),
         (field, '<</F 132/FT /Sig/P %s/Rect [0 0 0 0]/Subtype /Widget/T (Stamp)/Type /Annot>>' % ref(page)),
         (helv, '<</BaseFont /Helvetica/Encoding /WinAnsiEncoding/Subtype /Type1/Type /Font>>'),
         (zadb, '<</BaseFont /ZapfDingbats/Subtype /Type1/Type /Font>>')]))

# The form's default font replaced by another font.
courier = new()
dr = '<</Font <</Helv %d 0 R>>>>' % courier
form_objects = [(form.objgen[0], text(form, DR=dr))] if form.is_indirect else \
    [(root.objgen[0], text(root, AcroForm=text(form, DR=dr)))]
if '/DR' in form and '/Helv' in form.DR.get('/Font', {}):
    case('form-font-replaced',
         append(src, form_objects + [(courier, '<</BaseFont /Courier/Subtype /Type1/Type /Font>>')]),
         True, 'zmieniony', form_objects[0][0])

# Refused: what the signature covered changed.
pages = pdf.Root.Pages
p2 = new()
case('page-added', append(src, [(pages.objgen[0], text(pages, Kids='[%s %d 0 R]' % (ref(page), p2),
                                                      Count=str(int(pages.Count) + 1))),
                                (p2, '<</MediaBox [0 0 612 792]/Parent %s/Type /Page>>' % ref(pages))]),
     True, 'dodany', p2)
contents = page.Contents
case('content-changed', append(src, [(contents.objgen[0], stream('', b'BT /F1 24 Tf 72 600 Td (Changed) Tj ET'))]),
     True, 'zmieniony', contents.objgen[0])
dss = new()
case('dss-names-the-page', append(src, [(root.objgen[0], text(root, DSS='%d 0 R' % dss)),
                                        (dss, '<</Certs [%s]>>' % ref(page)),
                                        (page.objgen[0], text(page, Rotate='90'))]),
     True, 'zmieniony', page.objgen[0])
case('info-title-changed', append(src, [(info.objgen[0], text(info, Title='(Another title)'))]),
     True, 'zmieniony', info.objgen[0])

# The signature's widget written again, shown where it was invisible with
# another signer's name: a spoofed signature appearance.
look = new()
widget = root.AcroForm.Fields[0]
case('signature-appearance-spoofed',
     append(src, [(widget.objgen[0], text(widget, Rect='[72 600 272 650]', AP='<</N %d 0 R>>' % look)),
                  (look, stream('/BBox [0 0 200 50]/Subtype /Form/Type /XObject',
                                b'BT /Helv 12 Tf 10 20 Td (Signed by Alice) Tj ET'))]),
     True, 'zmieniony', widget.objgen[0])


def over_content(data, doc, numbers):
    """A white square annotation, with its appearance, over page 1's text."""
    page = doc.pages[0].obj
    note, face = numbers
    annots = '[' + ' '.join(written(a) for a in page.get('/Annots', [])) + ' %d 0 R]' % note
    return append_update(data, [
        (page.objgen[0], text(page, Annots=annots)),
        (note, '<</AP <</N %d 0 R>>/C [1 1 1]/F 4/IC [1 1 1]/P %s/Rect [60 700 300 740]/Subtype /Square'
               '/Type /Annot>>' % (face, ref(page))),
        (face, stream('/BBox [0 0 240 40]/Subtype /Form/Type /XObject', b'1 g 0 0 240 40 re f'))],
        doc.Root, doc.trailer.get('/Info'))


def shadowed(data, doc, numbers):
    """A second text field under the name of the signed one ("name"), with
    another value and appearance, laid over it on page 1."""
    page, form = doc.pages[0].obj, doc.Root.AcroForm
    field, face = numbers
    fields = '[' + ' '.join(written(f) for f in form.Fields) + ' %d 0 R]' % field
    annots = '[' + ' '.join(written(a) for a in page.get('/Annots', [])) + ' %d 0 R]' % field
    holder = [(form.objgen[0], text(form, Fields=fields))] if form.is_indirect else \
        [(doc.Root.objgen[0], text(doc.Root, AcroForm=text(form, Fields=fields)))]
    return append_update(data, holder + [
        (page.objgen[0], text(page, Annots=annots)),
        (field, '<</AP <</N %d 0 R>>/FT /Tx/F 4/P %s/Rect [100 100 200 120]/Subtype /Widget/T (name)'
                '/Type /Annot/V (Mallory)>>' % (face, ref(page))),
        (face, stream('/BBox [0 0 100 20]/Subtype /Form/Type /XObject', b'BT /Helv 10 Tf 2 5 Td (Mallory) Tj ET'))],
        doc.Root, doc.trailer.get('/Info'))


# Under a certification that permits form filling and signing (P 2), or
# annotations too (P 3): an annotation over the content is one only at P 3;
# a shadowing field is refused at any P.
for p in (2, 3):
    name = 'certified-p%d' % p
    try:
        data = open(name + '.pdf', 'rb').read()
    except FileNotFoundError:
        continue
    doc = pikepdf.open(name + '.pdf')
    first = int(doc.trailer.Size)
    case('annotation-over-content-p%d' % p, over_content(data, doc, (first, first + 1)), p < 3, 'dodany', first,
         name, 'adnotacja')
    case('field-shadowed-p%d' % p, shadowed(data, doc, (first, first + 1)), True, 'dodany', first, name)

open('cases.txt', 'w').write('\n'.join(cases) + '\n')
