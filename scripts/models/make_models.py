#!/usr/bin/env python3
"""Writes the game's people, vehicles and held weapons as glTF 2.0 binaries (.glb) with their PNG
textures into assets/models/. Plain Python (struct, zlib): change a number, run again.

Axes: x right, y up, z forward; metres; a model stands on y = 0.
People share one skeleton (18 joints) and every clip; each kind differs in its parts and slots.
Each material is a slot a template may recolour by name. A clip's extras may carry `stride`:
metres the figure travels in one cycle, so the game plays it at the speed it moves.
"""

import json
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "models")
FPS = 30

# ---------------------------------------------------------------- small maths


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def qaxis(axis, deg):
    h = math.radians(deg) / 2
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def qeuler(x=0.0, y=0.0, z=0.0):
    """Degrees about x (pitch, positive tips the part's far end backward... see below), then y, then z."""
    return qmul(qmul(qaxis((0, 1, 0), y), qaxis((1, 0, 0), x)), qaxis((0, 0, 1), z))


# A limb hanging down (-y) swings forward (+z) for a negative rotation about x.
def fwd(deg):
    return -deg


# ---------------------------------------------------------------- PNG


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# The detail atlas: white everywhere (a slot's colour shows as it is) with a few painted cells.
# Cells are 64x64 in a 256x256 picture; uv (0,0) is the picture's top left.
CELL = {"white": (0, 0), "face": (1, 0), "window": (2, 0), "grille": (3, 0), "cross": (0, 1), "tread": (1, 1),
        "stripe": (2, 1), "vest": (3, 1)}


def atlas_pixel(x, y):
    cx, cy = x // 64, y // 64
    u, v = (x % 64) / 63.0, (y % 64) / 63.0
    cell = next((k for k, c in CELL.items() if c == (cx, cy)), "white")
    if cell == "face":
        # Eyes, brows and a mouth on a skin-coloured face (the slot colours it).
        for ex in (0.3, 0.7):
            if abs(u - ex) < 0.07 and abs(v - 0.42) < 0.06:
                return (30, 30, 35, 255)
            if abs(u - ex) < 0.11 and abs(v - 0.3) < 0.025:
                return (90, 70, 60, 255)
        if abs(u - 0.5) < 0.16 and abs(v - 0.74) < 0.03:
            return (150, 70, 70, 255)
        if abs(u - 0.5) < 0.04 and 0.5 < v < 0.62:
            return (215, 200, 195, 255)
        return (255, 255, 255, 255)
    if cell == "window":
        # Glass: darker at the bottom, a light streak.
        g = int(150 + 90 * (1 - v))
        if abs((u + v) - 0.8) < 0.08:
            g = 255
        return (g, g, g, 255)
    if cell == "grille":
        return (60, 60, 60, 255) if (y // 6) % 2 == 0 else (140, 140, 140, 255)
    if cell == "cross":
        if (abs(u - 0.5) < 0.14 and 0.1 < v < 0.9) or (abs(v - 0.5) < 0.14 and 0.1 < u < 0.9):
            return (210, 20, 25, 255)
        return (255, 255, 255, 255)
    if cell == "tread":
        return (70, 70, 70, 255) if (x // 4) % 2 == 0 else (40, 40, 40, 255)
    if cell == "stripe":
        return (255, 255, 255, 255) if (y // 8) % 2 == 0 else (200, 200, 200, 255)
    if cell == "vest":
        # Pockets and a pale band across the chest.
        if 0.15 < v < 0.3:
            return (190, 190, 190, 255)
        if (0.15 < u < 0.4 or 0.6 < u < 0.85) and 0.55 < v < 0.85:
            return (150, 150, 150, 255)
        return (255, 255, 255, 255)
    return (255, 255, 255, 255)


def cell_uv(name):
    cx, cy = CELL[name]
    m = 2 / 256  # keep off the cell's edge so filtering never bleeds
    return (cx / 4 + m, cy / 4 + m, (cx + 1) / 4 - m, (cy + 1) / 4 - m)


# ---------------------------------------------------------------- geometry


class Mesh:
    """Triangles of one model grouped by slot; every vertex follows one joint (node)."""

    def __init__(self):
        self.parts = {}  # slot -> lists

    def _part(self, slot):
        return self.parts.setdefault(slot, {"pos": [], "nrm": [], "uv": [], "jnt": [], "idx": []})

    def box(self, slot, joint, centre, size, top_scale=(1.0, 1.0), uv="white", front_uv=None):
        """A box, optionally narrower at its top (x, z scales of the top face)."""
        p = self._part(slot)
        cx, cy, cz = centre
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2

        def corner(sx, sy, sz):
            k = top_scale if sy > 0 else (1.0, 1.0)
            return (cx + sx * hx * k[0], cy + sy * hy, cz + sz * hz * k[1])

        faces = [((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
                 ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
                 ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
                 ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
                 ((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
                 ((0, 0, -1), [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)])]
        for n, quad in faces:
            base = len(p["pos"])
            rect = cell_uv(front_uv if (front_uv and n == (0, 0, 1)) else uv)
            uvs = [(rect[0], rect[3]), (rect[2], rect[3]), (rect[2], rect[1]), (rect[0], rect[1])]
            for c, t in zip(quad, uvs):
                p["pos"].append(corner(*c))
                p["nrm"].append(n)
                p["uv"].append(t)
                p["jnt"].append(joint)
            p["idx"] += [base, base + 1, base + 2, base, base + 2, base + 3]

    def cylinder(self, slot, joint, centre, radius, width, sides, uv="white", caps=True):
        """A cylinder whose axis is x (a wheel)."""
        p = self._part(slot)
        cx, cy, cz = centre
        rect = cell_uv(uv)
        for i in range(sides):
            a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
            base = len(p["pos"])
            for a, sx in ((a0, -1), (a1, -1), (a1, 1), (a0, 1)):
                p["pos"].append((cx + sx * width / 2, cy + radius * math.cos(a), cz + radius * math.sin(a)))
                am = (a0 + a1) / 2
                p["nrm"].append((0, math.cos(am), math.sin(am)))
                p["uv"].append((rect[0] + (rect[2] - rect[0]) * (i % 2), rect[1] if sx < 0 else rect[3]))
                p["jnt"].append(joint)
            p["idx"] += [base, base + 1, base + 2, base, base + 2, base + 3]
        if caps:
            for sx in (-1, 1):
                base = len(p["pos"])
                p["pos"].append((cx + sx * width / 2, cy, cz))
                p["nrm"].append((sx, 0, 0))
                p["uv"].append((rect[0], rect[1]))
                p["jnt"].append(joint)
                for i in range(sides):
                    a = 2 * math.pi * i / sides
                    p["pos"].append((cx + sx * width / 2, cy + radius * math.cos(a), cz + radius * math.sin(a)))
                    p["nrm"].append((sx, 0, 0))
                    p["uv"].append((rect[0], rect[1]))
                    p["jnt"].append(joint)
                for i in range(sides):
                    p["idx"] += [base, base + 1 + i, base + 1 + (i + 1) % sides]


# ---------------------------------------------------------------- glTF writer


class Gltf:
    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "scripts/models/make_models.py"}, "scene": 0,
                    "scenes": [{"nodes": [0]}], "nodes": [], "meshes": [], "materials": [], "accessors": [],
                    "bufferViews": [], "buffers": []}
        self.bin = bytearray()

    def view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin += b"\0"
        v = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            v["target"] = target
        self.bin += data
        self.doc["bufferViews"].append(v)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, ctype=5126, target=None, minmax=False):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        fmt = {5126: "f", 5123: "H", 5121: "B", 5125: "I"}[ctype]
        flat = [c for v in values for c in (v if isinstance(v, (tuple, list)) else (v,))]
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        a = {"bufferView": self.view(data, target), "componentType": ctype, "count": len(values), "type": kind}
        if minmax:
            a["min"] = [min(v[i] for v in values) for i in range(width)]
            a["max"] = [max(v[i] for v in values) for i in range(width)]
        self.doc["accessors"].append(a)
        return len(self.doc["accessors"]) - 1

    def write(self, path):
        self.doc["buffers"] = [{"byteLength": len(self.bin)}]
        while len(self.bin) % 4:
            self.bin += b"\0"
        js = json.dumps(self.doc, separators=(",", ":")).encode()
        while len(js) % 4:
            js += b" "
        body = struct.pack("<II", len(js), 0x4E4F534A) + js + struct.pack("<II", len(self.bin), 0x004E4942) + bytes(self.bin)
        with open(path, "wb") as f:
            f.write(struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body)


def build(path, joints, mesh, slots, clips, skinned):
    """joints: [(name, parent index or -1, rest position relative to the parent)].
    slots: {slot: (rgba, emission)}. clips: {name: (duration, {joint: {"rotation"|"translation"|"scale": fn(t)}}, extras)}."""
    g = Gltf()
    d = g.doc
    for i, (name, parent, pos) in enumerate(joints):
        node = {"name": name}
        if any(pos):
            node["translation"] = list(pos)
        kids = [k for k, j in enumerate(joints) if j[1] == i]
        if kids:
            node["children"] = kids
        d["nodes"].append(node)
    world = []
    for name, parent, pos in joints:
        base = world[parent] if parent >= 0 else (0, 0, 0)
        world.append(tuple(b + p for b, p in zip(base, pos)))

    d["images"] = [{"uri": "detail.png"}]
    d["samplers"] = [{"magFilter": 9729, "minFilter": 9987, "wrapS": 33071, "wrapT": 33071}]
    d["textures"] = [{"source": 0, "sampler": 0}]
    prims = []
    names = list(mesh.parts.keys())
    for slot in names:
        rgba, emission = slots[slot]
        mat = {"name": slot, "pbrMetallicRoughness": {"baseColorFactor": list(rgba), "baseColorTexture": {"index": 0},
                                                       "metallicFactor": 0, "roughnessFactor": 0.8}}
        if emission:
            mat["emissiveFactor"] = [c * emission for c in rgba[:3]]
        if rgba[3] < 1:
            mat["alphaMode"] = "BLEND"
        d["materials"].append(mat)
        if not skinned:
            continue
        p = mesh.parts[slot]
        attrs = {"POSITION": g.accessor(p["pos"], "VEC3", target=34962, minmax=True),
                 "NORMAL": g.accessor(p["nrm"], "VEC3", target=34962),
                 "TEXCOORD_0": g.accessor(p["uv"], "VEC2", target=34962)}
        if skinned:
            attrs["JOINTS_0"] = g.accessor([(j, 0, 0, 0) for j in p["jnt"]], "VEC4", ctype=5121, target=34962)
            attrs["WEIGHTS_0"] = g.accessor([(1.0, 0.0, 0.0, 0.0)] * len(p["jnt"]), "VEC4", target=34962)
        prims.append({"attributes": attrs, "indices": g.accessor(p["idx"], "SCALAR", ctype=5123, target=34963),
                      "material": len(d["materials"]) - 1})
    if skinned:
        # Vertices are in model space; each joint's inverse bind undoes its rest position.
        ibm = [(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -w[0], -w[1], -w[2], 1) for w in world]
        d["skins"] = [{"joints": list(range(len(joints))), "inverseBindMatrices": g.accessor(ibm, "MAT4"), "skeleton": 0}]
        d["meshes"].append({"name": "body", "primitives": prims})
        d["nodes"].append({"name": "Body", "mesh": 0, "skin": 0})
        d["scenes"][0]["nodes"].append(len(d["nodes"]) - 1)
    else:
        # Rigid models: split each slot's triangles by the joint they follow, one mesh per node,
        # vertices in the node's own space.
        per_node = {}
        for slot in names:
            p = mesh.parts[slot]
            for t in range(0, len(p["idx"]), 3):
                tri = p["idx"][t:t + 3]
                j = p["jnt"][tri[0]]
                per_node.setdefault(j, {}).setdefault(slot, []).append(tri)
        prims = []
        g.doc["meshes"] = []
        for j in sorted(per_node):
            node_prims = []
            for slot, tris in per_node[j].items():
                p = mesh.parts[slot]
                remap = {}
                pos, nrm, uv, idx = [], [], [], []
                for tri in tris:
                    for v in tri:
                        if v not in remap:
                            remap[v] = len(pos)
                            pos.append(tuple(a - b for a, b in zip(p["pos"][v], world[j])))
                            nrm.append(p["nrm"][v])
                            uv.append(p["uv"][v])
                        idx.append(remap[v])
                node_prims.append({"attributes": {"POSITION": g.accessor(pos, "VEC3", target=34962, minmax=True),
                                                  "NORMAL": g.accessor(nrm, "VEC3", target=34962),
                                                  "TEXCOORD_0": g.accessor(uv, "VEC2", target=34962)},
                                   "indices": g.accessor(idx, "SCALAR", ctype=5123, target=34963),
                                   "material": names.index(slot)})
            g.doc["meshes"].append({"name": joints[j][0], "primitives": node_prims})
            d["nodes"][j]["mesh"] = len(g.doc["meshes"]) - 1
    anims = []
    for cname, (duration, channels, extras) in clips.items():
        frames = max(2, int(round(duration * FPS)) + 1)
        times = [duration * i / (frames - 1) for i in range(frames)]
        samplers, chans = [], []
        tacc = g.accessor(times, "SCALAR", minmax=False)
        g.doc["accessors"][tacc]["min"] = [0.0]
        g.doc["accessors"][tacc]["max"] = [duration]
        for jname, props in channels.items():
            j = [n for n, _, _ in joints].index(jname)
            for prop, fn in props.items():
                kind = "VEC4" if prop == "rotation" else "VEC3"
                vals = [fn(t / duration if duration > 0 else 0) for t in times]
                if prop == "translation":
                    vals = [tuple(a + b for a, b in zip(joints[j][2], v)) for v in vals]
                samplers.append({"input": tacc, "output": g.accessor(vals, kind), "interpolation": "LINEAR"})
                chans.append({"sampler": len(samplers) - 1, "target": {"node": j, "path": prop}})
        a = {"name": cname, "samplers": samplers, "channels": chans}
        if extras:
            a["extras"] = extras
        anims.append(a)
    if anims:
        d["animations"] = anims
    if not d["meshes"]:
        del d["meshes"]
    g.write(path)


# ---------------------------------------------------------------- people

HUMAN_JOINTS = [
    ("Root", -1, (0, 0, 0)),
    ("Hips", 0, (0, 0.98, 0)),
    ("Spine", 1, (0, 0.14, 0)),
    ("Chest", 2, (0, 0.18, 0)),
    ("Neck", 3, (0, 0.2, 0)),
    ("Head", 4, (0, 0.08, 0)),
    ("UpperArm.L", 3, (-0.22, 0.15, 0)),
    ("LowerArm.L", 6, (0, -0.28, 0)),
    ("Hand.L", 7, (0, -0.25, 0)),
    ("UpperArm.R", 3, (0.22, 0.15, 0)),
    ("LowerArm.R", 9, (0, -0.28, 0)),
    ("Hand.R", 10, (0, -0.25, 0)),
    ("UpperLeg.L", 1, (-0.1, -0.05, 0)),
    ("LowerLeg.L", 12, (0, -0.42, 0)),
    ("Foot.L", 13, (0, -0.42, 0)),
    ("UpperLeg.R", 1, (0.1, -0.05, 0)),
    ("LowerLeg.R", 15, (0, -0.42, 0)),
    ("Foot.R", 16, (0, -0.42, 0)),
]
J = {name: i for i, (name, _, _) in enumerate(HUMAN_JOINTS)}


def human_world():
    w = []
    for name, parent, pos in HUMAN_JOINTS:
        base = w[parent] if parent >= 0 else (0, 0, 0)
        w.append(tuple(b + p for b, p in zip(base, pos)))
    return w


HW = human_world()


def limb(m, slot, joint, child, width, depth, top=None, bottom=None, extend=0.03):
    """A box from a joint down to its child joint."""
    a, b = HW[J[joint]], HW[J[child]]
    top = a[1] + extend if top is None else top
    bottom = b[1] - extend if bottom is None else bottom
    m.box(slot, J[joint], ((a[0] + b[0]) / 2, (top + bottom) / 2, 0), (width, top - bottom, depth))


def human(kind, lod=False):
    m = Mesh()
    heavy = kind == "heavy"
    belly = 0.06 if heavy else 0
    wide = 1.12 if heavy else 1.0
    jacket = "suit" if kind == "mafia" else ("jacket" if kind == "player" else "shirt")
    # Trunk.
    m.box("pants", J["Hips"], (0, 0.97, 0), (0.34 * wide, 0.16, 0.21 + belly))
    m.box(jacket, J["Spine"], (0, 1.12, 0.0 + belly / 3), (0.32 * wide, 0.18, 0.2 + belly))
    m.box(jacket, J["Chest"], (0, 1.34, 0), (0.36 * wide, 0.28, 0.22 + belly / 2), top_scale=(1.15, 1.0))
    m.box("skin", J["Neck"], (0, 1.53, 0), (0.1, 0.1, 0.1))
    m.box("skin", J["Head"], (0, 1.69, 0.01), (0.2, 0.24, 0.22), front_uv=None if lod else "face")
    if lod:
        m.box("hair", J["Head"], (0, 1.82, -0.01), (0.21, 0.04, 0.23))
    # Arms: sleeves on the upper arm (and the lower for jackets, suits and uniforms).
    long_sleeves = kind in ("police", "swat", "mafia", "player")
    for side in ("L", "R"):
        limb(m, jacket, "UpperArm." + side, "LowerArm." + side, 0.1, 0.11)
        limb(m, jacket if long_sleeves else "skin", "LowerArm." + side, "Hand." + side, 0.085, 0.09)
        if lod:
            continue
        h = HW[J["Hand." + side]]
        m.box("skin" if kind != "swat" else "gloves", J["Hand." + side], (h[0], h[1] - 0.06, 0.01), (0.07, 0.13, 0.06))
        limb(m, "pants", "UpperLeg." + side, "LowerLeg." + side, 0.15 * wide, 0.16 * wide)
        limb(m, "pants", "LowerLeg." + side, "Foot." + side, 0.12, 0.13, bottom=0.1)
        f = HW[J["Foot." + side]]
        m.box("shoes", J["Foot." + side], (f[0], 0.045, 0.04), (0.11, 0.09, 0.26))
    if lod:
        for side in ("L", "R"):
            limb(m, "pants", "UpperLeg." + side, "LowerLeg." + side, 0.15 * wide, 0.16 * wide)
            limb(m, "pants", "LowerLeg." + side, "Foot." + side, 0.12, 0.13, bottom=0.0)
        return m
    # Hair and what each kind wears.
    if kind in ("civilian", "heavy", "player"):
        m.box("hair", J["Head"], (0, 1.81, -0.01), (0.215, 0.05, 0.235))
        m.box("hair", J["Head"], (0, 1.72, -0.11), (0.215, 0.2, 0.03))
    if kind == "police":
        # A peaked cap, a badge and a belt.
        m.box("cap", J["Head"], (0, 1.835, -0.005), (0.23, 0.07, 0.25), top_scale=(1.1, 1.1))
        m.box("brim", J["Head"], (0, 1.805, 0.15), (0.22, 0.02, 0.09))
        m.box("badge", J["Head"], (0, 1.84, 0.121), (0.05, 0.04, 0.01))
        m.box("badge", J["Chest"], (-0.09, 1.38, 0.115), (0.05, 0.06, 0.015))
        m.box("belt", J["Hips"], (0, 1.03, 0), (0.35, 0.05, 0.225))
    if kind == "swat":
        # A round helmet with a visor, a bulky vest, knee pads.
        m.box("helmet", J["Head"], (0, 1.78, -0.005), (0.26, 0.16, 0.28), top_scale=(0.8, 0.8))
        m.box("visor", J["Head"], (0, 1.7, 0.115), (0.2, 0.05, 0.02))
        m.box("vest", J["Chest"], (0, 1.3, 0), (0.42, 0.36, 0.3), top_scale=(1.05, 1.0), uv="white", front_uv="vest")
        m.box("vest", J["Spine"], (0, 1.12, 0), (0.38, 0.16, 0.27))
        for side in ("L", "R"):
            k = HW[J["LowerLeg." + side]]
            m.box("vest", J["LowerLeg." + side], (k[0], k[1] - 0.03, 0.07), (0.13, 0.1, 0.03))
    if kind == "mafia":
        # A white shirt front, a red tie and a fedora.
        m.box("shirtfront", J["Chest"], (0, 1.37, 0.112), (0.12, 0.22, 0.01))
        m.box("tie", J["Chest"], (0, 1.34, 0.119), (0.04, 0.2, 0.01))
        m.box("hat", J["Head"], (0, 1.815, 0), (0.36, 0.015, 0.38))
        m.box("hat", J["Head"], (0, 1.865, -0.005), (0.22, 0.1, 0.24), top_scale=(0.9, 0.85))
        m.box("hatband", J["Head"], (0, 1.83, -0.005), (0.225, 0.025, 0.245))
    if kind == "player":
        # Open jacket over a white shirt.
        m.box("shirtfront", J["Chest"], (0, 1.33, 0.112), (0.12, 0.26, 0.01))
    return m


PEOPLE_SLOTS = {
    "skin": ((0.85, 0.66, 0.52, 1), 0), "hair": ((0.18, 0.12, 0.08, 1), 0), "shirt": ((0.55, 0.6, 0.5, 1), 0),
    "pants": ((0.25, 0.3, 0.45, 1), 0), "shoes": ((0.12, 0.1, 0.1, 1), 0), "jacket": ((0.95, 0.45, 0.08, 1), 0),
    "suit": ((0.12, 0.12, 0.14, 1), 0), "cap": ((0.08, 0.12, 0.35, 1), 0), "brim": ((0.03, 0.03, 0.04, 1), 0),
    "badge": ((1.0, 0.82, 0.2, 1), 0.3), "belt": ((0.04, 0.04, 0.04, 1), 0), "helmet": ((0.1, 0.1, 0.11, 1), 0),
    "visor": ((0.3, 0.35, 0.4, 1), 0), "vest": ((0.2, 0.22, 0.2, 1), 0), "gloves": ((0.06, 0.06, 0.06, 1), 0),
    "shirtfront": ((0.95, 0.95, 0.95, 1), 0), "tie": ((0.75, 0.05, 0.08, 1), 0), "hat": ((0.12, 0.1, 0.1, 1), 0),
    "hatband": ((0.6, 0.05, 0.05, 1), 0),
}

# ---------------------------------------------------------------- clips
# Each channel is a function of the clip's phase p in [0, 1].


def sway(deg, phase=0.0):
    return lambda p: math.sin(2 * math.pi * (p + phase)) * deg


def rot_x(fn):
    return lambda p: qaxis((1, 0, 0), fn(p))


def const_rot(x=0.0, y=0.0, z=0.0):
    q = qeuler(x, y, z)
    return lambda p: q


LEG = 0.84  # hip to ankle


def gait(stride, stance, knee_deg, arm_deg, elbow_deg, lean):
    """A walking or running cycle of two steps covering `stride` metres. Each foot is planted for
    the `stance` share of the cycle and moves back under the hips at the figure's speed, so it
    stays put on the ground; the hips drop as the planted leg leans, keeping that foot down."""
    reach = stance * stride / 2  # how far ahead of the hips a foot lands

    def leg(q):
        """Leg angle forward (degrees), knee bend and whether the foot is planted, at leg phase q."""
        q %= 1.0
        if q < stance:
            z = reach - 2 * reach * q / stance
            return math.degrees(math.asin(z / LEG)), 4.0, True
        k = (q - stance) / (1 - stance)
        a = math.degrees(math.asin(reach / LEG))
        # The knee stays bent until the foot is nearly there, so the foot lands from above.
        return -a + 2 * a * (0.5 - 0.5 * math.cos(math.pi * k)), 4 + knee_deg * math.sin(math.pi * k ** 2.2), False

    def hip_drop(p):
        drops = [LEG * (1 - math.cos(math.radians(leg(q)[0]))) for q in (p, p + 0.5) if leg(q)[2]]
        if drops:
            return min(drops)  # a foot landing ahead touches down as the other lifts
        # Both feet off the ground (running): the body rises through the flight.
        k = ((p % 0.5) - stance) / (0.5 - stance)
        return LEG * (1 - math.cos(math.asin(reach / LEG))) * (1 - 0.9 * math.sin(math.pi * k))

    ch = {}
    for side, offset in (("L", 0.0), ("R", 0.5)):
        ch["UpperLeg." + side] = {"rotation": rot_x(lambda p, o=offset: fwd(leg(p + o)[0]))}
        ch["LowerLeg." + side] = {"rotation": rot_x(lambda p, o=offset: leg(p + o)[1])}
        # The foot stays level with the ground while planted.
        ch["Foot." + side] = {"rotation": rot_x(lambda p, o=offset: -fwd(leg(p + o)[0]) - leg(p + o)[1] if leg(p + o)[2] else -10.0)}
    swing = lambda p: math.sin(2 * math.pi * (p - stance / 2))  # the arms swing against the legs
    ch["UpperArm.L"] = {"rotation": rot_x(lambda p: -fwd(arm_deg) * swing(p))}
    ch["UpperArm.R"] = {"rotation": rot_x(lambda p: fwd(arm_deg) * swing(p))}
    ch["LowerArm.L"] = {"rotation": rot_x(lambda p: fwd(elbow_deg) + fwd(8) * swing(p))}
    ch["LowerArm.R"] = {"rotation": rot_x(lambda p: fwd(elbow_deg) - fwd(8) * swing(p))}
    ch["Spine"] = {"rotation": lambda p: qeuler(lean, 6 * swing(p), 0)}
    ch["Chest"] = {"rotation": lambda p: qeuler(0, -10 * swing(p), 0)}
    ch["Hips"] = {"translation": lambda p: (0, -hip_drop(p), 0), "rotation": lambda p: qeuler(0, 5 * swing(p), 0)}
    return ch


UPPER = ["Spine", "Chest", "Neck", "Head", "UpperArm.L", "LowerArm.L", "Hand.L", "UpperArm.R", "LowerArm.R", "Hand.R"]


def aim_pose(two_handed, kick):
    """Arms raised to shoot; kick(p) in degrees throws the arms up (recoil)."""
    ch = {}
    if two_handed:
        ch["UpperArm.R"] = {"rotation": lambda p: qeuler(-70 - kick(p), 0, -12)}
        ch["LowerArm.R"] = {"rotation": lambda p: qeuler(-20, 0, 0)}
        ch["UpperArm.L"] = {"rotation": lambda p: qeuler(-80 - kick(p), 0, 32)}
        ch["LowerArm.L"] = {"rotation": lambda p: qeuler(-20, 0, 0)}
        ch["Chest"] = {"rotation": lambda p: qeuler(kick(p) * -0.2, 15, 0)}
        ch["Head"] = {"rotation": lambda p: qeuler(5, -12, 0)}
    else:
        ch["UpperArm.R"] = {"rotation": lambda p: qeuler(-88 - kick(p), 0, 8)}
        ch["LowerArm.R"] = {"rotation": lambda p: qeuler(-2, 0, 0)}
        ch["UpperArm.L"] = {"rotation": lambda p: qeuler(0, 0, -6)}
        ch["LowerArm.L"] = {"rotation": lambda p: qeuler(-10, 0, 0)}
        ch["Chest"] = {"rotation": lambda p: qeuler(kick(p) * -0.2, -8, 0)}
        ch["Head"] = {"rotation": lambda p: qeuler(0, 6, 0)}
    ch["Hand.R"] = {"rotation": const_rot(0, 0, 0)}
    ch["Hand.L"] = {"rotation": const_rot(0, 0, 0)}
    ch["Spine"] = {"rotation": const_rot(0, 0, 0)}
    ch["Neck"] = {"rotation": const_rot(0, 0, 0)}
    return ch


def human_clips():
    c = {}
    c["idle"] = (2.0, {
        "Chest": {"rotation": lambda p: qeuler(1.5 * math.sin(2 * math.pi * p), 0, 0)},
        "Head": {"rotation": lambda p: qeuler(0, 8 * math.sin(2 * math.pi * p), 0)},
        "UpperArm.L": {"rotation": lambda p: qeuler(2 * math.sin(2 * math.pi * p), 0, -5)},
        "UpperArm.R": {"rotation": lambda p: qeuler(-2 * math.sin(2 * math.pi * p), 0, 5)},
        "LowerArm.L": {"rotation": const_rot(-8)}, "LowerArm.R": {"rotation": const_rot(-8)},
        "UpperLeg.L": {"rotation": const_rot(0, 0, -2)}, "UpperLeg.R": {"rotation": const_rot(0, 0, 2)},
        "LowerLeg.L": {"rotation": const_rot(0)}, "LowerLeg.R": {"rotation": const_rot(0)},
        "Foot.L": {"rotation": const_rot(0)}, "Foot.R": {"rotation": const_rot(0)},
        "Spine": {"rotation": const_rot(0)}, "Neck": {"rotation": const_rot(0)},
        "Hips": {"translation": lambda p: (0, -0.005 * (1 + math.sin(2 * math.pi * p)), 0), "rotation": const_rot(0)},
    }, None)
    # Walk: 1.1 s, two steps of 0.72 m. Run: 0.72 s, two strides of 1.35 m.
    c["walk"] = (1.1, gait(1.44, 0.6, 40, 20, 12, 3), {"stride": 1.44})
    c["run"] = (0.72, gait(2.7, 0.4, 90, 38, 80, 12), {"stride": 2.7})
    c["airborne"] = (0.6, {
        "UpperLeg.L": {"rotation": const_rot(-45)}, "UpperLeg.R": {"rotation": const_rot(-10)},
        "LowerLeg.L": {"rotation": const_rot(60)}, "LowerLeg.R": {"rotation": const_rot(40)},
        "UpperArm.L": {"rotation": lambda p: qeuler(-30, 0, -35 - 5 * math.sin(2 * math.pi * p))},
        "UpperArm.R": {"rotation": lambda p: qeuler(-30, 0, 35 + 5 * math.sin(2 * math.pi * p))},
        "LowerArm.L": {"rotation": const_rot(-30)}, "LowerArm.R": {"rotation": const_rot(-30)},
        "Spine": {"rotation": const_rot(8)}, "Hips": {"rotation": const_rot(0), "translation": lambda p: (0, 0, 0)},
        "Foot.L": {"rotation": const_rot(20)}, "Foot.R": {"rotation": const_rot(20)},
    }, None)
    # Punch: wind up, strike with the right fist, recover (upper body only).
    def punch_arm(p):
        if p < 0.3:
            return qeuler(-40 * p / 0.3, 0, 20)
        if p < 0.5:
            k = (p - 0.3) / 0.2
            return qeuler(-40 - 50 * k, 0, 20 - 15 * k)
        k = (p - 0.5) / 0.5
        return qeuler(-90 + 90 * k, 0, 5 + 15 * k)

    def punch_elbow(p):
        if p < 0.3:
            return qeuler(-100 * p / 0.3)
        if p < 0.5:
            return qeuler(-100 + 100 * (p - 0.3) / 0.2)
        return qeuler(-60 * (p - 0.5) / 0.5)

    c["punch"] = (0.45, {
        "UpperArm.R": {"rotation": punch_arm}, "LowerArm.R": {"rotation": punch_elbow},
        "UpperArm.L": {"rotation": const_rot(-50, 0, -15)}, "LowerArm.L": {"rotation": const_rot(-100)},
        "Chest": {"rotation": lambda p: qeuler(5, -25 * math.sin(math.pi * min(1, p / 0.6)), 0)},
        "Spine": {"rotation": lambda p: qeuler(6 * math.sin(math.pi * p), 0, 0)},
    }, None)
    none = lambda p: 0.0
    # A shot: the arm snaps up with the recoil in the first fifth of a second, then holds the aim
    # (the game fades the clip out when it ends, unless another shot restarts it).
    recoil = lambda p: 25 * max(0.0, 1 - p / 0.12) * min(1.0, p / 0.02)
    c["aim_pistol"] = (1.0, aim_pose(False, none), None)
    c["shoot_pistol"] = (1.5, aim_pose(False, recoil), None)
    c["aim_rifle"] = (1.0, aim_pose(True, none), None)
    c["shoot_rifle"] = (1.5, aim_pose(True, lambda p: recoil(p) * 0.5), None)
    c["climb"] = (1.0, {
        "UpperArm.L": {"rotation": lambda p: qeuler(-150 - 25 * math.sin(2 * math.pi * p), 0, -10)},
        "UpperArm.R": {"rotation": lambda p: qeuler(-150 + 25 * math.sin(2 * math.pi * p), 0, 10)},
        "LowerArm.L": {"rotation": lambda p: qeuler(-30 - 30 * max(0.0, math.sin(2 * math.pi * p)))},
        "LowerArm.R": {"rotation": lambda p: qeuler(-30 - 30 * max(0.0, -math.sin(2 * math.pi * p)))},
        "UpperLeg.L": {"rotation": lambda p: qeuler(-40 + 35 * math.sin(2 * math.pi * p))},
        "UpperLeg.R": {"rotation": lambda p: qeuler(-40 - 35 * math.sin(2 * math.pi * p))},
        "LowerLeg.L": {"rotation": lambda p: qeuler(50 - 30 * math.sin(2 * math.pi * p))},
        "LowerLeg.R": {"rotation": lambda p: qeuler(50 + 30 * math.sin(2 * math.pi * p))},
        "Spine": {"rotation": const_rot(-5)}, "Head": {"rotation": const_rot(-20)},
        "Hips": {"rotation": const_rot(0), "translation": lambda p: (0, 0, 0)},
    }, None)
    c["hang"] = (1.6, {
        "UpperArm.L": {"rotation": const_rot(-170, 0, 8)}, "UpperArm.R": {"rotation": const_rot(-172, 0, -8)},
        "LowerArm.L": {"rotation": const_rot(-10)}, "LowerArm.R": {"rotation": const_rot(-10)},
        "UpperLeg.L": {"rotation": lambda p: qeuler(-15 + 15 * math.sin(2 * math.pi * p))},
        "UpperLeg.R": {"rotation": lambda p: qeuler(-15 + 15 * math.sin(2 * math.pi * p + 0.6))},
        "LowerLeg.L": {"rotation": const_rot(20)}, "LowerLeg.R": {"rotation": const_rot(25)},
        "Head": {"rotation": const_rot(-15)}, "Spine": {"rotation": const_rot(0)}, "Chest": {"rotation": const_rot(0)},
        "Hips": {"rotation": const_rot(0), "translation": lambda p: (0, 0, 0)},
    }, None)
    c["drive"] = (1.0, {
        "Hips": {"translation": lambda p: (0, -0.4, 0), "rotation": const_rot(-5)},
        "UpperLeg.L": {"rotation": const_rot(-85)}, "UpperLeg.R": {"rotation": const_rot(-85)},
        "LowerLeg.L": {"rotation": const_rot(80)}, "LowerLeg.R": {"rotation": const_rot(80)},
        "UpperArm.L": {"rotation": const_rot(-55, 0, 10)}, "UpperArm.R": {"rotation": const_rot(-55, 0, -10)},
        "LowerArm.L": {"rotation": const_rot(-35)}, "LowerArm.R": {"rotation": const_rot(-35)},
        "Spine": {"rotation": const_rot(-8)},
    }, None)
    c["hit"] = (0.35, {
        "Spine": {"rotation": lambda p: qeuler(-18 * math.sin(math.pi * p), 0, 0)},
        "Chest": {"rotation": lambda p: qeuler(-12 * math.sin(math.pi * p), 8 * math.sin(math.pi * p), 0)},
        "Head": {"rotation": lambda p: qeuler(-25 * math.sin(math.pi * p), 0, 0)},
        "UpperArm.L": {"rotation": lambda p: qeuler(-20 * math.sin(math.pi * p), 0, -30 * math.sin(math.pi * p))},
        "UpperArm.R": {"rotation": lambda p: qeuler(-20 * math.sin(math.pi * p), 0, 30 * math.sin(math.pi * p))},
    }, None)

    # Death: knees give, the body tips backward and lands flat, then lies still.
    def fall(p):
        k = min(1.0, p / 0.7)
        return k * k

    c["death"] = (1.4, {
        "Root": {"rotation": lambda p: qaxis((1, 0, 0), -88 * fall(p)),
                 "translation": lambda p: (0, 0.12 * fall(p), -0.3 * fall(p))},
        "Hips": {"translation": lambda p: (0, -0.12 * math.sin(math.pi * min(1.0, p / 0.7)), 0), "rotation": const_rot(0)},
        "UpperLeg.L": {"rotation": lambda p: qeuler(-30 * math.sin(math.pi * min(1.0, p / 0.7)), 0, -6 * fall(p))},
        "UpperLeg.R": {"rotation": lambda p: qeuler(-20 * math.sin(math.pi * min(1.0, p / 0.7)), 0, 10 * fall(p))},
        "LowerLeg.L": {"rotation": lambda p: qeuler(50 * math.sin(math.pi * min(1.0, p / 0.7)) + 5)},
        "LowerLeg.R": {"rotation": lambda p: qeuler(35 * math.sin(math.pi * min(1.0, p / 0.7)) + 10)},
        "UpperArm.L": {"rotation": lambda p: qeuler(-60 * fall(p), 0, -50 * fall(p))},
        "UpperArm.R": {"rotation": lambda p: qeuler(-40 * fall(p), 0, 70 * fall(p))},
        "LowerArm.L": {"rotation": lambda p: qeuler(-20 * fall(p))}, "LowerArm.R": {"rotation": lambda p: qeuler(-40 * fall(p))},
        "Head": {"rotation": lambda p: qeuler(-10 * fall(p), 30 * fall(p), 0)},
        "Spine": {"rotation": const_rot(0)}, "Chest": {"rotation": const_rot(0)},
    }, None)
    return c


# ---------------------------------------------------------------- vehicles


def car(style, lod=False):
    """Body, cabin with windows, bumpers, lights; the wheels are their own model on the wheel objects."""
    joints = [("Body", -1, (0, 0, 0)), ("Cabin", 0, (0, 1.0, 0))]
    if style == "police":
        joints += [("LightBar", 1, (0, 0.46, 0.1)), ("LampRed", 2, (-0.32, 0.07, 0)), ("LampBlue", 2, (0.32, 0.07, 0))]
    if style == "ambulance":
        joints += [("LampRed", 0, (-0.6, 2.28, 1.25)), ("LampBlue", 0, (0.6, 2.28, 1.25))]
    world = {}
    for name, parent, pos in joints:
        base = world[joints[parent][0]] if parent >= 0 else (0, 0, 0)
        world[name] = tuple(b + p for b, p in zip(base, pos))
    m = Mesh()
    ji = {n: i for i, (n, _, _) in enumerate(joints)}
    if style == "ambulance":
        # A box van: a cab in front, a tall white box behind with red bands and crosses.
        m.box("paint", ji["Body"], (0, 0.65, 0.0), (1.95, 0.6, 5.0))
        m.box("paint", ji["Body"], (0, 1.55, -0.55), (1.95, 1.2, 3.8))
        m.box("paint", ji["Cabin"], (0, 1.25, 1.75), (1.85, 0.6, 1.3), top_scale=(0.95, 0.7))
        m.box("glass", ji["Cabin"], (0, 1.3, 2.25), (1.7, 0.45, 0.06), uv="window")
        for sx in (-1, 1):
            m.box("glass", ji["Cabin"], (sx * 0.93, 1.3, 1.75), (0.02, 0.4, 0.9), uv="window")
            m.box("stripe", ji["Body"], (sx * 0.985, 1.05, -0.1), (0.02, 0.2, 4.9))
            m.box("marking", ji["Body"], (sx * 0.99, 1.6, -0.6), (0.02, 0.9, 0.9), uv="cross")
        m.box("marking", ji["Body"], (0, 2.16, -0.6), (1.0, 0.02, 1.0), uv="cross")
        m.box("marking", ji["Body"], (0, 1.6, -2.46), (0.9, 0.9, 0.02), uv="cross")
        m.box("stripe", ji["Body"], (0, 1.05, 2.49), (1.9, 0.2, 0.02))
        front, back, lamp_y = 2.5, -2.5, 0.75
    else:
        length = {"sedan": 4.1, "hatch": 3.7, "pickup": 4.2, "police": 4.2}[style]
        h = length / 2
        m.box("paint", ji["Body"], (0, 0.62, 0), (1.72, 0.5, length))
        if style == "pickup":
            m.box("paint", ji["Cabin"], (0, 1.12, 0.45), (1.62, 0.55, 1.5), top_scale=(0.92, 0.8))
            m.box("glass", ji["Cabin"], (0, 1.15, 1.18), (1.42, 0.4, 0.04), uv="window")
            for sx in (-1, 1):
                m.box("glass", ji["Cabin"], (sx * 0.8, 1.15, 0.45), (0.03, 0.38, 1.1), uv="window")
                m.box("paint", ji["Body"], (sx * 0.82, 1.0, -1.2), (0.08, 0.28, 1.7))
            m.box("paint", ji["Body"], (0, 1.0, -2.06), (1.72, 0.28, 0.08))
            m.box("trim", ji["Body"], (0, 0.88, -1.2), (1.56, 0.02, 1.62))
        else:
            cabin_len = {"sedan": 2.1, "hatch": 2.2, "police": 2.2}[style]
            cz = {"sedan": -0.15, "hatch": -0.35, "police": -0.15}[style]
            m.box("paint", ji["Cabin"], (0, 1.38, cz), (1.5, 0.06, cabin_len * 0.78))
            m.box("glass", ji["Cabin"], (0, 1.11, cz), (1.5, 0.48, cabin_len), top_scale=(0.94, 0.78), uv="window")
            for sz in (-1, 1):
                m.box("paint", ji["Cabin"], (0, 1.11, cz + sz * 0.1), (1.52, 0.48, 0.1))
        # Bumpers, grille, lights.
        m.box("trim", ji["Body"], (0, 0.42, h + 0.04), (1.78, 0.18, 0.12))
        m.box("trim", ji["Body"], (0, 0.42, -h - 0.04), (1.78, 0.18, 0.12))
        m.box("trim", ji["Body"], (0, 0.66, h + 0.005), (0.7, 0.16, 0.02), uv="grille")
        if style == "police":
            # White doors on the black body, the light bar on the roof.
            for sx in (-1, 1):
                m.box("paint2", ji["Body"], (sx * 0.865, 0.68, -0.1), (0.02, 0.34, 2.0))
            m.box("trim", ji["LightBar"], (0, 1.46, -0.05), (1.1, 0.08, 0.28))
            m.box("lamp_red", ji["LampRed"], (-0.32, 1.53, -0.05), (0.42, 0.1, 0.24))
            m.box("lamp_blue", ji["LampBlue"], (0.32, 1.53, -0.05), (0.42, 0.1, 0.24))
        front, back, lamp_y = h, -h, 0.7
    for sx in (-1, 1):
        m.box("headlight", ji["Body"], (sx * 0.65, lamp_y, front + 0.01), (0.32, 0.14, 0.03))
        m.box("taillight", ji["Body"], (sx * 0.7, lamp_y, back - 0.01), (0.26, 0.14, 0.03))
    if style == "ambulance":
        m.box("lamp_red", ji["LampRed"], (-0.6, 2.28, 1.25), (0.3, 0.14, 0.2))
        m.box("lamp_blue", ji["LampBlue"], (0.6, 2.28, 1.25), (0.3, 0.14, 0.2))
    slots = {"paint": ((0.2, 0.35, 0.8, 1), 0), "paint2": ((0.95, 0.95, 0.95, 1), 0), "glass": ((0.35, 0.45, 0.55, 1), 0.05),
             "trim": ((0.12, 0.12, 0.13, 1), 0), "headlight": ((1, 0.97, 0.85, 1), 0.8),
             "taillight": ((0.85, 0.08, 0.06, 1), 0.5), "lamp_red": ((1, 0.1, 0.1, 1), 1.0),
             "lamp_blue": ((0.15, 0.3, 1, 1), 1.0), "stripe": ((0.85, 0.1, 0.1, 1), 0),
             "marking": ((1, 1, 1, 1), 0)}
    if style == "ambulance":
        slots["paint"] = ((0.96, 0.96, 0.94, 1), 0)
    if style == "police":
        slots["paint"] = ((0.08, 0.08, 0.1, 1), 0)
    clips = {}
    if style in ("police", "ambulance"):
        # The lamps take turns: the lit one swells, the other shrinks.
        red = lambda p: (1.0 if p < 0.5 else 0.35,) * 3
        blue = lambda p: (0.35 if p < 0.5 else 1.0,) * 3
        clips["lights"] = (0.5, {"LampRed": {"scale": red}, "LampBlue": {"scale": blue}}, None)
    # A burnt-out wreck: the cabin crushed down, the body sagging.
    clips["wreck"] = (1.0, {"Cabin": {"scale": lambda p: (1.0, 0.7, 0.95), "translation": lambda p: (0, -0.35, 0),
                                      "rotation": lambda p: qeuler(4, 0, 6)},
                            "Body": {"rotation": lambda p: qeuler(-3, 0, 2), "translation": lambda p: (0, -0.1, 0)}}, None)
    return joints, m, slots, clips


def wheel(lod=False):
    m = Mesh()
    sides = 8 if lod else 14
    m.cylinder("tyre", 0, (0, 0, 0), 0.35, 0.24, sides, uv="tread")
    if not lod:
        m.cylinder("hub", 0, (0, 0, 0), 0.2, 0.26, 8)
        m.box("hub", 0, (0, 0, 0), (0.27, 0.06, 0.3))
    return m


def weapon(kind):
    m = Mesh()
    # Drawn at the right hand's joint: the hand hangs along -y, so the barrel runs along -y
    # (forward once the arm is raised to aim) and the sights face +z (up when aiming).
    if kind == "pistol":
        m.box("metal", 0, (0, -0.07, -0.03), (0.03, 0.04, 0.1))
        m.box("metal", 0, (0, -0.16, 0.02), (0.035, 0.2, 0.045))
    else:
        m.box("metal", 0, (0, -0.3, 0.03), (0.04, 0.7, 0.07))
        m.box("metal", 0, (0, -0.08, -0.04), (0.035, 0.05, 0.12))
        m.box("wood", 0, (0, 0.12, 0.0), (0.045, 0.26, 0.1))
        m.box("metal", 0, (0, -0.36, -0.05), (0.03, 0.06, 0.12))
    return m


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "detail.png"), "wb") as f:
        f.write(png(256, 256, atlas_pixel))
    clips = human_clips()
    for kind in ("civilian", "heavy", "police", "swat", "mafia", "player"):
        m = human(kind)
        slots = {s: PEOPLE_SLOTS[s] for s in m.parts}
        build(os.path.join(OUT, "human_%s.glb" % kind), HUMAN_JOINTS, m, slots, clips, True)
    m = human("civilian", lod=True)
    build(os.path.join(OUT, "human_lod.glb"), HUMAN_JOINTS, m, {s: PEOPLE_SLOTS[s] for s in m.parts}, clips, True)
    for style in ("sedan", "hatch", "pickup", "police", "ambulance"):
        joints, m, slots, cclips = car(style)
        build(os.path.join(OUT, "car_%s.glb" % style), joints, m, {s: slots[s] for s in m.parts}, cclips, False)
    lod_joints, lod_mesh = [("Body", -1, (0, 0, 0))], Mesh()
    lod_mesh.box("paint", 0, (0, 0.65, 0), (1.72, 0.55, 4.1))
    lod_mesh.box("glass", 0, (0, 1.12, -0.15), (1.45, 0.42, 2.0), top_scale=(0.9, 0.8))
    lod_wreck = {"wreck": (1.0, {"Body": {"rotation": lambda p: qeuler(-3, 0, 2), "scale": lambda p: (1.0, 0.8, 1.0)}}, None)}
    build(os.path.join(OUT, "car_lod.glb"), lod_joints, lod_mesh,
          {"paint": ((0.2, 0.35, 0.8, 1), 0), "glass": ((0.35, 0.45, 0.55, 1), 0)}, lod_wreck, False)
    wheel_slots = {"tyre": ((0.09, 0.09, 0.09, 1), 0), "hub": ((0.7, 0.7, 0.72, 1), 0)}
    build(os.path.join(OUT, "wheel.glb"), [("Wheel", -1, (0, 0, 0))], wheel(), wheel_slots, {}, False)
    build(os.path.join(OUT, "wheel_lod.glb"), [("Wheel", -1, (0, 0, 0))], wheel(True), {"tyre": wheel_slots["tyre"]}, {}, False)
    for kind in ("pistol", "rifle"):
        m = weapon(kind)
        build(os.path.join(OUT, "%s.glb" % kind), [("Grip", -1, (0, 0, 0))], m,
              {"metal": ((0.15, 0.15, 0.16, 1), 0), "wood": ((0.4, 0.25, 0.12, 1), 0)}, {}, False)
    print("models written to", os.path.normpath(OUT))


if __name__ == "__main__":
    sys.exit(main())
