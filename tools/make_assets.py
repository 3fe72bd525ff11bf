#!/usr/bin/env python3
"""Draws the program's two image assets into src/ui/main/assets/:

  background.jpg  880 x 525 baseline JPEG: a sunlit park with "Quarnel" hand-lettered on top
  quarnel.ico     48/32/16 px at 8 bits, then the same at 32 bits: a yellow magnifying glass

and the same glass as PNG files at the desktop's usual icon sizes into src/app/desktop/icons/.

Needs only python3 and python3-pil (scripts/deps assets). Every random choice comes from
fixed seeds, so a rerun gives the same pictures.
"""
import math
import os
import random
import struct
import sys

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter
except ImportError:
    # A pyenv or virtualenv python may come first on PATH; Debian's own has python3-pil.
    debian = '/usr/bin/python3'
    if os.path.exists(debian) and os.path.realpath(sys.executable) != os.path.realpath(debian):
        os.execv(debian, [debian] + sys.argv)
    raise

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, 'src', 'ui', 'main', 'assets')

W, H = 880, 525
SS = 2              # the park is painted at twice the size, then reduced, for smooth edges
HORIZON = 300       # where the lawn meets the distant trees


def lerp(a, b, t):
    return a + (b - a) * t


def clamp01(t):
    return 0.0 if t < 0 else 1.0 if t > 1 else t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def scale(c, f):
    return tuple(max(0, min(255, int(round(v * f)))) for v in c)


def solid(size, colour):
    return Image.new('RGB', size, colour)


def value_noise(rng, size, cells):
    """Smooth noise: a grid of random values enlarged with bicubic interpolation."""
    cw, ch = cells
    small = Image.new('L', (cw, ch))
    small.putdata([rng.randrange(256) for _ in range(cw * ch)])
    return small.resize(size, Image.BICUBIC)


def fractal_noise(rng, size, base_cells, octaves=3):
    out = value_noise(rng, size, base_cells)
    for o in range(1, octaves):
        cells = (base_cells[0] << o, base_cells[1] << o)
        out = Image.blend(out, value_noise(rng, size, cells), 1.0 / (o + 1.5))
    return out


def vgradient(size, y0, y1):
    """L mask: 0 above y0, 255 below y1, linear between."""
    w, h = size
    col = Image.new('L', (1, h))
    col.putdata([int(255 * clamp01((y - y0) / float(y1 - y0))) for y in range(h)])
    return col.resize(size, Image.NEAREST)


def radial(size, cx, cy, rx, ry, power=1.0):
    """L mask: 255 at (cx, cy) falling to 0 at the ellipse (rx, ry); computed small, enlarged."""
    w, h = size
    f = 8
    sw, sh = max(1, w // f), max(1, h // f)
    m = Image.new('L', (sw, sh))
    data = []
    for y in range(sh):
        for x in range(sw):
            d = math.hypot((x * f - cx) / rx, (y * f - cy) / ry)
            data.append(int(255 * clamp01(1 - d) ** power))
    m.putdata(data)
    return m.resize(size, Image.BILINEAR)


# ---------------------------------------------------------------- park

class Park:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.size = (W * SS, H * SS)
        self.img = solid(self.size, (0, 0, 0))
        self.draw = ImageDraw.Draw(self.img)

    def s(self, v):
        return v * SS

    # -- sky and distance
    def sky(self):
        top, low = (104, 166, 228), (214, 234, 244)
        self.img.paste(Image.composite(solid(self.size, low), solid(self.size, top),
                                       vgradient(self.size, 0, self.s(HORIZON))))
        # Sun haze from the upper right, where the light comes from.
        glow = radial(self.size, self.s(760), self.s(-40), self.s(520), self.s(380), 1.6)
        self.img.paste(Image.composite(solid(self.size, (255, 250, 226)), self.img, glow))
        # A few faint clouds behind the lettering keep the sky from looking flat.
        clouds = Image.new('L', self.size, 0)
        cd = ImageDraw.Draw(clouds)
        for _ in range(40):
            cx = self.rng.uniform(150, 760)
            cy = self.rng.uniform(20, 170)
            rx = self.rng.uniform(30, 90)
            ry = rx * self.rng.uniform(0.18, 0.32)
            cd.ellipse([self.s(cx - rx), self.s(cy - ry), self.s(cx + rx), self.s(cy + ry)],
                       fill=self.rng.randrange(40, 90))
        clouds = clouds.filter(ImageFilter.GaussianBlur(self.s(14)))
        self.img.paste(Image.composite(solid(self.size, (250, 252, 255)), self.img, clouds))

    def leaf_cluster(self, cx, cy, r, dark, mid, light, density=0.11, leaf=(3.0, 7.5),
                     haze=None, squash=0.8):
        """Many small leaves in a disc, lit from the upper right, drawn darkest first."""
        rng = self.rng
        leaves = []
        n = int(density * r * r)
        for _ in range(n):
            a = rng.uniform(0, 2 * math.pi)
            d = math.sqrt(rng.random()) * r
            dx, dy = math.cos(a) * d, math.sin(a) * d * squash
            lit = (dx * 0.55 - dy * 0.83) / r  # -1 .. 1 towards the sun
            lit += rng.uniform(-0.45, 0.45)
            leaves.append((lit, cx + dx, cy + dy))
        leaves.sort()
        for lit, x, y in leaves:
            t = clamp01((lit + 1) / 2)
            c = mix(dark, mid, t * 2) if t < 0.5 else mix(mid, light, (t - 0.5) * 2)
            c = scale(c, rng.uniform(0.9, 1.1))
            if haze:
                c = mix(c, haze[0], haze[1])
            lr = rng.uniform(*leaf)
            ang = rng.uniform(0, math.pi)
            ex, ey = lr * math.cos(ang), lr * 0.6 * math.sin(ang)
            w, h = abs(ex) + lr * 0.35, abs(ey) + lr * 0.35
            self.draw.ellipse([self.s(x - w), self.s(y - h), self.s(x + w), self.s(y + h)], fill=c)

    def distant_trees(self):
        haze = ((178, 206, 200), 0.45)
        rng = self.rng
        x = -30
        while x < W + 30:
            r = rng.uniform(28, 55)
            cy = HORIZON - r * rng.uniform(0.45, 0.9)
            self.leaf_cluster(x, cy, r, (30, 70, 30), (70, 120, 48), (140, 180, 80),
                              density=0.16, leaf=(2.0, 4.5), haze=haze)
            x += r * rng.uniform(0.8, 1.3)
        # Thin distant trunks and their crowns in the middle distance.
        for tx, base, tw, top in ((468, 318, 7, 215), (640, 322, 8, 200), (330, 320, 8, 210)):
            self.trunk(tx, base, tw, top, lean=rng.uniform(-4, 4), tone=(110, 100, 86))
        for cx, cy, r in ((468, 196, 44), (448, 220, 36), (494, 214, 34), (640, 185, 48),
                          (612, 210, 34), (668, 208, 36), (330, 196, 42), (305, 220, 30)):
            self.leaf_cluster(cx, cy, r, (34, 74, 30), (80, 132, 50), (160, 196, 84),
                              density=0.14, leaf=(2.5, 5.5), haze=((188, 214, 205), 0.25))

    # -- lawn
    def lawn(self):
        rng = self.rng
        size = self.size
        y0 = self.s(HORIZON)
        far, near = (168, 212, 92), (88, 168, 36)
        lawn = Image.composite(solid(size, near), solid(size, far), vgradient(size, y0, size[1]))
        # Broad light and shade from the ground's own unevenness.
        undulation = fractal_noise(rng, size, (9, 6), 3)
        bright = ImageChops.multiply(lawn, solid(size, (255, 255, 215)))
        bright = ImageChops.screen(bright, solid(size, (36, 40, 0)))
        dim = ImageChops.multiply(lawn, solid(size, (200, 214, 190)))
        lawn = Image.composite(bright, dim, undulation)
        mask = vgradient(size, y0 - 2, y0 + 2)
        self.img.paste(Image.composite(lawn, self.img, mask))

        # Blades of grass, longer near the viewer; coloured from the lawn beneath them.
        px = self.img.load()
        for _ in range(26000):
            t = rng.random() ** 0.7
            y = lerp(HORIZON + 2, H + 4, t)
            x = rng.uniform(-5, W + 5)
            length = lerp(1.2, 11, t) * rng.uniform(0.6, 1.3)
            ang = -math.pi / 2 + rng.uniform(-0.45, 0.45)
            sx = min(size[0] - 1, max(0, int(self.s(x))))
            sy = min(size[1] - 1, max(0, int(self.s(y))))
            base = px[sx, sy]
            c = scale(base, rng.uniform(0.72, 1.22))
            if rng.random() < 0.15:
                c = mix(c, (215, 232, 120), 0.45)
            x2, y2 = x + math.cos(ang) * length, y + math.sin(ang) * length
            self.draw.line([self.s(x), self.s(y), self.s(x2), self.s(y2)], fill=c,
                           width=max(1, int(round(lerp(1, 3, t)))))

    def shadows(self, trunks):
        """Shade under the crowns and behind each trunk, with flecks of sun breaking through."""
        rng = self.rng
        mask = Image.new('L', self.size, 0)
        md = ImageDraw.Draw(mask)

        def ell(cx, cy, rx, ry, v):
            md.ellipse([self.s(cx - rx), self.s(cy - ry), self.s(cx + rx), self.s(cy + ry)], fill=v)

        # The crowns stand left and right; their shade lies on the lawn below them, thrown a
        # little towards the viewer and left, away from the sun.
        for cx, cy, rx, ry in ((120, 410, 210, 62), (60, 470, 170, 70), (330, 355, 120, 28),
                               (720, 395, 190, 48), (820, 470, 150, 80), (560, 352, 100, 22)):
            ell(cx, cy, rx, ry, 200)
        for _ in range(90):
            cx, cy = rng.uniform(0, W), rng.uniform(HORIZON + 30, H)
            r = lerp(4, 22, (cy - HORIZON) / (H - HORIZON)) * rng.uniform(0.5, 1.3)
            ell(cx, cy, r, r * 0.35, 0)
        for x, base, width, _top in trunks:
            k = width / 40.0
            poly = [(x - width * 0.45, base), (x + width * 0.45, base),
                    (x - 150 * k, base + 60 * k), (x - 210 * k, base + 50 * k)]
            md.polygon([(self.s(a), self.s(b)) for a, b in poly], fill=235)
        mask = mask.filter(ImageFilter.GaussianBlur(self.s(7)))
        # Only the lawn takes shade.
        mask = ImageChops.multiply(mask, vgradient(self.size, self.s(HORIZON), self.s(HORIZON + 25)))
        shade = ImageChops.multiply(self.img, solid(self.size, (120, 150, 118)))
        self.img.paste(Image.composite(shade, self.img, mask))

    # -- trees
    def trunk(self, x, base, width, top, lean=0.0, tone=(136, 112, 86)):
        rng = self.rng
        n = 40
        wob = [rng.uniform(-1, 1) for _ in range(8)]

        def centre(t):
            w = sum(wob[i] * math.sin(t * (i + 1) * 2.3 + i) for i in range(4)) * width * 0.04
            return x + lean * t * t + w

        def half(t):
            flare = 1 + 0.55 * clamp01(1 - t / 0.07) ** 2
            return width / 2 * (1 - 0.3 * t) * flare

        left, right = [], []
        for i in range(n + 1):
            t = i / n
            y = lerp(base, top, t)
            left.append((centre(t) - half(t), y))
            right.append((centre(t) + half(t), y))
        poly = left + right[::-1]
        xs = [p[0] for p in poly]
        x0, x1 = int(self.s(min(xs))) - 2, int(self.s(max(xs))) + 2
        y0, y1 = int(self.s(top)) - 2, int(self.s(base)) + 2
        bw, bh = x1 - x0, y1 - y0
        mask = Image.new('L', (bw, bh), 0)
        ImageDraw.Draw(mask).polygon([(self.s(a) - x0, self.s(b) - y0) for a, b in poly], fill=255)

        # Bark: long vertical streaks following the trunk, lit on the sunny right side.
        streak = value_noise(rng, (64, 256), (max(6, int(width / 2.5)), 14)).load()
        fine = value_noise(rng, (64, 256), (max(12, int(width * 1.2)), 60)).load()
        tex = Image.new('RGB', (bw, bh))
        tp = tex.load()
        light_dir = 0.55
        for py in range(bh):
            yy = (py + y0) / SS
            t = clamp01((base - yy) / float(base - top))
            c, hw = centre(t), half(t)
            ty = min(255, int(t * 255))
            for pxl in range(bw):
                u = ((pxl + x0) / SS - c) / hw
                if u < -1.05 or u > 1.05:
                    continue
                u = max(-1.0, min(1.0, u))
                nz = math.sqrt(max(0.0, 1 - u * u))
                shade = 0.28 + 0.9 * max(0.0, u * light_dir + nz * 0.6)
                ux = min(63, int((u + 1) * 31.5))
                b = 0.7 + 0.5 * streak[ux, ty] / 255.0
                b *= 0.8 + 0.3 * fine[ux, ty] / 255.0
                if u > 0.72:  # sunlit rim
                    b *= 1.12
                f = shade * b
                tp[pxl, py] = (min(255, int(tone[0] * f)), min(255, int(tone[1] * f)),
                               min(255, int(tone[2] * f * 0.95)))
        self.img.paste(tex, (x0, y0), mask)

    def branch(self, x, y, dx, dy, width, tone=(96, 78, 60)):
        n = 12
        pts_l, pts_r = [], []
        ang = math.atan2(dy, dx)
        nx, ny = -math.sin(ang), math.cos(ang)
        for i in range(n + 1):
            t = i / n
            bx = x + dx * t + math.sin(t * 3.1) * dy * 0.08
            by = y + dy * t
            hw = width / 2 * (1 - 0.75 * t)
            pts_l.append((bx + nx * hw, by + ny * hw))
            pts_r.append((bx - nx * hw, by - ny * hw))
        self.draw.polygon([(self.s(a), self.s(b)) for a, b in pts_l + pts_r[::-1]], fill=tone)

    def crowns(self, back):
        dark, mid, light = (22, 58, 20), (62, 124, 34), (176, 214, 72)
        if back:
            dark, mid, light = (16, 44, 16), (44, 98, 28), (120, 170, 52)
        rng = random.Random(7 if back else 11)
        # Left crown: hangs into the top-left corner and down to the trees' mid height.
        left = [(40, 20, 80), (130, 10, 70), (60, 110, 90), (170, 90, 80), (250, 150, 70),
                (110, 190, 70), (20, 200, 60), (200, 200, 55), (300, 200, 45), (175, 30, 55)]
        right = [(840, 30, 85), (760, 20, 65), (800, 120, 90), (700, 100, 75), (610, 160, 65),
                 (720, 200, 65), (860, 210, 70), (540, 200, 45), (850, 265, 40), (690, 40, 45)]
        for cx, cy, r in left + right:
            if back:
                cx, cy, r = cx + rng.uniform(-25, 25), cy + rng.uniform(-10, 25), r * 1.05
                self.leaf_cluster(cx, cy, r, dark, mid, light, density=0.09)
            else:
                self.leaf_cluster(cx + rng.uniform(-8, 8), cy, r * 0.85, dark, mid, light,
                                  density=0.07)

    def paint(self):
        self.sky()
        self.distant_trees()
        self.lawn()
        trunks = [(92, 448, 46, -20), (238, 372, 24, 120), (560, 356, 22, 130),
                  (706, 412, 36, 40), (845, 478, 54, -20)]
        self.shadows(trunks)
        self.crowns(back=True)
        for x, base, width, top in trunks:
            self.trunk(x, base, width, top, lean=self.rng.uniform(-8, 8))
        for x, y, dx, dy, w in ((96, 150, 90, -70, 12), (90, 90, -70, -60, 10), (238, 170, 55, -40, 7),
                                (560, 185, -34, -30, 6), (706, 140, -80, -60, 11),
                                (845, 120, -90, -80, 13), (706, 100, 60, -70, 9)):
            self.branch(x, y, dx, dy, w)
        self.crowns(back=False)
        # Warm sunlight over everything, strongest towards the sun.
        warm = radial(self.size, self.s(700), self.s(0), self.s(900), self.s(700), 1.0)
        warm = warm.point(lambda v: v * 0.22)
        lit = ImageChops.screen(self.img, solid(self.size, (255, 236, 170)))
        self.img = Image.composite(lit, self.img, warm)
        self.img = self.img.filter(ImageFilter.GaussianBlur(0.6))
        return self.img.resize((W, H), Image.LANCZOS)


# ---------------------------------------------------------------- lettering

# "Quarnel" as pen strokes: control points in pixels of the finished picture (baseline 86,
# x-height 50, capital and ascender 14); each list is one stroke, drawn in order.
LETTERS = [
    # Q: one loop started at the top right and closed past its start, then the tail.
    [(92, 24), (72, 14), (48, 20), (35, 42), (37, 68), (54, 86), (80, 88), (99, 70),
     (102, 44), (92, 22), (70, 14), (60, 17)],
    [(68, 66), (82, 80), (100, 93), (118, 96), (128, 90)],
    # u
    [(132, 54), (137, 50), (139, 66), (140, 80), (148, 88), (160, 86), (168, 72), (171, 50)],
    [(171, 50), (170, 70), (172, 86), (180, 88)],
    # a
    [(214, 58), (204, 50), (190, 54), (181, 68), (183, 84), (195, 88), (207, 78), (213, 60)],
    [(215, 50), (213, 70), (215, 85), (224, 88)],
    # r
    [(230, 54), (235, 50), (237, 68), (236, 88)],
    [(237, 70), (244, 56), (256, 50), (266, 53)],
    # n
    [(275, 54), (280, 50), (282, 68), (281, 88)],
    [(282, 70), (292, 54), (306, 51), (314, 62), (314, 78), (318, 87), (327, 86)],
    # e
    [(337, 72), (357, 69), (366, 60), (358, 50), (344, 51), (334, 64), (336, 82), (350, 89),
     (364, 86), (372, 79)],
    # l
    [(384, 56), (398, 36), (404, 18), (397, 12), (389, 22), (386, 50), (386, 74), (392, 87),
     (404, 88), (412, 80)],
]


def catmull_rom(points, step=0.25):
    """Smooth curve through the points, resampled at about `step` pixels."""
    pts = [points[0]] + list(points) + [points[-1]]
    dense = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        seg = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        n = max(2, int(seg / step))
        for k in range(n):
            t = k / n
            t2, t3 = t * t, t * t * t
            dense.append(tuple(0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t
                                      + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                                      + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3)
                               for j in range(2)))
    dense.append(points[-1])
    return dense


def lettering(seed, sx=1.3, sy=0.94, slant=0.16):
    """An L mask of the lettering for the whole picture: 255 is ink."""
    rng = random.Random(seed)
    f = 4  # drawn at four times the size, then reduced
    band = 112
    mask = Image.new('L', (W * f, band * f), 0)
    d = ImageDraw.Draw(mask)
    xs = [p[0] for s in LETTERS for p in s]
    mid_x = (min(xs) + max(xs)) / 2
    nib = math.radians(38)               # a broad pen held at 38 degrees
    nx, ny = math.cos(nib), -math.sin(nib)

    def place(p):
        x, y = p
        x = (x - mid_x) * sx + (86 - y) * slant + W / 2
        return x, 55 + (y - 55) * sy

    for stroke in LETTERS:
        pts = catmull_rom([place(p) for p in stroke])
        # Cumulative length, for the tapers and the hand's wobble.
        lens = [0.0]
        for a, b in zip(pts, pts[1:]):
            lens.append(lens[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
        total = lens[-1] or 1.0
        ph = [rng.uniform(0, 6.3) for _ in range(6)]
        fr = [rng.uniform(0.05, 0.11), rng.uniform(0.15, 0.3), rng.uniform(0.5, 0.9)]
        prev = None
        for (x, y), s in zip(pts, lens):
            wob_x = 0.9 * math.sin(s * fr[0] + ph[0]) + 0.35 * math.sin(s * fr[2] + ph[2])
            wob_y = 0.9 * math.sin(s * fr[1] + ph[1]) + 0.35 * math.sin(s * fr[2] + ph[3])
            taper = min(1.0, 0.35 + s / 9.0, 0.3 + (total - s) / 7.0)
            pressure = taper * (1 + 0.13 * math.sin(s * 0.06 + ph[4]))
            half_nib = 6.6 * pressure
            cx, cy = (x + wob_x) * f, (y + wob_y) * f
            ex, ey = nx * half_nib * f, ny * half_nib * f
            cur = (cx - ex, cy - ey, cx + ex, cy + ey)
            if prev:
                d.polygon([(prev[0], prev[1]), (prev[2], prev[3]), (cur[2], cur[3]), (cur[0], cur[1])],
                          fill=255)
            r = 2.5 * pressure * f     # the pen's own round body keeps thin strokes visible
            d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=255)
            prev = cur
    small = mask.resize((W, band), Image.LANCZOS)
    # Ink that has soaked in a little: a faint soft edge.
    small = ImageChops.lighter(small, small.filter(ImageFilter.GaussianBlur(0.7)).point(lambda v: v * 0.6))
    full = Image.new('L', (W, H), 0)
    full.paste(small, (0, 0))
    return full


def make_background(path):
    img = Park(20240611).paint()
    ink = lettering(4242)
    img = Image.composite(solid((W, H), (14, 12, 10)), img, ink)
    img.save(path, 'JPEG', quality=90, subsampling=0, dpi=(96, 96), progressive=False,
             optimize=False)
    return img, ink


# ---------------------------------------------------------------- icon

ICON_SIZES = (48, 32, 16)


def draw_icon(size):
    """Yellow magnifying glass on an almost black square, drawn at 4x and reduced."""
    f = 4
    n = size * f
    img = Image.new('RGB', (n, n), (20, 20, 20))
    d = ImageDraw.Draw(img)
    u = n / 16.0  # design grid: 16 units across
    # Handle first, so the ring overlaps its end.
    hw = 1.45 * u
    ang = math.radians(45)
    hx0, hy0 = 9.6 * u, 9.6 * u
    hx1, hy1 = 13.6 * u, 13.6 * u
    ox, oy = -math.sin(ang) * hw, math.cos(ang) * hw
    d.polygon([(hx0 + ox, hy0 + oy), (hx1 + ox, hy1 + oy), (hx1 - ox, hy1 - oy), (hx0 - ox, hy0 - oy)],
              fill=(214, 160, 0))
    d.ellipse([hx1 - hw, hy1 - hw, hx1 + hw, hy1 + hw], fill=(214, 160, 0))
    # Light edge along the handle's upper side.
    d.line([(hx0 - ox * 0.5, hy0 - oy * 0.5), (hx1 - ox * 0.5, hy1 - oy * 0.5)],
           fill=(255, 214, 60), width=max(1, int(0.5 * u)))
    # Lens ring.
    cx, cy, r, ring = 6.4 * u, 6.4 * u, 5.0 * u, 1.7 * u
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 204, 0))
    ri = r - ring
    d.ellipse([cx - ri, cy - ri, cx + ri, cy + ri], fill=(34, 40, 48))
    # A glint on the glass, up and to the left.
    gr = ri * 0.62
    d.arc([cx - gr, cy - gr, cx + gr, cy + gr], 195, 255, fill=(150, 170, 190), width=max(1, int(0.7 * u)))
    return img.resize((size, size), Image.LANCZOS)


def bmp_entry(img, bits):
    """One icon image: BITMAPINFOHEADER (height doubled), palette if any, XOR rows bottom-up,
    then the all-clear AND mask (every image is fully opaque)."""
    w, h = img.size
    if bits == 8:
        pal_img = img.quantize(colors=256, method=Image.MEDIANCUT, dither=Image.NONE)
        pal = pal_img.getpalette()[:768]
        pal += [0] * (768 - len(pal))
        palette = b''.join(bytes((pal[i + 2], pal[i + 1], pal[i], 0)) for i in range(0, 768, 3))
        idx = pal_img.load()
        rows = [bytes(idx[x, y] for x in range(w)) for y in range(h)]
    else:
        palette = b''
        px = img.load()
        rows = [b''.join(bytes((px[x, y][2], px[x, y][1], px[x, y][0], 255)) for x in range(w))
                for y in range(h)]
    xor_stride = (w * bits + 31) // 32 * 4
    xor = b''.join(r + b'\0' * (xor_stride - len(r)) for r in reversed(rows))
    and_stride = (w + 31) // 32 * 4
    and_mask = b'\0' * (and_stride * h)
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bits, 0, len(xor) + len(and_mask),
                         0, 0, 256 if bits == 8 else 0, 0)
    return header + palette + xor + and_mask


def make_icon(path):
    art = {s: draw_icon(s) for s in ICON_SIZES}
    images = [(s, 8, bmp_entry(art[s], 8)) for s in ICON_SIZES] + \
             [(s, 32, bmp_entry(art[s], 32)) for s in ICON_SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, bits, data in images:
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, _, data in images)
    with open(path, 'wb') as fh:
        fh.write(out)
    return art


DESKTOP_ICONS = os.path.join(ROOT, 'src', 'app', 'desktop', 'icons')
DESKTOP_SIZES = (16, 24, 32, 48, 64, 128, 256)


def make_desktop_icons(folder):
    """quarnel-N.png for each size, each drawn at its own size rather than scaled."""
    os.makedirs(folder, exist_ok=True)
    for s in DESKTOP_SIZES:
        draw_icon(s).save(os.path.join(folder, 'quarnel-%d.png' % s), optimize=True)


def main():
    """Writes the assets; `--preview FILE.png` also saves an enlarged view of the icon."""
    os.makedirs(ASSETS, exist_ok=True)
    make_background(os.path.join(ASSETS, 'background.jpg'))
    make_icon(os.path.join(ASSETS, 'quarnel.ico'))
    make_desktop_icons(DESKTOP_ICONS)
    if len(sys.argv) > 2 and sys.argv[1] == '--preview':
        # The icon's sizes enlarged side by side, only for looking at them.
        sheet = Image.new('RGB', (8 * sum(ICON_SIZES) + 40, 8 * ICON_SIZES[0]), (255, 255, 255))
        x = 0
        for s in ICON_SIZES:
            sheet.paste(draw_icon(s).resize((s * 8, s * 8), Image.NEAREST), (x, 0))
            x += s * 8 + 20
        sheet.save(sys.argv[2])

if __name__ == '__main__':
    main()
