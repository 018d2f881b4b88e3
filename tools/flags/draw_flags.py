#!/usr/bin/env python3
"""Draws the phone list's country flags as small flat SVG pictures.

Each flag is a short list of shapes on a 30 x 20 field (the pictures are
24 x 16 pixels, as the language flags are): stripes, crosses, triangles,
discs, stars and crescents. Emblems and coats of arms are left out or reduced
to a simple mark; at list-icon size the colours and the layout tell the flag.

    tools/flags/draw_flags.py src/qtgui/pictures/flags

writes one CODE.svg per row of FLAGS (codes as the phone list names them).
"""
import math
import os
import sys

W, H = 30.0, 20.0

# Colours by name, so that rows read as the flags are described.
C = dict(
    red='#d52b1e', dred='#a8102a', maroon='#9e3039', crimson='#dc143c', orange='#ff8c00', saffron='#ff9933',
    yellow='#fcd116', gold='#f4c300', green='#009e49', dgreen='#006233', lgreen='#7bb661',
    blue='#0038a8', navy='#002868', lblue='#75aadb', sky='#41b6e6', teal='#00a3b4', black='#000000',
    white='#ffffff', grey='#8c8c8c', copper='#d57800',
)


def col(c):
    return C.get(c, c)


def rect(x, y, w, h, c):
    return '<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (x, y, w, h, col(c))


def poly(points, c):
    return '<polygon points="%s" fill="%s"/>' % (' '.join('%.2f,%.2f' % p for p in points), col(c))


def h(*colours, weights=None):
    weights = weights or [1] * len(colours)
    total, y, out = float(sum(weights)), 0.0, []
    for c, w in zip(colours, weights):
        out.append(rect(0, y, W, H * w / total + 0.01, c))
        y += H * w / total
    return out


def v(*colours, weights=None):
    weights = weights or [1] * len(colours)
    total, x, out = float(sum(weights)), 0.0, []
    for c, w in zip(colours, weights):
        out.append(rect(x, 0, W * w / total + 0.01, H, c))
        x += W * w / total
    return out


def stripes(n, a, b):
    return h(*[a if i % 2 == 0 else b for i in range(n)])


def disc(cx, cy, r, c):
    return ['<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, col(c))]


def star(cx, cy, r, c, points=5):
    pts = []
    for i in range(points * 2):
        rr = r if i % 2 == 0 else r * 0.4
        a = -math.pi / 2 + i * math.pi / points
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return [poly(pts, c)]


def crescent(cx, cy, r, c, bg, shift=0.35):
    return disc(cx, cy, r, c) + disc(cx + r * shift, cy, r * 0.8, bg)


def tri(c, depth=W / 2):
    return [poly([(0, 0), (depth, H / 2), (0, H)], c)]


def nordic(bg, cross, inner=None):
    out = [rect(0, 0, W, H, bg), rect(8, 0, 5, H, cross), rect(0, 7.5, W, 5, cross)]
    if inner:
        out += [rect(9.5, 0, 2, H, inner), rect(0, 9, W, 2, inner)]
    return out


def union(x=0, y=0, w=15, hh=10):
    """The simplified union canton: blue, a white and a red saltire, a white and a red cross."""
    s = []
    s.append(rect(x, y, w, hh, 'navy'))
    for (a, b) in (((x, y), (x + w, y + hh)), ((x + w, y), (x, y + hh))):
        s.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#ffffff" stroke-width="2.4"/>' % (a + b))
        s.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="0.9"/>' % (a + b + (C['red'],)))
    s.append(rect(x + w / 2 - 1.6, y, 3.2, hh, 'white'))
    s.append(rect(x, y + hh / 2 - 1.6, w, 3.2, 'white'))
    s.append(rect(x + w / 2 - 0.9, y, 1.8, hh, 'red'))
    s.append(rect(x, y + hh / 2 - 0.9, w, 1.8, 'red'))
    return s


def ensign(bg, mark):
    return [rect(0, 0, W, H, bg)] + union() + mark


def diag(lower_left, upper_right, band, edge=None):
    out = [poly([(0, 0), (W, 0), (0, H)], lower_left), poly([(W, 0), (W, H), (0, H)], upper_right)]
    if edge:
        out.append('<line x1="0" y1="%g" x2="%g" y2="0" stroke="%s" stroke-width="7"/>' % (H, W, col(edge)))
    out.append('<line x1="0" y1="%g" x2="%g" y2="0" stroke="%s" stroke-width="4.5"/>' % (H, W, col(band)))
    return out


def emblem(c, cx=W / 2, cy=H / 2, r=3):
    """A coat of arms, reduced to a small shield."""
    return [poly([(cx - r * 0.8, cy - r), (cx + r * 0.8, cy - r), (cx + r * 0.8, cy + r * 0.2), (cx, cy + r),
                  (cx - r * 0.8, cy + r * 0.2)], c)]


FLAGS = {
    'af': v('black', 'red', 'green') + emblem('white', r=2.5),
    'al': [rect(0, 0, W, H, 'red')] + star(15, 10, 6, 'black', points=4),
    'dz': v('dgreen', 'white') + crescent(15, 10, 5, 'red', 'white', 0.3) + star(17, 10, 2, 'red'),
    'ad': v('blue', 'yellow', 'red') + emblem('gold', r=2.5),
    'ao': h('red', 'black') + star(15, 10, 4, 'yellow'),
    'ai': ensign('navy', emblem('white', 23, 10, 4) + disc(23, 8, 1.5, 'orange')),
    'ag': [rect(0, 0, W, H, 'red'), poly([(0, 0), (W, 0), (15, H)], 'black'),
           poly([(6, 8), (24, 8), (15, H)], 'blue'), poly([(9, 12), (21, 12), (15, H)], 'white')]
          + star(15, 6, 3, 'yellow', points=8),
    'sa': [rect(0, 0, W, H, '#006c35'), rect(8, 13, 14, 1.2, 'white'), rect(8, 7, 14, 3, 'white')],
    'ar': h('lblue', 'white', 'lblue') + disc(15, 10, 2.2, 'gold'),
    'am': h('red', 'blue', 'orange'),
    'aw': [rect(0, 0, W, H, 'lblue'), rect(0, 13, W, 1, 'yellow'), rect(0, 15.5, W, 1, 'yellow')]
          + star(5, 5, 3.5, 'red', points=4),
    'au': ensign('navy', star(7.5, 15.5, 3, 'white', points=7) + star(23, 4, 1.3, 'white', points=7)
                 + star(20, 9, 1.3, 'white', points=7) + star(26, 8, 1.3, 'white', points=7)
                 + star(23, 16, 1.3, 'white', points=7)),
    'at': h('red', 'white', 'red'),
    'az': h('sky', 'red', 'green') + crescent(14, 10, 3, 'white', 'red', 0.3) + star(17, 10, 1.5, 'white', 8),
    'bs': h('teal', 'gold', 'teal') + tri('black', 12),
    'bh': v('white', 'red', weights=[1, 3]),
    'bd': [rect(0, 0, W, H, 'dgreen')] + disc(13.5, 10, 6, 'red'),
    'bb': v('navy', 'gold', 'navy') + [rect(14.3, 5, 1.4, 10, 'black'), rect(12, 6, 6, 1.2, 'black')],
    'be': v('black', 'yellow', 'red'),
    'bz': h('red', 'blue', 'blue', 'blue', 'blue', 'blue', 'blue', 'red') + disc(15, 10, 5, 'white'),
    'bj': [rect(0, 0, W, 10, 'yellow'), rect(0, 10, W, 10, 'red'), rect(0, 0, 12, H, 'green')],
    'bm': ensign('red', emblem('white', 23, 10, 4)),
    'by': h('red', 'green', weights=[2, 1]) + [rect(0, 0, 3.5, H, 'white')]
          + [rect(0.8, y, 1.9, 1.4, 'red') for y in range(1, 20, 3)],
    'bo': h('red', 'yellow', 'green'),
    'bw': [rect(0, 0, W, H, '#6da9d2'), rect(0, 8, W, 4, 'white'), rect(0, 8.7, W, 2.6, 'black')],
    'ba': [rect(0, 0, W, H, '#002395'), poly([(8, 0), (23, 0), (23, 15)], 'gold')]
          + sum((star(6 + 2.6 * i, 1 + 2.6 * i, 1, 'white') for i in range(7)), []),
    'bn': [rect(0, 0, W, H, 'yellow'), poly([(0, 4), (0, 10), (W, 16), (W, 10)], 'white'),
           poly([(0, 10), (0, 15), (W, 20), (W, 16)], 'black')] + disc(15, 10, 3.5, 'red'),
    'bf': h('red', 'green') + star(15, 10, 3.5, 'yellow'),
    'bi': [poly([(0, 0), (W, 0), (15, 10)], 'red'), poly([(0, H), (W, H), (15, 10)], 'red'),
           poly([(0, 0), (0, H), (15, 10)], 'green'), poly([(W, 0), (W, H), (15, 10)], 'green'),
           '<line x1="0" y1="0" x2="30" y2="20" stroke="#ffffff" stroke-width="2.5"/>',
           '<line x1="30" y1="0" x2="0" y2="20" stroke="#ffffff" stroke-width="2.5"/>']
          + disc(15, 10, 5, 'white') + star(15, 8, 1.3, 'red', 6) + star(13, 11.5, 1.3, 'red', 6)
          + star(17, 11.5, 1.3, 'red', 6),
    'bg': h('white', 'green', 'red'),
    'cl': [rect(0, 0, W, 10, 'white'), rect(0, 10, W, 10, 'red'), rect(0, 0, 10, 10, 'blue')]
          + star(5, 5, 2.8, 'white'),
    'cn': [rect(0, 0, W, H, '#de2910')] + star(5, 5, 3, 'yellow') + star(10, 2, 1, 'yellow')
          + star(12, 4, 1, 'yellow') + star(12, 7, 1, 'yellow') + star(10, 9, 1, 'yellow'),
    'hr': h('red', 'white', 'blue') + [rect(12, 5, 6, 8, 'white')]
          + [rect(12 + 2 * (i % 3), 5 + 2 * (i // 3), 2, 2, 'red') for i in range(12) if (i % 3 + i // 3) % 2 == 0],
    'cy': [rect(0, 0, W, H, 'white'), poly([(7, 9), (12, 5), (22, 4), (24, 6), (17, 9), (12, 10)], 'copper'),
           '<path d="M10 15q5 3 10 0" fill="none" stroke="#4e5b31" stroke-width="1.2"/>'],
    'td': v('navy', 'yellow', 'red'),
    'cz': h('white', 'red') + tri('#11457e'),
    'dk': nordic('#c8102e', 'white'),
    'dm': [rect(0, 0, W, H, 'dgreen'), rect(12, 0, 6, H, 'white'), rect(0, 7, W, 6, 'white'),
           rect(12, 0, 2, H, 'yellow'), rect(0, 7, W, 2, 'yellow'), rect(14, 0, 2, H, 'black'),
           rect(0, 9, W, 2, 'black')] + disc(15, 10, 4, 'red'),
    'do': [rect(0, 0, W, H, 'white'), rect(0, 0, 13, 8, '#002d62'), rect(17, 0, 13, 8, '#ce1126'),
           rect(0, 12, 13, 8, '#ce1126'), rect(17, 12, 13, 8, '#002d62')] + emblem('green', r=1.6),
    'dj': h('#6ab2e7', '#12ad2b') + tri('white', 13) + star(4.5, 10, 2.2, 'red'),
    'eg': h('red', 'white', 'black') + emblem('gold', r=2.5),
    'ec': h('yellow', 'blue', 'red', weights=[2, 1, 1]) + emblem('#7b5c2e', 15, 9, 3),
    'er': [poly([(0, 0), (W, 0), (W, 10), (0, 10)], '#4ca64c'), poly([(0, 10), (W, 10), (W, H), (0, H)], '#418fde'),
           poly([(0, 0), (W, 10), (0, H)], 'red')] + disc(7, 10, 3, 'gold') + disc(7, 10, 2, 'red'),
    'ee': h('#0072ce', 'black', 'white'),
    'et': h('green', 'yellow', 'red') + disc(15, 10, 4.5, 'blue') + star(15, 10, 3.2, 'yellow'),
    'fk': ensign('navy', emblem('#6ab2e7', 23, 10, 4)),
    'fj': ensign('#68bfe5', emblem('white', 23, 11, 4)),
    'fi': nordic('white', '#002f6c'),
    'fr': v('#002395', 'white', '#ed2939'),
    'gm': h('#ce1126', 'white', '#0c1c8c', 'white', '#3a7728', weights=[6, 1, 4, 1, 6]),
    'gr': stripes(9, '#0d5eaf', 'white') + [rect(0, 0, 11.1, 11.1, '#0d5eaf'), rect(4.4, 0, 2.2, 11.1, 'white'),
                                            rect(0, 4.4, 11.1, 2.2, 'white')],
    'ge': [rect(0, 0, W, H, 'white'), rect(13, 0, 4, H, 'red'), rect(0, 8, W, 4, 'red')]
          + sum(([rect(x - 0.5, y - 2, 1, 4, 'red'), rect(x - 2, y - 0.5, 4, 1, 'red')]
                 for x, y in ((6.5, 4), (23.5, 4), (6.5, 16), (23.5, 16))), []),
    'gy': [rect(0, 0, W, H, 'green'), poly([(0, 0), (W, 10), (0, H)], 'white'),
           poly([(0, 1), (W - 2, 10), (0, H - 1)], 'yellow'), poly([(0, 0), (15, 10), (0, H)], 'black'),
           poly([(0, 1.5), (13, 10), (0, H - 1.5)], 'red')],
    'gt': v('#4997d0', 'white', '#4997d0') + disc(15, 10, 2.5, '#5c8d3c'),
    'gw': [rect(0, 0, W, 10, 'yellow'), rect(0, 10, W, 10, 'green'), rect(0, 0, 10, H, 'red')]
          + star(5, 10, 3, 'black'),
    'gn': v('#ce1126', '#fcd116', '#009460'),
    'gq': h('#3e9a00', 'white', '#e32118') + tri('#0073ce', 8) + emblem('grey', r=2),
    'ht': h('#00209f', '#d21034') + [rect(11, 6.5, 8, 7, 'white')] + emblem('#016a16', r=2),
    'es': h('#aa151b', '#f1bf00', '#aa151b', weights=[1, 2, 1]) + emblem('#aa151b', 9, 10, 2.5),
    'nl': h('#ae1c28', 'white', '#21468b'),
    'hn': h('#0073cf', 'white', '#0073cf') + sum((star(x, y, 1.2, '#0073cf') for x, y in
                                                  ((15, 10), (11, 8.5), (11, 11.5), (19, 8.5), (19, 11.5))), []),
    'hk': [rect(0, 0, W, H, '#de2910')] + star(15, 10, 6, 'white') + disc(15, 10, 1.2, '#de2910'),
    'in': h('saffron', 'white', '#138808') + disc(15, 10, 2.6, '#000080') + disc(15, 10, 2, 'white')
          + disc(15, 10, 0.6, '#000080'),
    'id': h('red', 'white'),
    'iq': h('#ce1126', 'white', 'black') + [rect(9, 9, 12, 2, '#007a3d')],
    'ir': h('#239f40', 'white', '#da0000') + disc(15, 10, 2.2, '#da0000'),
    'ie': v('#169b62', 'white', '#ff883e'),
    'is': nordic('#02529c', 'white', '#dc1e35'),
    'il': [rect(0, 0, W, H, 'white'), rect(0, 2, W, 2.5, '#0038b8'), rect(0, 15.5, W, 2.5, '#0038b8'),
           '<polygon points="15,6 18.5,12 11.5,12" fill="none" stroke="#0038b8" stroke-width="0.9"/>',
           '<polygon points="15,14 18.5,8 11.5,8" fill="none" stroke="#0038b8" stroke-width="0.9"/>'],
    'jm': [rect(0, 0, W, H, 'black'), poly([(0, 0), (W, 0), (15, 10)], '#009b3a'),
           poly([(0, H), (W, H), (15, 10)], '#009b3a'),
           '<line x1="0" y1="0" x2="30" y2="20" stroke="#fed100" stroke-width="3"/>',
           '<line x1="30" y1="0" x2="0" y2="20" stroke="#fed100" stroke-width="3"/>'],
    'jp': [rect(0, 0, W, H, 'white')] + disc(15, 10, 6, '#bc002d'),
    'kh': h('#032ea1', '#e00025', '#032ea1', weights=[1, 2, 1]) + [rect(10, 7, 10, 6, 'white')],
    'ca': v('#d80621', 'white', '#d80621', weights=[1, 2, 1]) + star(15, 10, 5, '#d80621', 11),
    'kz': [rect(0, 0, W, H, '#00afca')] + star(15, 8.5, 4.5, '#fec50c', 16) + disc(15, 8.5, 2.5, '#fec50c')
          + [rect(1.5, 2, 1.5, 16, '#fec50c')],
    'ke': h('black', 'white', '#bb0000', 'white', '#006600', weights=[6, 1, 6, 1, 6])
          + ['<ellipse cx="15" cy="10" rx="3" ry="6" fill="#bb0000" stroke="#ffffff" stroke-width="0.8"/>'],
    'kg': [rect(0, 0, W, H, '#e8112d')] + star(15, 10, 6, '#ffef00', 20) + disc(15, 10, 3.2, '#e8112d')
          + disc(15, 10, 2.6, '#ffef00'),
    'co': h('#fcd116', '#003893', '#ce1126', weights=[2, 1, 1]),
    'cg': [poly([(0, 0), (20, 0), (0, H)], '#009543'), poly([(W, 0), (W, H), (10, H)], '#dc241f'),
           poly([(20, 0), (W, 0), (10, H), (0, H)], '#fbde4a')],
    'kr': [rect(0, 0, W, H, 'white'), '<path d="M10 10a5 5 0 0 1 10 0z" fill="#cd2e3a"/>',
           '<path d="M10 10a5 5 0 0 0 10 0z" fill="#0047a0"/>']
          + sum(([rect(x, y, 3.5, 0.7, 'black'), rect(x, y + 1.2, 3.5, 0.7, 'black'),
                  rect(x, y + 2.4, 3.5, 0.7, 'black')] for x, y in ((3, 2.5), (23.5, 2.5), (3, 14.5), (23.5, 14.5))),
                []),
    'kp': h('#024fa2', 'white', '#ed1c27', 'white', '#024fa2', weights=[3, 0.5, 10, 0.5, 3])
          + disc(10, 10, 3.5, 'white') + star(10, 10, 3.3, '#ed1c27'),
    'cr': h('#002b7f', 'white', '#ce1126', 'white', '#002b7f', weights=[1, 1, 2, 1, 1]),
    'cu': stripes(5, '#002a8f', 'white') + tri('#cf142b', 13) + star(4.5, 10, 2.5, 'white'),
    'kw': h('#007a3d', 'white', '#ce1126') + [poly([(0, 0), (7, 6.7), (7, 13.3), (0, H)], 'black')],
    'lb': h('#ed1c24', 'white', '#ed1c24', weights=[1, 2, 1]) + [poly([(15, 6), (20, 13), (10, 13)], '#00a651')],
    'lr': stripes(11, '#bf0a30', 'white') + [rect(0, 0, 9.1, 9.1, '#002868')] + star(4.5, 4.5, 3, 'white'),
    'ly': h('#e70013', 'black', '#239e46', weights=[1, 2, 1]) + crescent(14.5, 10, 3, 'white', 'black', 0.3)
          + star(17.5, 10, 1.4, 'white'),
    'li': h('#002b7f', '#ce1126') + [poly([(4, 6), (5, 3), (6.5, 5), (8, 2.5), (9.5, 5), (11, 3), (12, 6)],
                                          '#ffd83d')],
    'lt': h('#fdb913', '#006a44', '#c1272d'),
    'lu': h('#ed2939', 'white', '#00a1de'),
    'lv': h('maroon', 'white', 'maroon', weights=[2, 1, 2]),
    'mk': [rect(0, 0, W, H, '#d20000')]
          + [poly([(15, 10), (15 + 20 * math.cos(a + 0.12), 10 + 20 * math.sin(a + 0.12)),
                   (15 + 20 * math.cos(a - 0.12), 10 + 20 * math.sin(a - 0.12))], '#ffe600')
             for a in [i * math.pi / 4 for i in range(8)]] + disc(15, 10, 3, '#ffe600'),
    'mt': v('white', '#cf142b') + [rect(2, 2, 4, 1.2, 'grey'), rect(3.4, 0.6, 1.2, 4, 'grey')],
    'ma': [rect(0, 0, W, H, '#c1272d'),
           '<polygon points="15,4.5 18.2,14.5 9.8,8.3 20.2,8.3 11.8,14.5" fill="none" stroke="#006233" '
           'stroke-width="1"/>'],
    'mx': v('#006847', 'white', '#ce1126') + disc(15, 10, 2.3, '#8c5a2b'),
    'mn': v('#c4272f', '#015197', '#c4272f') + [rect(4, 5, 2, 10, '#f9cf02')] + disc(5, 3.5, 1, '#f9cf02'),
    'md': v('#0046ae', '#ffd200', '#cc092f') + emblem('#b07e3f', r=2.5),
    'np': [poly([(2, 0), (22, 9.5), (8, 9.5), (22, 20), (2, 20)], '#003893'),
           poly([(3.2, 2), (18.5, 8.5), (5.5, 8.5), (19, 19), (3.2, 19)], '#dc143c')]
          + star(7, 15, 2, 'white', 12) + crescent(7, 6.5, 1.8, 'white', '#dc143c', 0),
    'de': h('black', '#dd0000', '#ffce00'),
    'ng': v('#008751', 'white', '#008751'),
    'ni': h('#0067c6', 'white', '#0067c6') + [poly([(15, 7.8), (17.5, 12), (12.5, 12)], '#0067c6')],
    'no': nordic('#ba0c2f', 'white', '#00205b'),
    'nz': ensign('navy', sum((star(x, y, 1.6, 'white') + star(x, y, 1, 'red') for x, y in
                             ((22, 15.5), (19, 8.5), (25, 7), (22, 3.5))), [])),
    'pk': v('white', '#01411c', weights=[1, 3]) + crescent(18.5, 10, 5, 'white', '#01411c', 0.3)
          + star(21, 8, 1.8, 'white'),
    'pw': [rect(0, 0, W, H, '#4aadd6')] + disc(13, 10, 5.5, '#ffde00'),
    'ps': h('black', 'white', '#009736') + tri('#ee2a35', 10),
    'pa': [rect(0, 0, W, H, 'white'), rect(15, 0, 15, 10, '#da121a'), rect(0, 10, 15, 10, '#072357')]
          + star(7.5, 5, 2.5, '#072357') + star(22.5, 15, 2.5, '#da121a'),
    'py': h('#d52b1e', 'white', '#0038a8') + disc(15, 10, 2, '#0038a8') + disc(15, 10, 1.5, 'white'),
    'pe': v('#d91023', 'white', '#d91023'),
    'pt': v('#006600', '#ff0000', weights=[2, 3]) + disc(12, 10, 3.6, '#ffff00') + emblem('white', 12, 10, 2.2),
    'za': [rect(0, 0, W, 10, '#e03c31'), rect(0, 10, W, 10, '#001489'),
           poly([(0, 0), (4, 0), (14, 7), (W, 7), (W, 13), (14, 13), (4, H), (0, H)], 'white'),
           poly([(0, 1.5), (2, 0), (5, 0), (15, 8), (W, 8), (W, 12), (15, 12), (5, H), (2, H), (0, 18.5)],
                '#007749'),
           poly([(0, 4), (9, 10), (0, 16)], '#ffb81c'), poly([(0, 5.5), (7, 10), (0, 14.5)], 'black')],
    'ro': v('#002b7f', '#fcd116', '#ce1126'),
    'sm': h('white', '#5eb6e4') + emblem('#f1bf31', r=2.5),
    'sn': v('#00853f', '#fdef42', '#e31b23') + star(15, 10, 3, '#00853f'),
    'sc': [poly([(0, H), (0, 0), (10, 0)], '#003f87'), poly([(0, H), (10, 0), (20, 0)], '#fcd856'),
           poly([(0, H), (20, 0), (W, 0), (W, 6.7)], '#d62828'), poly([(0, H), (W, 6.7), (W, 13.3)], 'white'),
           poly([(0, H), (W, 13.3), (W, H)], '#007a3d')],
    'sg': h('#ef3340', 'white') + crescent(6, 5, 3.2, 'white', '#ef3340', 0.35)
          + sum((star(x, y, 0.8, 'white') for x, y in ((9, 3), (11, 4.5), (10.3, 7), (7.7, 7), (7, 4.5))), []),
    'us': stripes(13, '#b22234', 'white') + [rect(0, 0, 12, 10.8, '#3c3b6e')]
          + [star(1.5 + 2.25 * (i % 5) + (1.1 if (i // 5) % 2 else 0), 1.3 + 2 * (i // 5), 0.6, 'white')[0]
             for i in range(25) if not ((i // 5) % 2 and i % 5 == 4)],
    'sd': h('#d21034', 'white', 'black') + tri('#007229', 10),
    'sy': h('#ce1126', 'white', 'black') + star(11, 10, 1.8, '#007a3d') + star(19, 10, 1.8, '#007a3d'),
    'ch': [rect(0, 0, W, H, '#da291c'), rect(13.2, 4, 3.6, 12, 'white'), rect(9, 8.2, 12, 3.6, 'white')],
    'se': nordic('#006aa7', '#fecc02'),
    'sk': h('white', '#0b4ea2', '#ee1c25') + emblem('#ee1c25', 10, 10, 4.5) + [rect(9.3, 7, 1.4, 6, 'white'),
                                                                            rect(7.5, 8.5, 5, 1.2, 'white')],
    'si': h('white', '#005da4', '#ed1c24') + emblem('#005da4', 8, 6.5, 3.5),
    'th': h('#a51931', 'white', '#2d2a4a', 'white', '#a51931', weights=[1, 1, 2, 1, 1]),
    'tw': [rect(0, 0, W, H, '#fe0000'), rect(0, 0, 15, 10, '#000095')] + star(7.5, 5, 3.5, 'white', 12)
          + disc(7.5, 5, 1.8, '#000095') + disc(7.5, 5, 1.4, 'white'),
    'tz': diag('#1eb53a', '#00a3dd', 'black', 'yellow'),
    'tn': [rect(0, 0, W, H, '#e70013')] + disc(15, 10, 5, 'white') + crescent(15, 10, 3.8, '#e70013', 'white', 0.3)
          + star(16.5, 10, 2, '#e70013'),
    'tr': [rect(0, 0, W, H, '#e30a17')] + crescent(11, 10, 5, 'white', '#e30a17', 0.28) + star(17, 10, 2.2, 'white'),
    'uy': stripes(9, 'white', '#0038a8') + [rect(0, 0, 11.1, 11.1, 'white')] + star(5.5, 5.5, 4, '#fcd116', 16)
          + disc(5.5, 5.5, 2, '#fcd116'),
    'uz': h('#0099b5', '#ce1126', 'white', '#ce1126', '#1eb53a', weights=[6, 0.5, 6, 0.5, 6])
          + crescent(5, 3.3, 2.3, 'white', '#0099b5', 0.4) + [star(9 + 2 * i, 3.3, 0.6, 'white')[0] for i in range(3)],
    'va': v('#ffe000', 'white') + emblem('#b8b8b8', 22.5, 10, 3),
    've': h('#ffcc00', '#00247d', '#cf142b')
          + [star(15 + 6 * math.cos(a), 12 + 6 * math.sin(a), 0.7, 'white')[0]
             for a in [math.pi + i * math.pi / 7 for i in range(1, 7)] + [math.pi + 0.001, -0.001]][:8],
    'vn': [rect(0, 0, W, H, '#da251d')] + star(15, 10, 6, '#ffff00'),
    'it': v('#009246', 'white', '#ce2b37'),
    'hu': h('#ce2939', 'white', '#477050'),
    'zm': [rect(0, 0, W, H, '#198a00'), rect(19, 8, 3.6, 12, '#de2010'), rect(22.6, 8, 3.6, 12, 'black'),
           rect(26.2, 8, 3.8, 12, '#ef7d00')] + star(25, 4, 2.5, '#ef7d00', 6),
    'zw': h('#319208', '#ffd200', '#de2010', 'black', '#de2010', '#ffd200', '#319208')
          + [poly([(0, 0), (11, 10), (0, H)], 'black'), poly([(0, 0.8), (10, 10), (0, H - 0.8)], 'white')]
          + star(4, 10, 2.5, '#de2010'),
    'ae': h('#00732f', 'white', 'black') + [rect(0, 0, 7.5, H, '#ff0000')],
}


def svg(shapes):
    body = '\n '.join(shapes)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16" viewBox="0 0 30 20">\n '
            + body + '\n</svg>\n')


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for code, shapes in sorted(FLAGS.items()):
        with open(os.path.join(sys.argv[1], code + '.svg'), 'w', encoding='utf-8') as f:
            f.write(svg(shapes))
    return 0


if __name__ == '__main__':
    sys.exit(main())
