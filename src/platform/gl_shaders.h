// The pair of shaders that stands in for the fixed pipeline: transforms (row
// vectors, row-major matrices), pre-transformed vertices, eight lights,
// texture stage 0, alpha test and fog. Each set of fixed states a draw uses is
// compiled as a variant of its own, the states given as constants ahead of
// the source: a software rasteriser then runs only the code a pixel needs
// (a 2D sprite's is one texture read and one multiply).
//   SHADE           "flat" in the flat-shading variants, empty otherwise
//   PRETRANSFORMED  vertices come in screen coordinates
//   LIT             lighting on, with normals (never with PRETRANSFORMED)
//   TEXTURED        stage 0 has a texture and the vertices coordinates for it
//   MODULATE        the texture is multiplied by the vertex colour
//   ALPHA_TEST      the alpha test is on (its function stays a uniform)
//   FOG_MODE        0 none, 1 exponential, 2 squared exponential, 3 linear
//   FOG_SOURCE      0 depth, 1 eye z, 2 eye distance
//   WORLD_IDENTITY  the world transform is the identity (not multiplied)
//   VIEW_TRANSLATION with WORLD_IDENTITY: the view only moves (added)
#pragma once

inline constexpr const char* kDeviceVertexShader = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_uv;

uniform mat4 u_world;
uniform mat4 u_view;
uniform mat4 u_projection;
uniform vec4 u_viewport;
uniform vec2 u_pixelBias;
uniform float u_clipScale;
#if LIT
uniform vec4 u_ambient;
uniform int u_lightOn[8];
uniform int u_lightType[8];
uniform vec4 u_lightColour[8];
uniform vec3 u_lightPosition[8];
uniform vec3 u_lightDirection[8];
uniform float u_lightRange[8];
uniform vec3 u_lightAttenuation[8];
#endif

SHADE out vec4 v_colour;
#if TEXTURED
out vec2 v_uv;
#endif
#if FOG_MODE
out float v_fogDistance;
#endif

void main() {
  vec4 colour = a_colour;
  vec4 position;
#if PRETRANSFORMED
  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;
  vec2 ndc = vec2((a_position.x - u_viewport.x) / u_viewport.z * 2.0 - 1.0,
                  1.0 - (a_position.y - u_viewport.y) / u_viewport.w * 2.0);
  position = vec4(ndc * w, a_position.z * w, w);
#if FOG_MODE
  v_fogDistance = a_position.z;
#endif
#else
  // Row vectors times row-major matrices: the matrices arrive transposed.
#if WORLD_IDENTITY
  vec4 world = vec4(a_position.xyz, 1.0);
#else
  vec4 world = u_world * vec4(a_position.xyz, 1.0);
#endif
#if VIEW_TRANSLATION
  vec4 eye = vec4(a_position.xyz + u_view[3].xyz, 1.0);
#else
  vec4 eye = u_view * world;
#endif
  position = u_projection * eye;
#if FOG_MODE && FOG_SOURCE == 0
  v_fogDistance = position.w != 0.0 ? position.z / position.w : position.z;
#elif FOG_MODE && FOG_SOURCE == 1
  v_fogDistance = eye.z;
#elif FOG_MODE
  v_fogDistance = length(eye.xyz);
#endif
#if LIT
  vec3 n = normalize((u_world * vec4(a_normal, 0.0)).xyz);
  vec3 light = u_ambient.rgb;
  for (int i = 0; i < 8; ++i) {
    if (u_lightOn[i] == 0) continue;
    vec3 l;
    float attenuation = 1.0;
    if (u_lightType[i] == 1) {
      vec3 d = u_lightPosition[i] - world.xyz;
      float distance = length(d);
      if (u_lightRange[i] > 0.0 && distance > u_lightRange[i]) continue;
      l = distance > 0.0 ? d / distance : vec3(0.0);
      vec3 a = u_lightAttenuation[i];
      float falloff = a.x + a.y * distance + a.z * distance * distance;
      attenuation = falloff > 0.0 ? 1.0 / falloff : 1.0;
    } else {
      if (dot(u_lightDirection[i], u_lightDirection[i]) == 0.0) continue;
      l = -normalize(u_lightDirection[i]);
    }
    light += u_lightColour[i].rgb * max(dot(n, l), 0.0) * attenuation;
  }
  colour.rgb *= clamp(light, 0.0, 1.0);
#endif
#endif
  position.xy += u_pixelBias * position.w;
  position.xy *= u_clipScale;
  gl_Position = position;
  v_colour = colour;
#if TEXTURED
  v_uv = a_uv;
#endif
}
)";

inline constexpr const char* kDeviceFragmentShader = R"(
SHADE in vec4 v_colour;
#if TEXTURED
in vec2 v_uv;
uniform sampler2D u_texture;
#endif
#if ALPHA_TEST
uniform int u_alphaFunc;
uniform float u_alphaRef;
#endif
#if FOG_MODE
in float v_fogDistance;
uniform vec4 u_fogColour;
uniform float u_fogStart;
uniform float u_fogEnd;
uniform float u_fogDensity;
#endif

out vec4 o_colour;

#if ALPHA_TEST
bool Compare(int func, float a, float b) {
  if (func == 1) return false;
  if (func == 2) return a < b;
  if (func == 3) return a == b;
  if (func == 4) return a <= b;
  if (func == 5) return a > b;
  if (func == 6) return a != b;
  if (func == 7) return a >= b;
  return true;
}
#endif

void main() {
#if TEXTURED && MODULATE
  vec4 colour = texture(u_texture, v_uv) * v_colour;
#elif TEXTURED
  vec4 colour = texture(u_texture, v_uv);
#else
  vec4 colour = v_colour;
#endif
#if ALPHA_TEST
  if (!Compare(u_alphaFunc, floor(colour.a * 255.0 + 0.5), u_alphaRef)) discard;
#endif
#if FOG_MODE
  float d = v_fogDistance;
  float f;
#if FOG_MODE == 3
  f = u_fogEnd != u_fogStart ? (u_fogEnd - d) / (u_fogEnd - u_fogStart) : 1.0;
#elif FOG_MODE == 1
  f = exp(-d * u_fogDensity);
#else
  f = exp(-(d * u_fogDensity) * (d * u_fogDensity));
#endif
  colour.rgb = mix(u_fogColour.rgb, colour.rgb, clamp(f, 0.0, 1.0));
#endif
  o_colour = colour;
}
)";
