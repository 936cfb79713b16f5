#!/usr/bin/env python3
"""Writes the small PDF files the artwork renderer tests read.

Each file is plain text with a correct cross-reference table. Run it from this
folder to rewrite the files; the tests read the files, not this script.
"""

import hashlib
import struct

MM = 72 / 25.4  # points per millimetre


def pdf(objects, path, trailer=""):
    """objects: list of object bodies (bytes or str), numbered from 1; object 1 is the catalog."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        if isinstance(body, str):
            body = body.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n" % (len(objects) + 1)
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer.encode("latin-1"), xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(content, extra=""):
    data = content.encode("latin-1")
    return "<< /Length %d %s>>\nstream\n" % (len(data), extra) + content + "\nendstream"


def n(v):
    return ("%.4f" % v).rstrip("0").rstrip(".")


def rect(x, y, w, h):
    """A rectangle given in mm from the top left corner of a page of height PAGE_H mm."""
    return "%s %s %s %s re" % (n(x * MM), n((PAGE_H - y - h) * MM), n(w * MM), n(h * MM))


PAGE_W, PAGE_H = 100, 50

CUT_SPACE = ("[/Separation /CutContour /DeviceCMYK "
             "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]")
# A sampled tint transform: the colour texts show such spot colours by their RGB.
SAMPLED_SPACE = ("[/Separation /Varnish /DeviceCMYK 9 0 R]")


def page_objects(contents, resources, extra_page=""):
    return [
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources %s /Contents 4 0 R %s>>"
        % (n(PAGE_W * MM), n(PAGE_H * MM), resources, extra_page),
        stream(contents),
    ]


# label.pdf, page 1: artwork in CMYK and grey, a clipped RGB square, the cut outline
# in the CutContour spot colour, a second CMYK fill and a varnish fill.
label = "\n".join([
    "0 0.5 1 0 k " + rect(10, 10, 30, 20) + " f",                 # node 0: CMYK fill
    "0.25 g " + rect(50, 10, 20, 20) + " f",                      # node 1: grey fill
    "q " + rect(75, 5, 10, 10) + " W n",                         # node 2: clip
    "0 0 1 rg " + rect(70, 0, 30, 30) + " f Q",                  # node 3: RGB fill, node 4: pop clip
    "/CS0 CS 1 SCN 0.5 w " + rect(5, 5, 90, 40) + " S",           # node 5: spot stroke
    "0 0.5 1 0 k " + rect(10, 35, 5, 5) + " f",                   # node 6: same CMYK again
    "/CS1 cs 1 scn " + rect(20, 35, 5, 5) + " f",                 # node 7: sampled spot fill
])
resources = "<< /ColorSpace << /CS0 %s /CS1 %s >> >>" % (CUT_SPACE, SAMPLED_SPACE)
two_fills = "0.75 g " + rect(10, 10, 10, 10) + " f\n0.25 g " + rect(30, 10, 10, 10) + " f"
three_fills = two_fills + "\n0.5 g " + rect(50, 10, 10, 10) + " f"
pdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
    *page_objects(label, resources),
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents 6 0 R >>" % (n(PAGE_W * MM), n(PAGE_H * MM)),
    stream(two_fills),
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents 8 0 R >>" % (n(PAGE_W * MM), n(PAGE_H * MM)),
    stream(three_fills),
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Length 8 >>\nstream\n"
    "\x00\x00\x00\x00\x00\x80\x80\x00\nendstream",
], "label.pdf")

# rotated.pdf: a page turned a quarter turn whose media box starts at (100, 200);
# one black 20 x 10 mm fill whose lower left corner is 10 mm right and 5 mm above
# the box's lower left corner.
rotated_fill = "0 g %s %s %s %s re f" % (n(100 + 10 * MM), n(200 + 5 * MM), n(20 * MM), n(10 * MM))
pdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 %s %s] /Rotate 90 /Contents 4 0 R >>"
    % (n(100 + PAGE_W * MM), n(200 + PAGE_H * MM)),
    stream(rotated_fill),
], "rotated.pdf")

# nopages.pdf: a document whose page tree is empty.
pdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [] /Count 0 >>",
], "nopages.pdf")

# manyinks.pdf: a spot colour whose exponential tint transform has nine outputs.
nine = ("[/Separation /Gold [/DeviceN [/A /B /C /D /E /F /G /H /I] /DeviceCMYK 5 0 R] "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0 0 0 0 0 0] /C1 [0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9] /N 1 >>]")
pdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    *page_objects("/CS0 cs 1 scn " + rect(10, 10, 10, 10) + " f", "<< /ColorSpace << /CS0 %s >> >>" % nine),
    "<< /FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 36 >>\n"
    "stream\n{ pop pop pop pop pop 0 0 0 0 }\nendstream".replace("/Length 36", "/Length %d" % len("{ pop pop pop pop pop 0 0 0 0 }")),
], "manyinks.pdf")


def outline_page(width, height, contents, path):
    """A one-page document of width x height mm, the CutContour space as /CS0."""
    global PAGE_H
    saved, PAGE_H = PAGE_H, height
    body = contents()
    PAGE_H = saved
    pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << /ColorSpace << /CS0 %s >> >> "
        "/Contents 4 0 R >>" % (n(width * MM), n(height * MM), CUT_SPACE),
        stream(body),
    ], path)


# Pages for the import's size rules: grey artwork inside a cut outline 5 mm in.
for name, (w, h) in {"a4.pdf": (210, 297), "poster.pdf": (400, 500), "tall.pdf": (100, 400)}.items():
    outline_page(w, h, lambda w=w, h=h: "0.5 g " + rect(10, 10, w - 20, h - 20) + " f\n"
                 "/CS0 CS 1 SCN 0.5 w " + rect(5, 5, w - 10, h - 10) + " S", name)

# nostroke.pdf: 60 x 40 mm of fills only, one of them in the cut colour.
outline_page(60, 40, lambda: "0 0 0 1 k " + rect(5, 5, 20, 10) + " f\n"
             "/CS0 cs 1 scn " + rect(30, 5, 20, 20) + " f", "nostroke.pdf")

# cropped.pdf: a 100 x 50 mm media box shown through a crop box 20 mm in from the
# left and 10 mm down from the top (60 x 30 mm); the cut outline lies 5 mm inside
# the crop box.
PAGE_H = 50
pdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /CropBox [%s %s %s %s] "
    "/Resources << /ColorSpace << /CS0 %s >> >> /Contents 4 0 R >>"
    % (n(100 * MM), n(50 * MM), n(20 * MM), n(10 * MM), n(80 * MM), n(40 * MM), CUT_SPACE),
    stream("0.5 g " + rect(30, 15, 40, 20) + " f\n/CS0 CS 1 SCN 0.5 w " + rect(25, 15, 50, 20) + " S"),
], "cropped.pdf")


# locked.pdf: the 60 x 40 mm outline page with its content encrypted by the standard
# security handler, revision 2 (RC4 with a 40-bit key): it opens only with the user
# password "secret".
PASSWORD_PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def padded(password):
    return (password.encode("latin-1") + PASSWORD_PAD)[:32]


def locked_pdf(width, height, content, user_password, owner_password, path):
    permissions = -4
    file_id = hashlib.md5(path.encode("latin-1")).digest()
    owner = rc4(hashlib.md5(padded(owner_password)).digest()[:5], padded(user_password))
    key = hashlib.md5(padded(user_password) + owner + struct.pack("<i", permissions) + file_id).digest()[:5]
    user = rc4(key, PASSWORD_PAD)
    # Object 4, generation 0: the only string or stream the document holds.
    stream_key = hashlib.md5(key + struct.pack("<I", 4)[:3] + b"\0\0").digest()[:10]
    data = rc4(stream_key, content.encode("latin-1"))
    pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << /ColorSpace << /CS0 %s >> >> "
        "/Contents 4 0 R >>" % (n(width * MM), n(height * MM), CUT_SPACE),
        b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
        "<< /Filter /Standard /V 1 /R 2 /O <%s> /U <%s> /P %d >>" % (owner.hex(), user.hex(), permissions),
    ], path, "/Encrypt 5 0 R /ID [<%s> <%s>] " % (file_id.hex(), file_id.hex()))


PAGE_H = 40
locked_pdf(60, 40, "0.5 g " + rect(10, 10, 40, 20) + " f\n/CS0 CS 1 SCN 0.5 w " + rect(5, 5, 50, 30) + " S",
           "secret", "owner", "locked.pdf")
