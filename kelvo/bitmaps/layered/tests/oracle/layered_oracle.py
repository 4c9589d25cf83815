#!/usr/bin/python3
"""Checks the layered-document reader and compositor against outside
decoders: ImageMagick writes documents (raw, PackBits and deflated channels),
the test-side writer adds prediction, 16-bit "Lr16" blocks, blend modes, gzip
wrapping, a text layer and effects, and psd-tools decodes every layer and
composites the documents of 8 and 16 bits and of floats.

usage: layered_oracle.py <layered_dump> <work dir>
Each run works in a fresh folder of its own inside the work dir (another run
of the same build may be using the work dir at the same time), removed when
every check passed. Exits 77 (skipped) when psd-tools or ImageMagick is
missing."""
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from psd_tools import PSDImage
    from psd_tools.composite import composite
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

DUMP = sys.argv[1]
CONVERT = "/usr/bin/convert"
if not os.path.exists(CONVERT):
    print("skipped: no ImageMagick")
    sys.exit(77)
os.makedirs(sys.argv[2], exist_ok=True)
WORK = tempfile.mkdtemp(prefix="run-", dir=sys.argv[2])
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL", msg)


def read_ours(path):
    out = os.path.join(WORK, os.path.basename(path) + ".out")
    os.makedirs(out, exist_ok=True)
    subprocess.run([DUMP, "read", path, out], check=True)
    layers = []
    # Group records (headers and ends) are no picture layers.
    with open(os.path.join(out, "layers.txt")) as f:
        for line in f:
            i, x, y, w, h, t, group = map(int, line.split())
            if group:
                continue
            dtype = {1: np.uint8, 2: np.uint16, 3: np.float32}[t]
            a = np.fromfile(os.path.join(out, "layer_%d.raw" % i), dtype=dtype)
            layers.append((x, y, w, h, a.reshape(h, w, 4) if w * h else a.reshape(0, 0, 4), i))
    comp = np.fromfile(os.path.join(out, "composite.raw"), dtype=np.uint8)
    return layers, comp


def imagemagick_layers(path, count):
    """ImageMagick's own decoding of layer i (scene i + 1), 8-bit RGBA."""
    out = []
    for i in range(count):
        r = subprocess.run([CONVERT, "%s[%d]" % (path, i + 1), "-depth", "8", "rgba:-"],
                           check=True, capture_output=True)
        out.append(np.frombuffer(r.stdout, dtype=np.uint8))
    return out


def check_layers(name, path, ours, scale):
    psd = PSDImage.open(path)
    theirs = [l for l in psd.descendants() if not l.is_group()]
    print("%s: %d layers" % (name, len(ours)))
    if not ours or len(theirs) != len(ours):
        fail("%s: %d layers, psd-tools %d" % (name, len(ours), len(theirs)))
        return psd
    for i, ((x, y, w, h, a, _), layer) in enumerate(zip(ours, theirs)):
        try:
            ref = layer.numpy()
        except Exception as e:  # psd-tools may refuse what it cannot name
            print("%s layer %d: psd-tools refused (%s), ImageMagick decodes" % (name, i, e))
            ref = None
        left, top = layer.left, layer.top
        if ref is None:
            im = imagemagick_layers(path, len(ours))[i]
            lw, lh = layer.width, layer.height
            ref = im.reshape(lh, lw, 4).astype(np.float64) / 255.0
        if ref.shape[2] == 3:
            ref = np.concatenate([ref, np.ones(ref.shape[:2] + (1,))], axis=2)
        sub = ref[y - top:y - top + h, x - left:x - left + w]
        # Float samples are passed through, so they must be the same floats.
        want = sub.astype(np.float64) if scale is None else np.rint(sub * scale).astype(np.int64)
        if want.shape != a.shape:
            fail("%s layer %d: shape %s, psd-tools %s" % (name, i, a.shape, want.shape))
            continue
        diff = np.abs(want - a.astype(want.dtype)).max() if a.size else 0
        if diff != 0:
            fail("%s layer %d: differs by %g" % (name, i, diff))
    return psd


def check_composite(name, psd, comp, blended):
    color, _, alpha = composite(psd, force=True)
    h, w = color.shape[:2]
    ours = comp.reshape(h, w, 4)[:, :, :3].astype(np.int64)
    want = np.rint(np.asarray(color)[:, :, :3] * 255.0).astype(np.int64)
    limit = 2 + (blended - 1)
    diff = np.abs(ours - want).max()
    print("%s composite: largest difference %d (limit %d)" % (name, diff, limit))
    if diff > limit:
        fail("%s composite differs by %d" % (name, diff))


def check_masks(name, psd, ours, out):
    """Our masks against psd-tools' mask samples: inverted where the record
    says so, equal inside our box (trimmed to what differs from the default
    colour), and the default colour outside it."""
    boxes = {}
    if os.path.exists(os.path.join(out, "masks.txt")):
        with open(os.path.join(out, "masks.txt")) as f:
            for line in f:
                i, x, y, w, h, default = map(int, line.split())
                m = np.fromfile(os.path.join(out, "mask_%d.raw" % i), dtype=np.uint8).reshape(h, w)
                boxes[i] = (x, y, w, h, default, m)
    theirs = [l for l in psd.descendants() if not l.is_group()]
    checked = 0
    for (_, _, _, _, _, record), layer in zip(ours, theirs):
        if layer.mask is None:
            if record in boxes:
                fail("%s record %d: a mask where psd-tools has none" % (name, record))
            continue
        raw = layer.numpy("mask")
        want = np.rint(raw[:, :, 0] * 255.0).astype(np.int64)
        if layer.mask.flags.invert_mask:
            want = 255 - want
        default = layer.mask.background_color
        left, top = layer.mask.left, layer.mask.top
        inside = np.zeros(want.shape, dtype=bool)
        if record in boxes:
            x, y, w, h, our_default, m = boxes[record]
            if our_default != default:
                fail("%s record %d: default colour %d, psd-tools %d" % (name, record, our_default, default))
            sub = want[y - top:y - top + h, x - left:x - left + w]
            if sub.shape != m.shape or np.abs(sub - m.astype(np.int64)).max() != 0:
                fail("%s record %d: mask differs from psd-tools' samples" % (name, record))
            inside[y - top:y - top + h, x - left:x - left + w] = True
        if (want[~inside] != default).any():
            fail("%s record %d: samples outside the mask's box differ from its default" % (name, record))
        checked += 1
    print("%s: %d masks checked" % (name, checked))
    if checked == 0:
        fail("%s: no masks" % name)


def read_text(path):
    """Our record of a text layer: name -> list of words."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return {k: v for k, *v in (line.split() for line in f)}


def utf16_hex(text):
    """UTF-16 code units in hexadecimal, as the dump writes them."""
    units = text.encode("utf-16-be")
    return "".join("%02x%02x" % (units[i], units[i + 1]) for i in range(0, len(units), 2)) or "-"


def check_text(name, psd, out):
    """Our text records against psd-tools' reading of the engine data: the
    style of the longest run, the style sheet set for what it leaves out."""
    layers = [l for l in psd.descendants() if not l.is_group()]
    before = len(failures)
    for i, layer in enumerate(layers):
        ours = read_text(os.path.join(out, "layer_%d.text" % i))
        if layer.kind != "type":
            if ours is not None:
                fail("%s layer %d: a text record where psd-tools sees no text" % (name, i))
            continue
        if ours is None:
            fail("%s layer %d: no text record" % (name, i))
            continue
        engine, resources = layer.engine_dict, layer.resource_dict
        runs = engine["StyleRun"]
        longest = max(range(len(runs["RunLengthArray"])), key=lambda r: runs["RunLengthArray"][r])
        style = dict(resources["StyleSheetSet"][0]["StyleSheetData"])
        style.update(runs["RunArray"][longest]["StyleSheet"]["StyleSheetData"])

        def colour(key):
            a, r, g, b = style[key]["Values"]
            return [str(max(0, min(255, int(v * 255)))) for v in (b, g, r, a)]

        want = {
            "text": [utf16_hex(engine["Editor"]["Text"].value)],
            "font": [utf16_hex(resources["FontSet"][style["Font"]]["Name"].value)],
            "font_size": [style["FontSize"]],
            "faux_bold": [int(style["FauxBold"])],
            "tracking": [style["Tracking"]],
            "horizontal_scale": [style["HorizontalScale"]],
            "baseline_shift": [style["BaselineShift"]],
            "leading": [style["Leading"]],
            "justification": [engine["ParagraphRun"]["RunArray"][0]["ParagraphSheet"]["Properties"]["Justification"]],
            "fill": colour("FillColor"),
            "stroke": colour("StrokeColor"),
        }
        for key, value in want.items():
            got = ours.get(key)
            same = got is not None and len(got) == len(value) and all(
                float(g) == float(v) if not isinstance(v, str) else g == v for g, v in zip(got, value))
            if not same:
                fail("%s layer %d %s: %s, psd-tools %s" % (name, i, key, got, value))
    if len(failures) == before:
        print("%s: text records match" % name)


# Documents of the test-side writer. A gzip-wrapped document is read by us
# wrapped and by psd-tools plain. The composites hold an opaque backdrop and
# three blended layers; the 16-bit and float layers reach the compositor as 8
# bits, so float samples out of 0..1 are clamped before blending (psd-tools
# blends them as they are): those are compared layer by layer only.
GZIP = "_gzip"
for kind, scale, composited in (("blend", 255.0, True), ("rle8", 255.0, True), ("blend16", 65535.0, True),
                                ("predicted16", 65535.0, False), ("blend_gzip", 255.0, True),
                                ("blend16_gzip", 65535.0, True), ("float32", None, True),
                                ("float32_wide", None, False), ("predicted8", 255.0, True),
                                ("predicted32", None, True),
                                ("masked_group", 255.0, False),
                                ("text", 255.0, False),
                                ("effects", 255.0, False)):
    path = os.path.join(WORK, kind + ".psd")
    subprocess.run([DUMP, "write", kind, path], check=True)
    plain = path
    if kind.endswith(GZIP):
        plain = os.path.join(WORK, kind[:-len(GZIP)] + "_plain.psd")
        subprocess.run([DUMP, "write", kind[:-len(GZIP)], plain], check=True)
        with open(path, "rb") as f:
            if f.read(2) != b"\x1f\x8b":
                fail("%s: not gzip-wrapped" % kind)
    ours, comp = read_ours(path)
    psd = check_layers(kind, plain, ours, scale)
    if composited:
        check_composite(kind, psd, comp, 3)
    if kind == "masked_group":
        check_masks(kind, psd, ours, path + ".out")
    if kind == "text":
        check_text(kind, psd, path + ".out")

# Documents ImageMagick writes: the first image is the merged picture, the
# others are the layers. Its blend keys come out byte-reversed, so these test
# pixels, not blend modes.
sources = []
for i, drawing in enumerate((["-size", "20x12", "gradient:red-blue"],
                          ["-size", "9x5", "xc:rgba(0,200,30,0.5)", "-fill", "rgba(250,10,10,1)",
                           "-draw", "rectangle 2,1 5,3"],
                          ["-size", "7x9", "plasma:fractal", "-alpha", "set", "-channel", "A",
                           "-evaluate", "set", "70%", "+channel"])):
    png = os.path.join(WORK, "source_%d.png" % i)
    subprocess.run([CONVERT, "-seed", "7"] + drawing + [png], check=True)
    sources.append(png)
for compress in ("RLE", "None", "Zip"):
    for depth in ("8", "16"):
        path = os.path.join(WORK, "magick_%s_%s.psd" % (compress, depth))
        args = [CONVERT, sources[0], "-page", "+0+0", sources[0], "-page", "+3+2", sources[1],
                "-page", "+11+1", sources[2], "-depth", depth, "-compress", compress, path]
        subprocess.run(args, check=True)
        ours, _ = read_ours(path)
        check_layers("magick %s %s-bit" % (compress, depth), path, ours, 255.0 if depth == "8" else 65535.0)

if failures:
    print("%d failures (files kept in %s)" % (len(failures), WORK))
    sys.exit(1)
shutil.rmtree(WORK)
print("all layers match")
