#include "runtime/render/SceneRenderer.h"

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/city/CityGenerator.h"
#include "platform/Application.h"
#include "platform/physics/Camera.h"
#include "runtime/render/FrameGather.h"
#include "runtime/render/FrameGovernor.h"
#include "runtime/render/GlChecks.h"
#include "runtime/render/GlProgram.h"
#include "runtime/render/GlTexture.h"
#include "runtime/render/ModelPass.h"
#include "runtime/render/SceneLighting.h"
#include "runtime/render/ShapeMeshes.h"

namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aParams;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out float vEmission;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vLight;
out vec3 vLocal;
out vec3 vSize;
out vec3 vUnitNormal;
flat out float vSeed;
flat out int vSurface;
void main() {
  vec4 world = aModel * vec4(aPosition, 1.0);
  vec3 s2 = vec3(dot(aModel[0].xyz, aModel[0].xyz), dot(aModel[1].xyz, aModel[1].xyz), dot(aModel[2].xyz, aModel[2].xyz));
  vNormal = mat3(aModel) * (aNormal / max(s2, vec3(1e-8)));
  vWorld = world.xyz;
  vColor = aColor;
  vEmission = aParams.x;
  vSurface = int(aParams.y + 0.5);
  // Metres from the shape's centre along its own axes: patterns keep their size on any box.
  vSize = sqrt(s2);
  vLocal = aPosition * vSize;
  vUnitNormal = aNormal;
  vSeed = fract(sin(dot(aModel[3].xz, vec2(12.9898, 78.233))) * 43758.5453);
  vLight = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
)";

// After the shared lighting (SceneLighting.h); SURFACE picks the pattern.
const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vLight;
in float vEmission;
in vec3 vLocal;
in vec3 vSize;
in vec3 vUnitNormal;
flat in float vSeed;
flat in int vSurface;
uniform sampler2D uPlan;
uniform vec4 uPlanRect;
uniform float uTime;
out vec4 fragColor;
float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), f.x), f.y);
}
// 1 inside a band of half-width w about 0, smoothed over a pixel.
float Band(float x, float w) {
  float f = fwidth(x);
  return 1.0 - smoothstep(w - f, w + f, abs(x));
}
float Box2(vec2 p, vec2 lo, vec2 hi) {
  vec2 f = fwidth(p) * 0.5;
  vec2 a = smoothstep(lo - f, lo + f, p) * (1.0 - smoothstep(hi - f, hi + f, p));
  return a.x * a.y;
}
vec3 Glass(vec2 cell, float up) {
  float h = Hash(cell);
  vec3 dark = vec3(0.10, 0.13, 0.18), sky = vec3(0.46, 0.58, 0.70);
  vec3 g = mix(dark, sky, 0.25 + 0.45 * h + 0.3 * up);
  if (h > 0.93) g = vec3(0.95, 0.82, 0.55);  // a lit room
  return g;
}
// Walls with rows of windows, a ground floor of doors and shop fronts, floor lines, and the roof.
vec3 Facade(vec3 base, out float shine) {
  shine = 0.0;
  vec3 n = abs(vUnitNormal);
  vec3 palette[6] = vec3[6](vec3(0.62, 0.36, 0.28), vec3(0.78, 0.70, 0.56), vec3(0.86, 0.84, 0.78),
                            vec3(0.55, 0.56, 0.58), vec3(0.58, 0.66, 0.72), vec3(0.74, 0.52, 0.38));
  vec3 wall = mix(palette[int(vSeed * 5.999)], base, 0.2);
  if (n.y > 0.5) {
    float g = Noise(vWorld.xz * 1.7);
    return vec3(0.34, 0.33, 0.32) * (0.85 + 0.3 * g);
  }
  float width = n.x > 0.5 ? vSize.z : vSize.x;
  float u = (n.x > 0.5 ? vLocal.z : vLocal.x) + 0.5 * width;
  float v = vLocal.y + 0.5 * vSize.y;
  float bays = max(1.0, floor(width / 3.2));
  float bay = width / bays;
  float bu = fract(u / bay), bi = floor(u / bay);
  vec3 col = wall * (0.93 + 0.07 * Hash(floor(vec2(u * 3.0 + floor(v * 6.0) * 0.5, v * 6.0))));
  if (v < 0.45) return wall * 0.55;  // plinth
  if (v < 4.0) {
    bool door = bi == floor(bays * 0.5) || (bays > 4.0 && bi == 0.0);
    if (door) {
      float d = Box2(vec2(bu, v), vec2(0.3, 0.45), vec2(0.7, 2.6));
      float frame = Box2(vec2(bu, v), vec2(0.26, 0.45), vec2(0.74, 2.75));
      col = mix(col, wall * 0.5, frame);
      col = mix(col, vec3(0.28, 0.18, 0.11), d);
    } else {
      float w = Box2(vec2(bu, v), vec2(0.09, 0.8), vec2(0.91, 3.2));
      col = mix(col, vec3(0.2, 0.18, 0.16), Box2(vec2(bu, v), vec2(0.06, 0.72), vec2(0.94, 3.3)));
      col = mix(col, Glass(vec2(bi, 0.0) + vSeed, 0.5), w);
      shine = w;
      // An awning over the shop window.
      col = mix(col, mix(vec3(0.7, 0.15, 0.12), vec3(0.15, 0.35, 0.6), step(0.5, vSeed)), Box2(vec2(bu, v), vec2(0.05, 3.3), vec2(0.95, 3.7)));
    }
    return col;
  }
  float storey = 3.3;
  float fv = fract((v - 4.0) / storey), fi = floor((v - 4.0) / storey);
  if (v > vSize.y - 0.2) return wall * 0.8;
  float w = Box2(vec2(bu, fv), vec2(0.28, 0.24), vec2(0.72, 0.8));
  col = mix(col, wall * 0.62, Box2(vec2(bu, fv), vec2(0.25, 0.2), vec2(0.75, 0.84)));
  col = mix(col, vec3(0.85, 0.83, 0.78), Box2(vec2(bu, fv), vec2(0.23, 0.17), vec2(0.77, 0.22)));  // sill
  col = mix(col, Glass(vec2(bi, fi) + vSeed * 17.0, fv), w);
  col *= 1.0 - 0.25 * Band(fv, 0.02);  // floor line
  shine = w;
  return col;
}
// Asphalt; along a street's long side, a dashed middle line and solid edge lines.
vec3 Road(vec3 base) {
  vec3 col = base * (0.82 + 0.22 * Noise(vWorld.xz * 2.3) + 0.12 * Noise(vWorld.xz * 0.21));
  if (abs(vUnitNormal.y) < 0.5) return col * 0.8;
  bool alongX = vSize.x > vSize.z * 1.5, alongZ = vSize.z > vSize.x * 1.5;
  if (!alongX && !alongZ) return col;
  float a = alongX ? vLocal.x : vLocal.z, c = alongX ? vLocal.z : vLocal.x, w = alongX ? vSize.z : vSize.x;
  vec3 paint = vec3(0.93, 0.91, 0.84);
  float dash = Band(c, 0.08) * step(0.5, fract(a / 6.0));
  float edge = Band(abs(c) - (0.5 * w - 0.35), 0.07);
  return mix(col, paint, max(dash, edge) * 0.9);
}
// White bars across the street, the way pedestrians walk.
vec3 Crossing(vec3 base) {
  vec3 col = base * (0.82 + 0.22 * Noise(vWorld.xz * 2.3));
  if (abs(vUnitNormal.y) < 0.5) return col * 0.8;
  bool longX = vSize.x >= vSize.z;
  float along = longX ? vLocal.x : vLocal.z, across = longX ? vLocal.z : vLocal.x;
  float shortSide = longX ? vSize.z : vSize.x, longSide = longX ? vSize.x : vSize.z;
  float bar = Band(fract(along / 1.1) - 0.5, 0.27) * Band(across, 0.5 * shortSide - 0.35) *
              Band(along, 0.5 * longSide - 0.3);
  return mix(col, vec3(0.94, 0.93, 0.88), bar * 0.92);
}
// Paving slabs with their joints.
vec3 Paving(vec3 base) {
  vec2 p = vWorld.xz / 1.25;
  vec2 cell = floor(p);
  vec3 col = base * (0.9 + 0.14 * Hash(cell));
  vec2 f = fract(p) - 0.5;
  float joint = max(Band(abs(f.x) - 0.5, 0.03), Band(abs(f.y) - 0.5, 0.03));
  return col * (1.0 - 0.28 * joint);
}
vec3 Grass(vec3 base) {
  float n = Noise(vWorld.xz * 0.35) * 0.6 + Noise(vWorld.xz * 2.1) * 0.4;
  float stripe = 0.94 + 0.06 * step(0.5, fract(vWorld.x / 5.0));
  return base * (0.78 + 0.38 * n) * stripe;
}
// A chevron pointing along the shape's up axis.
float Chevron(vec2 p) {
  float outer = step(-0.46, p.y) * step(p.y, 0.48) * step(abs(p.x), (0.48 - p.y) * 0.5);
  float notch = step(p.y, -0.12) * step(abs(p.x), (-0.12 - p.y) * 1.3);
  return outer * (1.0 - notch);
}
// The chevron filled, with a white edge inside a dark one, so it reads on the light streets and
// the dark blocks alike; nothing drawn around it.
vec4 Arrow(vec3 base) {
  vec2 p = vLocal.xy / max(vSize.xy, vec2(1e-4));
  if (Chevron(p) < 0.5) discard;
  vec3 col = vec3(0.04, 0.05, 0.08);
  if (Chevron(p * 1.2 + vec2(0.0, 0.02)) > 0.5) col = vec3(1.0);
  if (Chevron(p * 1.55 + vec2(0.0, 0.05)) > 0.5) col = base;
  return vec4(col, 1.0);
}
// A round icon with a white ring and a dark centre dot.
vec4 Icon(vec3 base) {
  vec2 p = vLocal.xy / max(vSize.xy, vec2(1e-4));
  float r = length(p) * 2.0;
  if (r > 1.0) discard;
  vec3 col = r > 0.78 ? vec3(1.0) : (r > 0.7 ? vec3(0.1) : base);
  if (r < 0.22) col = mix(base, vec3(1.0), 0.6);
  return vec4(col, 1.0);
}
void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = uEye - vWorld;
  if (dot(n, toEye) < 0.0) n = -n;  // both sides of thin shapes face the viewer
  vec3 albedo = vColor.rgb;
  float alpha = vColor.a;
  float emission = vEmission;
  float shine = 0.0;
  // One program per surface (SURFACE is defined when it is built): a software driver runs
  // every side of a branch, so each pattern is compiled only where it is drawn.
#if SURFACE == 1
  albedo = Facade(albedo, shine);
#elif SURFACE == 2
  albedo = Road(albedo);
#elif SURFACE == 3
  albedo = Crossing(albedo);
#elif SURFACE == 4
  albedo = Paving(albedo);
#elif SURFACE == 5
  albedo = Grass(albedo);
#elif SURFACE == 6
  vec2 uv = (vWorld.xz - uPlanRect.xy) / uPlanRect.zw;
  if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0) albedo = texture(uPlan, uv).rgb;
#elif SURFACE == 7
  albedo = Arrow(albedo).rgb;
#elif SURFACE == 8
  albedo = Icon(albedo).rgb;
#elif SURFACE == 9
  // Fades out up the column; bands of light climb it.
  float up = clamp(vLocal.y / max(vSize.y, 1e-4) + 0.5, 0.0, 1.0);
  alpha *= (1.0 - up) * (0.65 + 0.35 * sin(vLocal.y * 1.2 - uTime * 4.0));
  if (abs(vUnitNormal.y) > 0.5) alpha = 0.0;
  if (alpha <= 0.01) discard;
#elif SURFACE == 10
  emission = clamp(emission * (0.8 + 0.2 * sin(uTime * 5.0 + vSeed * 6.0)), 0.0, 1.0);
  shine = 1.0;
#endif
  float lit = max(dot(n, -uSunDirection), 0.0) * SunShadow(vLight);
  vec3 colour = SkyAndSun(albedo, n, lit, emission);
  if (shine > 0.0) {
    vec3 view = normalize(toEye);
    float highlight = pow(max(dot(reflect(uSunDirection, n), view), 0.0), 24.0);
    colour += shine * (0.45 * highlight * lit + 0.08 * (1.0 - max(dot(n, view), 0.0)));
  }
  fragColor = vec4(Haze(colour, toEye, emission), alpha);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in mat4 aModel;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * aModel * vec4(aPosition, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

const char* kBillboardVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aParams;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
flat out int vShape;
out float vGlow;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWorld = aPosition;
  vShape = int(aParams.x + 0.5);
  vGlow = aParams.y;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* kBillboardFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
flat in int vShape;
in float vGlow;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
out vec4 fragColor;
void main() {
  vec2 c = vUv - vec2(0.5);
  float r = length(c) * 2.0;
  vec3 col = vColor.rgb;
  float a = vColor.a;
  if (vShape == 0) {         // soft puff
    a *= 1.0 - smoothstep(0.6, 1.0, r);
  } else if (vShape == 1) {  // streak: bright core, soft sides, fading to its tail
    a *= (1.0 - smoothstep(0.2, 1.0, abs(vUv.y * 2.0 - 1.0))) * (0.3 + 0.7 * fract(vUv.x + 0.999));
    col = mix(col, vec3(1.0), 0.5 * (1.0 - abs(vUv.y * 2.0 - 1.0)));
  } else if (vShape == 2) {  // flash: a hot centre with four rays
    float ang = atan(c.y, c.x);
    float rays = pow(abs(cos(ang * 2.0)), 16.0) * (1.0 - r);
    a *= clamp((1.0 - smoothstep(0.0, 0.55, r)) + rays, 0.0, 1.0);
    col = mix(col, vec3(1.0, 1.0, 0.92), 1.0 - smoothstep(0.0, 0.35, r));
  } else if (vShape == 3) {  // cord: a twisted rope, rounded across
    float across = vUv.y * 2.0 - 1.0;
    float twist = step(0.5, fract(vUv.x * 6.0 + vUv.y * 1.5));
    col *= (0.75 + 0.35 * twist) * (1.0 - 0.45 * across * across);
  } else if (vShape == 4) {  // flame: soft edge, white-hot middle
    a *= 1.0 - smoothstep(0.25, 1.0, r);
    col = mix(col, vec3(1.0, 0.95, 0.75), vGlow * (1.0 - smoothstep(0.0, 0.6, r)));
  }                          // 5, chunk: a solid square
  if (a <= 0.01) discard;
  float fog = smoothstep(uFogStart, uFogEnd, length(uEye - vWorld)) * (1.0 - 0.7 * vGlow);
  fragColor = vec4(mix(col, uFogColor, fog), a);
}
)";

// The sky: a full-screen triangle behind everything, from the haze at the horizon to blue
// overhead, with the sun's disc and glow where the light comes from.
const char* kSkyVertex = R"(#version 330 core
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
out vec3 vRay;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vRay = uForward + p.x * uRight + p.y * uUp;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec3 vRay;
uniform vec3 uSunDirection;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
  vec3 d = normalize(vRay);
  float up = clamp(d.y, 0.0, 1.0);
  vec3 zenith = vec3(0.30, 0.50, 0.80);
  vec3 col = mix(uFogColor, zenith, pow(up, 0.55));
  float s = max(dot(d, -uSunDirection), 0.0);
  col += vec3(1.0, 0.9, 0.7) * (0.25 * pow(s, 8.0) + 0.3 * pow(s, 300.0));
  col = mix(col, vec3(1.0, 0.99, 0.93), smoothstep(0.9993, 0.9996, s));
  fragColor = vec4(col, 1.0);
}
)";

// Edge smoothing after the scene is drawn without multisampling: along the local luminance
// gradient, two and four taps blended, the wider blend kept when it stays in the local range.
const char* kSmoothVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSmoothFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 At(vec2 uv) { return texture(uScene, uv).rgb; }
void main() {
  vec3 m = At(vUv);
  float lnw = Luma(At(vUv + vec2(-1.0, -1.0) * uTexel)), lne = Luma(At(vUv + vec2(1.0, -1.0) * uTexel));
  float lsw = Luma(At(vUv + vec2(-1.0, 1.0) * uTexel)), lse = Luma(At(vUv + vec2(1.0, 1.0) * uTexel));
  float lm = Luma(m);
  float lo = min(lm, min(min(lnw, lne), min(lsw, lse))), hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
  if (hi - lo < max(0.05, hi * 0.12)) {
    fragColor = vec4(m, 1.0);
    return;
  }
  vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
  float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2(-8.0), vec2(8.0)) * uTexel;
  vec3 a = 0.5 * (At(vUv + dir * (1.0 / 3.0 - 0.5)) + At(vUv + dir * (2.0 / 3.0 - 0.5)));
  vec3 b = a * 0.5 + 0.25 * (At(vUv - dir * 0.5) + At(vUv + dir * 0.5));
  float lb = Luma(b);
  fragColor = vec4(lb < lo || lb > hi ? a : b, 1.0);
}
)";

// The scene scaled to the window with the screens' layer over it, in one pass (a software driver
// pays for every pixel of every pass): the layer's colours are premultiplied by their cover.
const char* kCompositeFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uLayer;
out vec4 fragColor;
void main() {
  vec4 layer = texture(uLayer, vUv);
  fragColor = vec4(layer.rgb + texture(uScene, vUv).rgb * (1.0 - layer.a), 1.0);
}
)";

// The layer alone, blended over a scene drawn straight into the window.
const char* kLayerFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uLayer;
out vec4 fragColor;
void main() { fragColor = texture(uLayer, vUv); }
)";

constexpr int kShapes = 5;
/// Lit programs, one per MaterialSurface.
constexpr int kSurfaces = static_cast<int>(MaterialSurface::Shine) + 1;
constexpr int kCameraTextureSize = 512;
/// Metres across the scenes' map icons (their templates' size).
constexpr float kMapIconSize = 8;
/// Metres the player's arrow spans at least, so it stays readable on the small minimap.
constexpr float kMapArrowLeast = 32;

struct GpuShape {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

/// An off-screen colour and depth target, optionally multisampled, optionally a texture.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0, samples = 0;
  bool texture = false;
  /// False when the driver could not complete it (the frame then draws straight to the window).
  bool complete = false;

  void Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture && color) glDeleteTextures(1, &color);
    if (!texture && color) glDeleteRenderbuffers(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = color = depth = 0;
    width = height = 0;
    complete = false;
  }

  /// (Re)creates the target when its size or sample count changed; a target GL cannot
  /// complete is named with the reason in `problem` (and logged once per change).
  void Ensure(const char* name, int w, int h, int s, bool asTexture, std::string& problem) {
    if (fbo && w == width && h == height && s == samples && asTexture == texture) return;
    Release();
    width = w;
    height = h;
    samples = s;
    texture = asTexture;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (asTexture) {
      glGenTextures(1, &color);
      glBindTexture(GL_TEXTURE_2D, color);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    } else {
      glGenRenderbuffers(1, &color);
      glBindRenderbuffer(GL_RENDERBUFFER, color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, asTexture ? 0 : s, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const std::string why = FramebufferProblem(fmt::format("'{}' ({}x{}, {} samples)", name, w, h, s));
    complete = why.empty();
    if (!complete) {
      problem = why;
      Log::Error("{}", why);
    }
  }
};

struct CameraTarget {
  std::string name;
  Target target;
  bool drawn = false;
  /// The renderer's frame this texture was last drawn in (-1: never).
  long long drawnFrame = -1;
  /// The frame in which a picture last asked for this texture (-1: never).
  mutable long long askedFrame = -1;
};

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Frame rate and CPU per frame over whole seconds: the calling thread's and the other threads'.
struct FrameClock {
  double lastWall = 0, lastMain = 0, lastAll = 0;
  bool started = false;
  double wall = 0, main = 0, other = 0;
  int frames = 0;
  double fps = 0, mainMs = 0, otherMs = 0;

  void Frame(double wallNow) {
    const double mainNow = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), allNow = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    if (started) {
      wall += wallNow - lastWall;
      main += mainNow - lastMain;
      other += (allNow - lastAll) - (mainNow - lastMain);
      ++frames;
      if (wall >= 1.0) {
        fps = frames / wall;
        mainMs = 1000 * main / frames;
        otherMs = 1000 * std::max(other, 0.0) / frames;
        wall = main = other = 0;
        frames = 0;
      }
    }
    lastWall = wallNow, lastMain = mainNow, lastAll = allNow;
    started = true;
  }
};

/// Camera-space axes scaled to the view's half extents, for the sky's rays.
struct SkyAxes {
  Vec3 right, up, forward;
};

}  // namespace

RenderSettings RenderSettingsFor(const RenderQualityPreset* p) {
  RenderSettings s;
  if (p == nullptr) return s;
  s.resolutionScale = std::clamp(p->resolutionScale, 0.1f, 1.0f);
  s.shadows = p->shadows && p->shadowDistance > 0;
  s.shadowDistance = p->shadowDistance;
  s.samples = p->antiAliasing;
  // The level-of-detail bias scales the distance at which small props stop being drawn.
  s.smallPropDistance = 80.0f * p->lodBias;
  s.textureQuality = p->textureQuality;
  s.lodBias = p->lodBias;
  return s;
}

struct SceneRenderer::Impl {
  RenderSettings settings;
  RenderStats stats;
  /// Lit programs by surface, without and with the sun's shadow lookup.
  GlProgram lit[2][kSurfaces];
  GlProgram depth, billboard, sky, smooth, composite, layerOnly;
  /// Whether Render leaves the scene for Present, and what Present needs of the last Render.
  bool deferred = false, presentDue = false, presentOffscreen = false, presentSmoothing = false;
  int presentSamples = 0, sceneW = 0, sceneH = 0, windowW = 0, windowH = 0;
  GpuShape shapes[kShapes];
  GLuint instanceBuffer = 0;
  GLuint billboardVao = 0, billboardBuffer = 0;
  GLuint emptyVao = 0;
  GLuint shadowFbo = 0, shadowMap = 0;
  int shadowSize = 0;
  /// The light's view the shadow map was last drawn with, from where, and in which frame.
  Mat4 shadowVp;
  Vec3 shadowEye;
  long long shadowFrame = -10;
  Target scene, resolve;
  std::vector<CameraTarget> cameraTargets;
  /// Whether any picture has asked for a camera texture (without one, all are drawn).
  mutable bool picturesAsk = false;
  std::vector<InstanceData> staging;
  /// Squared distance to the eye and index, for drawing opaque instances near to far.
  std::vector<std::pair<float, uint32_t>> nearFirst;
  std::vector<DrawBatch*> ordered;
  FrameGather gather;
  const MapIconSource* mapIcons = nullptr;
  std::vector<MapIcon> mapIconList;
  FrameGovernor governor;
  FrameClock clock;
  std::chrono::steady_clock::time_point lastFrame, passStart;
  bool haveLastFrame = false;
  long long frame = 0;
  std::string framebufferProblem;
  // The sun stands in the north-east, high enough for short shadows, low enough to be seen.
  Vec3 sun = Vec3{-0.5f, -0.62f, -0.6f}.Normalized();
  // The street plan the map surfaces show, and which city it was drawn from.
  GLuint planTexture = 0;
  const CityGenerator* planCity = nullptr;
  CityRect planRect;
  std::vector<uint8_t> planPixels;
  ModelPass models;

  void BindInstances(const GpuShape& shape, size_t first) {
    glBindVertexArray(shape.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(InstanceData));
    const size_t base = first * sizeof(InstanceData);
    for (int i = 0; i < 4; ++i) {
      glEnableVertexAttribArray(static_cast<GLuint>(2 + i));
      glVertexAttribPointer(static_cast<GLuint>(2 + i), 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + sizeof(float) * 4 * static_cast<size_t>(i)));
      glVertexAttribDivisor(static_cast<GLuint>(2 + i), 1);
    }
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offsetof(InstanceData, color)));
    glVertexAttribDivisor(6, 1);
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offsetof(InstanceData, params)));
    glVertexAttribDivisor(7, 1);
  }

  /// Uploads the batches' instances into one stream buffer, in the order they are drawn; with
  /// an eye, each opaque batch's instances go near to far, so that the depth test spares the
  /// shading of what nearer ones hide.
  void Upload(const std::vector<DrawBatch*>& batches, const Vec3* eye) {
    staging.clear();
    for (const DrawBatch* b : batches) {
      if (eye == nullptr || b->transparent || b->instances.size() < 2) {
        staging.insert(staging.end(), b->instances.begin(), b->instances.end());
        continue;
      }
      nearFirst.clear();
      for (size_t i = 0; i < b->instances.size(); ++i) {
        const float* m = b->instances[i].model;
        const float dx = m[12] - eye->x, dy = m[13] - eye->y, dz = m[14] - eye->z;
        nearFirst.emplace_back(dx * dx + dy * dy + dz * dz, static_cast<uint32_t>(i));
      }
      std::sort(nearFirst.begin(), nearFirst.end());
      for (const auto& [d, i] : nearFirst) staging.push_back(b->instances[i]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size() * sizeof(InstanceData)), staging.data(), GL_STREAM_DRAW);
  }

  /// Draws the batches in order; `before` sees each batch first (to pick its program) and
  /// `afterOpaque` runs once between the opaque batches and the transparent ones.
  template <class Before, class AfterOpaque>
  void DrawBatches(const std::vector<DrawBatch*>& batches, bool blendTransparent, const Vec3* eye, Before&& before,
                   AfterOpaque&& afterOpaque) {
    Upload(batches, eye);
    size_t first = 0;
    bool blending = false, opaqueDone = false;
    for (const DrawBatch* b : batches) {
      if (b->transparent && !opaqueDone) {
        afterOpaque();
        opaqueDone = true;
      }
      if (blendTransparent && b->transparent && !blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        blending = true;
      }
      before(*b);
      const GpuShape& shape = shapes[static_cast<int>(b->shape)];
      BindInstances(shape, first);
      glDrawElementsInstanced(GL_TRIANGLES, shape.indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(b->instances.size()));
      ++stats.drawCalls;
      first += b->instances.size();
    }
    if (!opaqueDone) afterOpaque();
    if (blending) {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
  }

  void SetFog(const GlProgram& p, const CameraView& v, bool fog) {
    glUniform3f(p.Uniform("uEye"), v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(p.Uniform("uFogColor"), kSkyColor[0], kSkyColor[1], kSkyColor[2]);
    // The fog thickens to the sky's colour at the far clip, so the clip reads as haze.
    glUniform1f(p.Uniform("uFogStart"), fog ? v.farClip * 0.35f : 1e9f);
    glUniform1f(p.Uniform("uFogEnd"), fog ? v.farClip * 0.98f : 2e9f);
  }

  void DrawBillboards(const CameraView& v, bool fog) {
    const auto& verts = gather.Billboards();
    if (verts.empty()) return;
    glUseProgram(billboard.Id());
    glUniformMatrix4fv(billboard.Uniform("uViewProjection"), 1, GL_FALSE, v.viewProjection.m);
    SetFog(billboard, v, fog);
    glBindVertexArray(billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, billboardBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(BillboardVertex)), verts.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  /// The sky behind a perspective view (an orthographic one keeps its clear colour).
  void DrawSky(const Camera& camera, float aspect) {
    if (camera.orthographic) return;
    const float h = std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
    const Quat q = camera.transform().GetRotation();
    const Vec3 right = q * Vec3::Right() * (h * aspect), up = q * Vec3::Up() * h, forward = q * Vec3::Forward();
    glUseProgram(sky.Id());
    glUniform3f(sky.Uniform("uRight"), right.x, right.y, right.z);
    glUniform3f(sky.Uniform("uUp"), up.x, up.y, up.z);
    glUniform3f(sky.Uniform("uForward"), forward.x, forward.y, forward.z);
    glUniform3f(sky.Uniform("uSunDirection"), sun.x, sun.y, sun.z);
    glUniform3f(sky.Uniform("uFogColor"), kSkyColor[0], kSkyColor[1], kSkyColor[2]);
    // At the far plane, after the opaque shapes: shaded only where none of them is.
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
  }

  /// With `timePasses`, waits for the driver and charges the time since the last mark to `pass`.
  void EndPass(RenderPass pass) {
    if (!settings.timePasses) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    stats.passMs[static_cast<int>(pass)] += std::chrono::duration<double, std::milli>(now - passStart).count();
    passStart = now;
  }

  /// Once the governor has halved the scene's pixels, the shadow map halves too: as many of
  /// its texels fall on each pixel as before.
  int ShadowMapSize() const {
    return (settings.shadowDistance > 60 ? 2048 : 1024) / (governor.ScaleFactor() <= 0.6f ? 2 : 1);
  }

  /// The sun's view over a square of the shadow distance around the eye.
  Mat4 LightViewProjection(Vec3 centre, float extent) const {
    const Quat look = Quat::LookRotation(sun, std::abs(sun.y) > 0.99f ? Vec3::Forward() : Vec3::Up());
    const Mat4 view = Mat4::View(centre - sun * 400.0f, look);
    return Mat4::Orthographic(extent, 1, 1, 800) * view;
  }

  void ShadowPass(const Mat4& lightVp) {
    const int size = ShadowMapSize();
    if (shadowSize != size) {
      if (shadowMap) glDeleteTextures(1, &shadowMap);
      if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
      glGenTextures(1, &shadowMap);
      glBindTexture(GL_TEXTURE_2D, shadowMap);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
      shadowSize = size;
      const std::string why = FramebufferProblem(fmt::format("'shadow map' ({0}x{0})", size));
      if (!why.empty()) {
        framebufferProblem = why;
        Log::Error("{}", why);
      }
    }
    if (!framebufferProblem.empty() && framebufferProblem.find("'shadow map'") != std::string::npos) return;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, size, size);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.Id());
    glUniformMatrix4fv(depth.Uniform("uViewProjection"), 1, GL_FALSE, lightVp.m);
    // The ground's slabs only receive: they cover the whole map and shade nothing but a kerb's edge.
    ordered.clear();
    for (DrawBatch* b : gather.ShadowBatches()) {
      const MaterialSurface surface = b->material ? b->material->surface : MaterialSurface::Plain;
      if (surface != MaterialSurface::Road && surface != MaterialSurface::Crossing &&
          surface != MaterialSurface::Paving && surface != MaterialSurface::Grass)
        ordered.push_back(b);
    }
    DrawBatches(ordered, false, nullptr, [](const DrawBatch&) {}, [] {});
    glDisable(GL_POLYGON_OFFSET_FILL);
    stats.shadowPass = true;
  }

  /// Draws the street plan of the first built city into the plan texture (once per city).
  void EnsurePlan(World& world) {
    const CityGenerator* city = nullptr;
    world.ForEach<CityGenerator>([&](CityGenerator& c) {
      if (city == nullptr && c.Generated() && c.IsActiveAndEnabled()) city = &c;
    });
    if (city == nullptr || city == planCity) return;
    constexpr int kPlanSize = 1024;
    city->PlanPicture(kPlanSize, planPixels);
    UploadMipmappedRgba(planTexture, kPlanSize, kPlanSize, planPixels.data());
    planCity = city;
    planRect = city->Bounds();
  }

  /// The gathered batches as a camera sees them; with `sky`, its sky fills what the opaque
  /// batches left uncovered (drawn after them, only where the depth test finds nothing nearer).
  void LitPass(const CameraView& v, bool shadows, const Mat4& lightVp, bool fog, double time, const Camera* sky) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, planTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap : 0);
    // The facades first: they hide the most of whatever else stands behind them.
    // Two passes into kept storage (a stable partition would allocate its buffer every frame).
    auto facade = [](const DrawBatch* b) {
      return !b->transparent && b->material != nullptr && b->material->surface == MaterialSurface::Facade;
    };
    ordered.clear();
    for (DrawBatch* b : gather.Batches())
      if (facade(b)) ordered.push_back(b);
    for (DrawBatch* b : gather.Batches())
      if (!facade(b)) ordered.push_back(b);
    int current = -1;
    const auto drawSky = [&] {
      if (sky == nullptr) return;
      DrawSky(*sky, sky->aspect);
      current = -1;
    };
    DrawBatches(ordered, true, &v.eye, [&](const DrawBatch& b) {
      const int surface = b.material ? std::clamp(static_cast<int>(b.material->surface), 0, kSurfaces - 1) : 0;
      if (surface == current) return;
      current = surface;
      const GlProgram& p = lit[shadows ? 1 : 0][surface];
      glUseProgram(p.Id());
      glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE, v.viewProjection.m);
      glUniformMatrix4fv(p.Uniform("uLightViewProjection"), 1, GL_FALSE, lightVp.m);
      glUniform3f(p.Uniform("uSunDirection"), sun.x, sun.y, sun.z);
      glUniform1i(p.Uniform("uShadows"), shadows ? 1 : 0);
      glUniform1i(p.Uniform("uShadowMap"), 0);
      glUniform1i(p.Uniform("uPlan"), 1);
      glUniform4f(p.Uniform("uPlanRect"), planRect.minX, planRect.minZ, std::max(planRect.Width(), 1.0f),
                  std::max(planRect.Depth(), 1.0f));
      glUniform1f(p.Uniform("uTime"), static_cast<float>(std::fmod(time, 3600.0)));
      SetFog(p, v, fog);
    }, drawSky);
  }

  void DrawCameraTextures(World& world) {
    for (CameraTarget& t : cameraTargets) t.drawn = false;
    bool iconsListed = false;
    world.ForEach<Camera>([&](Camera& c) {
      if (c.targetTexture.empty() || !c.IsActiveAndEnabled()) return;
      CameraTarget* target = nullptr;
      for (CameraTarget& t : cameraTargets)
        if (t.name == c.targetTexture) target = &t;
      if (target == nullptr) {
        cameraTargets.push_back({c.targetTexture, {}, false, -1, -1});
        target = &cameraTargets.back();
      }
      if (target->drawn) return;  // the first enabled camera of a texture draws it
      target->drawn = true;
      // Once pictures ask for camera textures, one that none showed of late keeps its last
      // drawing (the big map while it is closed); one shown again after a while is drawn at once.
      const bool shown = !picturesAsk || target->askedFrame >= frame - 2;
      if (target->drawnFrame >= 0 && !shown) return;
      // Maps change slowly: they are redrawn together every few frames, not with every view.
      // The governor's lower half of steps redraws them half as often.
      const int every = kMapTextureEveryFrames * (governor.ScaleFactor() <= 0.6f ? 2 : 1);
      const bool stale = picturesAsk && target->drawnFrame < target->askedFrame - every;
      if (target->drawnFrame >= 0 && !stale && frame % every != 0) return;
      target->target.Ensure(c.targetTexture.c_str(), kCameraTextureSize, kCameraTextureSize, 0, true, framebufferProblem);
      if (!target->target.complete) return;
      const CameraView v = CameraView::Of(c, 1.0f);
      GatherSettings gs;
      gs.smallPropDistance = 1e6f;
      gs.billboards = false;
      // Icons keep about a twentieth of the map's width however far it is zoomed out.
      if (c.orthographic) gs.mapIconScale = std::abs(c.orthographicSize) * 0.1f / kMapIconSize;
      gs.mapArrowScale = std::max(gs.mapIconScale, kMapArrowLeast / kMapIconSize);
      if (!iconsListed) {
        mapIconList.clear();
        if (mapIcons != nullptr) mapIcons->Icons(world, mapIconList);
        iconsListed = true;
      }
      gs.mapIcons = &mapIconList;
      const auto g0 = std::chrono::steady_clock::now();
      gather.Gather(world, v, gs);
      stats.gatherMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - g0).count();
      glBindFramebuffer(GL_FRAMEBUFFER, target->target.fbo);
      glViewport(0, 0, kCameraTextureSize, kCameraTextureSize);
      glClearColor(0.15f, 0.16f, 0.18f, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      LitPass(v, false, Mat4{}, false, world.GameTime(), nullptr);
      target->drawnFrame = frame;
      ++stats.cameraTextures;
    });
  }

  /// Smooths the scene texture's edges into `resolve` at the scene's own size (where its
  /// stair-steps are; a pass at the window's size would cost its pixels again); false when that
  /// target cannot be made (the smoothed scene then went straight to the window).
  bool Smooth(int w, int h, int width, int height) {
    resolve.Ensure("smoothed", w, h, 0, true, framebufferProblem);
    const bool toWindow = !resolve.complete;
    glBindFramebuffer(GL_FRAMEBUFFER, toWindow ? 0 : resolve.fbo);
    glViewport(0, 0, toWindow ? width : w, toWindow ? height : h);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(smooth.Id());
    glUniform1i(smooth.Uniform("uScene"), 0);
    glUniform2f(smooth.Uniform("uTexel"), 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.color);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glEnable(GL_DEPTH_TEST);
    return !toWindow;
  }

  /// Puts the last Render's scene in the window, with the layer (0: none) over it.
  void PresentScene(unsigned layer) {
    if (!presentDue) return;
    presentDue = false;
    const int w = sceneW, h = sceneH, width = windowW, height = windowH;
    // The finished scene at its own size: a texture (for the one pass with the layer) or a
    // framebuffer to scale from.
    GLuint sourceFbo = 0, sourceTexture = 0;
    if (presentOffscreen && presentSmoothing) {
      if (Smooth(w, h, width, height)) sourceFbo = resolve.fbo, sourceTexture = resolve.color;
    } else if (presentOffscreen && presentSamples > 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve.fbo);
      glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      sourceFbo = resolve.fbo, sourceTexture = resolve.color;
    } else if (presentOffscreen) {
      sourceFbo = scene.fbo, sourceTexture = scene.texture ? scene.color : 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, layer);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao);
    if (layer != 0 && sourceTexture != 0) {
      glUseProgram(composite.Id());
      glUniform1i(composite.Uniform("uScene"), 0);
      glUniform1i(composite.Uniform("uLayer"), 1);
      glBindTexture(GL_TEXTURE_2D, sourceTexture);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
    } else {
      if (sourceFbo != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sourceFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, w == width && h == height ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
      }
      if (layer != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(layerOnly.Id());
        glUniform1i(layerOnly.Uniform("uLayer"), 1);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        glDisable(GL_BLEND);
      }
    }
    glEnable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
  }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}

SceneRenderer::~SceneRenderer() {
  Impl& r = *impl_;
  for (GpuShape& s : r.shapes) {
    glDeleteVertexArrays(1, &s.vao);
    glDeleteBuffers(1, &s.vbo);
    glDeleteBuffers(1, &s.ibo);
  }
  glDeleteBuffers(1, &r.instanceBuffer);
  glDeleteVertexArrays(1, &r.billboardVao);
  glDeleteVertexArrays(1, &r.emptyVao);
  glDeleteBuffers(1, &r.billboardBuffer);
  if (r.shadowMap) glDeleteTextures(1, &r.shadowMap);
  if (r.shadowFbo) glDeleteFramebuffers(1, &r.shadowFbo);
  if (r.planTexture) glDeleteTextures(1, &r.planTexture);
  r.scene.Release();
  r.resolve.Release();
  for (CameraTarget& t : r.cameraTargets) t.target.Release();
}

bool SceneRenderer::Init(std::string& error) {
  Impl& r = *impl_;
  for (int shadows = 0; shadows < 2; ++shadows)
    for (int i = 0; i < kSurfaces; ++i) {
      const std::string source =
          LitFragmentSource(fmt::format("#define SURFACE {}\n#define SUN_SHADOWS {}\n", i, shadows), kLitFragment);
      const std::string name = fmt::format("lit ({}{})", EnumNames(MaterialSurface{})[static_cast<size_t>(i)],
                                           shadows ? ", shadowed" : "");
      if (!r.lit[shadows][i].Build(name, kLitVertex, source.c_str(), error)) return false;
    }
  if (!r.depth.Build("shadow depth", kDepthVertex, kDepthFragment, error)) return false;
  if (!r.billboard.Build("billboard", kBillboardVertex, kBillboardFragment, error)) return false;
  if (!r.sky.Build("sky", kSkyVertex, kSkyFragment, error)) return false;
  if (!r.smooth.Build("edge smoothing", kSmoothVertex, kSmoothFragment, error)) return false;
  if (!r.composite.Build("scene and layer", kSmoothVertex, kCompositeFragment, error)) return false;
  if (!r.layerOnly.Build("layer", kSmoothVertex, kLayerFragment, error)) return false;
  if (!r.models.Init(error)) return false;
  glGenBuffers(1, &r.instanceBuffer);
  for (int i = 0; i < kShapes; ++i) {
    const ShapeMesh mesh = BuildShapeMesh(static_cast<MeshShape>(i));
    GpuShape& s = r.shapes[i];
    glGenVertexArrays(1, &s.vao);
    glBindVertexArray(s.vao);
    glGenBuffers(1, &s.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(ShapeVertex)), mesh.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), reinterpret_cast<const void*>(offsetof(ShapeVertex, normal)));
    glGenBuffers(1, &s.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint16_t)), mesh.indices.data(), GL_STATIC_DRAW);
    s.indexCount = static_cast<GLsizei>(mesh.indices.size());
  }
  glGenVertexArrays(1, &r.billboardVao);
  glBindVertexArray(r.billboardVao);
  glGenBuffers(1, &r.billboardBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, r.billboardBuffer);
  const auto stride = static_cast<GLsizei>(sizeof(BillboardVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(BillboardVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(BillboardVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(BillboardVertex, params)));
  glGenVertexArrays(1, &r.emptyVao);
  glBindVertexArray(0);
  r.staging.reserve(8192);
  r.mapIconList.reserve(256);
  r.ordered.reserve(256);
  return true;
}

void SceneRenderer::SetSettings(const RenderSettings& s) { impl_->settings = s; }
const RenderSettings& SceneRenderer::Settings() const { return impl_->settings; }
const RenderStats& SceneRenderer::Stats() const { return impl_->stats; }
void SceneRenderer::ResetGovernor() { impl_->governor.Reset(); }
void SceneRenderer::SetDeferredPresent(bool deferred) { impl_->deferred = deferred; }
void SceneRenderer::Present(unsigned layer) {
  impl_->PresentScene(layer);
  glFlush();
}
long long SceneRenderer::CameraTextureFrame(unsigned texture) const {
  for (const CameraTarget& t : impl_->cameraTargets)
    if (t.target.color == texture && texture != 0) return t.drawnFrame;
  return -1;
}
void SceneRenderer::FeedGovernor(double seconds) { impl_->governor.Frame(seconds); }
void SceneRenderer::SetModelPoses(const ModelPoseSource* source) { impl_->models.SetPoseSource(source); }
void SceneRenderer::SetMapIcons(const MapIconSource* source) { impl_->mapIcons = source; }
ModelPass& SceneRenderer::Models() { return impl_->models; }

void SceneRenderer::Render(World& world, int width, int height) {
  Impl& r = *impl_;
  const auto t0 = std::chrono::steady_clock::now();
  // The governor hears the whole frame: from the start of one Render to the start of the next.
  r.governor.SetTargetRate(r.settings.targetFps);
  r.governor.SetMultisampled(r.settings.samples > 0);
  if (r.settings.governor && r.haveLastFrame) r.governor.Frame(std::chrono::duration<double>(t0 - r.lastFrame).count());
  if (!r.settings.governor) r.governor.Reset();
  r.lastFrame = t0;
  r.haveLastFrame = true;
  ++r.frame;
  r.stats = {};
  r.clock.Frame(std::chrono::duration<double>(t0.time_since_epoch()).count());
  r.stats.mainCpuMs = r.clock.mainMs;
  r.stats.otherThreadsCpuMs = r.clock.otherMs;
  r.passStart = t0;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  r.EnsurePlan(world);
  r.DrawCameraTextures(world);
  r.EndPass(RenderPass::Maps);

  // The scene is drawn off-screen at the level's scale (times the governor's) and sample count
  // (none once the governor smooths edges instead), then scaled to the window.
  const float scale = std::clamp(r.settings.resolutionScale * r.governor.ScaleFactor(), 0.1f, 1.0f);
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const bool smoothing = r.governor.SmoothsEdges();
  const int samples = smoothing ? 0 : std::min(std::max(r.settings.samples, 0), static_cast<int>(maxSamples));
  // A texture when not multisampled: the edge smoothing and the layer's pass sample it.
  r.scene.Ensure("scene", w, h, samples, samples == 0, r.framebufferProblem);
  if (samples > 0) r.resolve.Ensure("resolve", w, h, 0, true, r.framebufferProblem);
  const bool offscreen = r.scene.complete && (samples == 0 || r.resolve.complete);
  const GLuint sceneFbo = offscreen ? r.scene.fbo : 0;
  const int vw = offscreen ? w : width, vh = offscreen ? h : height;
  r.stats.targetWidth = vw;
  r.stats.targetHeight = vh;
  r.stats.samples = offscreen ? samples : 0;
  r.stats.scale = scale;
  r.stats.governorStep = r.governor.Step();
  r.stats.edgeSmoothing = offscreen && smoothing;
  r.stats.averageFps = r.clock.fps;

  Camera* camera = Camera::Main();
  if (camera == nullptr) {
    // No camera tagged as the main one: the first enabled camera that draws to the screen.
    world.ForEach<Camera>([&](Camera& c) {
        if (camera == nullptr && c.targetTexture.empty() && c.IsActiveAndEnabled()) camera = &c;
      });
  }
  if (camera != nullptr) {
    // The camera's rays follow the window's shape, so a ray through a pixel meets what it shows.
    camera->aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const CameraView v = CameraView::Of(*camera, camera->aspect);
    GatherSettings gs;
    // A prop or a model's detail covers fewer pixels at a lower scale: the governor's factor
    // brings their distances nearer (to half at most).
    const float factor = r.governor.ScaleFactor(), nearer = std::max(0.5f, factor);
    gs.smallPropDistance = r.settings.smallPropDistance * nearer;
    // At the governor's last steps shadows reach half as far (the nearest ones show the most).
    const float shadowDistance = r.settings.shadowDistance * (factor <= 0.5f ? 0.5f : 1.0f);
    gs.shadowDistance = r.settings.shadows ? shadowDistance : 0;
    const auto g0 = std::chrono::steady_clock::now();
    r.gather.Gather(world, v, gs);
    r.models.Cache().SetAssetsFolder(world.AssetsFolder());
    r.models.SetTextureQuality(r.settings.textureQuality);
    r.models.Gather(world, v, ModelGatherSettings{r.settings.lodBias * nearer, gs.shadowDistance}, &r.gather);
    r.gather.AddWreckSmokes(r.models.Smokes(), world.GameTime());
    r.stats.gatherMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - g0).count();
    r.stats.instances = r.gather.Instances() + r.models.Stats().drawn;
    r.stats.culled = r.gather.Culled() + r.models.Stats().culled;
    Mat4 lightVp;
    // At the governor's last steps the shadow map is drawn every other frame (a moving caster's
    // shadow trails it by a frame), with the light's view it was drawn with, unless the eye jumped.
    const bool reuseShadows = factor <= 0.5f && r.frame - r.shadowFrame == 1 && r.shadowSize == r.ShadowMapSize() &&
                              Vec3::Distance(v.eye, r.shadowEye) < shadowDistance * 0.1f;
    if (r.settings.shadows && reuseShadows) {
      lightVp = r.shadowVp;
      r.stats.shadowPass = true;
    } else if (r.settings.shadows) {
      lightVp = r.LightViewProjection(v.eye, shadowDistance);
      r.ShadowPass(lightVp);
      r.models.DrawShadow(lightVp);
      r.EndPass(RenderPass::Shadow);
      if (r.stats.shadowPass) {
        r.shadowVp = lightVp;
        r.shadowEye = v.eye;
        r.shadowFrame = r.frame;
      }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glViewport(0, 0, vw, vh);
    glClearColor(kSkyColor[0], kSkyColor[1], kSkyColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r.LitPass(v, r.stats.shadowPass, lightVp, true, world.GameTime(), camera);
    r.EndPass(RenderPass::Scene);
    r.models.DrawLit(v, ModelLighting{r.sun, lightVp, r.stats.shadowPass ? r.shadowMap : 0, v.farClip * 0.35f, v.farClip * 0.98f, kSkyColor});
    r.stats.drawCalls += r.models.Stats().drawCalls;
    r.EndPass(RenderPass::Models);
    r.DrawBillboards(v, true);
    r.EndPass(RenderPass::Effects);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glViewport(0, 0, vw, vh);
    glClearColor(kSkyColor[0], kSkyColor[1], kSkyColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  r.presentDue = true;
  r.presentOffscreen = offscreen;
  r.presentSmoothing = smoothing;
  r.presentSamples = samples;
  r.sceneW = w, r.sceneH = h, r.windowW = width, r.windowH = height;
  if (!r.deferred) r.PresentScene(0);
  r.EndPass(RenderPass::Resolve);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glBindVertexArray(0);
  glUseProgram(0);
  // Hands the frame to the driver now: a software one rasterises it while this thread goes on
  // to the overlay (instead of starting only at the swap).
  glFlush();
  r.stats.framebufferProblem = r.framebufferProblem;
  r.stats.cpuMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

unsigned SceneRenderer::CameraTexture(std::string_view name) const {
  for (const CameraTarget& t : impl_->cameraTargets) {
    if (t.name != name) continue;
    t.askedFrame = impl_->frame;
    impl_->picturesAsk = true;
    return t.target.color;
  }
  return 0;
}

bool SceneRenderer::ReadCameraTexture(std::string_view name, int& width, int& height, std::vector<uint8_t>& rgba) const {
  for (const CameraTarget& t : impl_->cameraTargets) {
    if (t.name != name || t.target.fbo == 0) continue;
    width = t.target.width;
    height = t.target.height;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.target.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
  }
  return false;
}

void SceneRenderer::ReadScreen(int width, int height, std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

bool SceneRenderer::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // GL rows run bottom to top; PNG rows top to bottom.
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}
