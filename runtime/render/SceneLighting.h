#pragma once
// The sun, sky and haze every lit surface of the city shares (the instanced shapes and the
// skinned models), as GLSL placed after a fragment shader's version line, so the two passes
// light and fog alike.

#include <string>

inline constexpr const char* kSceneLightingGlsl = R"(
uniform vec3 uEye;
uniform vec3 uSunDirection;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
// 1 in the sun, 0 in the shadow map's shade; `lightSpace` is the point in the light's clip space.
// Built with SUN_SHADOWS 0 it is always 1: a software driver runs both sides of a branch, so a
// pass without shadows uses a program without the lookup.
#ifndef SUN_SHADOWS
#define SUN_SHADOWS 1
#endif
float SunShadow(vec4 lightSpace) {
#if SUN_SHADOWS == 0
  return 1.0;
#else
  if (uShadows == 0) return 1.0;
  vec3 p = lightSpace.xyz / lightSpace.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // One lookup: the linear compare filter already blends four texels at the shadow's edge.
  return texture(uShadowMap, vec3(p.xy, p.z - 0.0015));
#endif
}
// The sky's light from above and the sun's (`sun`: its lit share) on a colour; emission keeps the flat colour.
vec3 SkyAndSun(vec3 albedo, vec3 n, float sun, float emission) {
  float sky = 0.5 + 0.5 * n.y;
  return mix(albedo * (0.32 + 0.18 * sky + 0.62 * sun), albedo, emission);
}
// The haze thickening to the sky's colour with distance; emissive surfaces show through more of it.
vec3 Haze(vec3 colour, vec3 toEye, float emission) {
  float fog = smoothstep(uFogStart, uFogEnd, length(toEye)) * (1.0 - 0.6 * emission);
  return mix(colour, uFogColor, fog);
}
)";

/// A fragment shader's whole source: the version line, `defines`, the shared lighting, `body`.
inline std::string LitFragmentSource(const std::string& defines, const char* body) {
  return std::string("#version 330 core\n") + defines + kSceneLightingGlsl + body;
}
