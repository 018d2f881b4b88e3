# Updates that another writer appends to a signed PDF for its long-term
# form, in the order given: a document time-stamp (a signature field with a
# /DocTimeStamp value whose /Contents is an RFC 3161 token that
# `openssl ts -reply` made over the value's byte ranges), or a DSS holding
# CRL files.
#
# pdf_peer_stamp.py IN OUT TSA_DIR STEP...   STEP: stamp | dss=CRL[,CRL...]
# TSA_DIR holds the authority's tsa.cnf.
import io
import os
import subprocess
import sys

import pikepdf

from pdf_peer_writer import append, ref, stream, text, written

CONTENTS_WIDTH = 16384


def with_dss(data, crl_files):
    pdf = pikepdf.open(io.BytesIO(data))
    number = int(pdf.trailer.Size)
    dss, crls = number, list(range(number + 1, number + 1 + len(crl_files)))
    objects = [(pdf.Root.objgen[0], text(pdf.Root, DSS='%d 0 R' % dss)),
               (dss, '<</CRLs [%s]>>' % ' '.join('%d 0 R' % n for n in crls))]
    for n, name in zip(crls, crl_files):
        objects.append((n, stream('', open(name, 'rb').read())))
    return append(data, objects, pdf.Root, pdf.trailer.get('/Info'))


def with_stamp(data, tsa_dir, work):
    pdf = pikepdf.open(io.BytesIO(data))
    root, page = pdf.Root, pdf.pages[0].obj
    number = int(pdf.trailer.Size)
    field, value = number, number + 1
    form = root.AcroForm
    fields = '[' + ' '.join(written(f) for f in form.Fields) + ' %d 0 R]' % field
    annots = '[' + ' '.join(written(a) for a in page.get('/Annots', [])) + ' %d 0 R]' % field
    objects = [(form.objgen[0], text(form, Fields=fields))] if form.is_indirect else \
        [(root.objgen[0], text(root, AcroForm=text(form, Fields=fields)))]
    zeros = '0' * (CONTENTS_WIDTH - 2)
    objects += [
        (page.objgen[0], text(page, Annots=annots)),
        (field, '<</F 132/FT /Sig/P %s/Rect [0 0 0 0]/Subtype /Widget/T (Stamp)/Type /Annot/V %d 0 R>>'
         % (ref(page), value)),
        (value, '<</ByteRange [0 0000000000 0000000000 0000000000]/Contents <%s>/Filter /Adobe.PPKLite'
                '/SubFilter /ETSI.RFC3161/Type /DocTimeStamp>>' % zeros)]
    out = bytearray(append(data, objects, root, pdf.trailer.get('/Info')))
    a = out.rindex(b'<' + zeros.encode())
    b = a + CONTENTS_WIDTH
    numbers = b'[0 %010d %010d %010d]' % (a, b, len(out) - b)
    r = out.rindex(b'[0 0000000000 0000000000 0000000000]')
    out[r:r + len(numbers)] = numbers
    ranges = os.path.join(work, 'stamp-ranges.bin')
    open(ranges, 'wb').write(bytes(out[:a] + out[b:]))
    query, token = os.path.join(work, 'stamp.tsq'), os.path.join(work, 'stamp.tst')
    subprocess.run(['openssl', 'ts', '-query', '-data', ranges, '-sha256', '-cert', '-no_nonce', '-out', query],
                   check=True)
    subprocess.run(['openssl', 'ts', '-reply', '-config', 'tsa.cnf', '-queryfile', query, '-token_out',
                    '-out', token], check=True, cwd=tsa_dir, stdout=subprocess.DEVNULL)
    hexed = open(token, 'rb').read().hex().encode()
    if len(hexed) > len(zeros):
        sys.exit('the token does not fit')
    out[a + 1:a + 1 + len(hexed)] = hexed
    return bytes(out)


def main(argv):
    source, target, tsa_dir = argv[1:4]
    work = os.path.dirname(os.path.abspath(target))
    data = open(source, 'rb').read()
    for step in argv[4:]:
        if step == 'stamp':
            data = with_stamp(data, tsa_dir, work)
        elif step.startswith('dss='):
            data = with_dss(data, step[4:].split(','))
        else:
            sys.exit('unknown step ' + step)
    open(target, 'wb').write(data)


if __name__ == '__main__':
    main(sys.argv)
