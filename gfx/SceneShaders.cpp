// The 3D layer's GLSL. Two fragment programs share the vertex stage: the
// material (models and pictures, lit or unlit) and the procedural effects
// (smoke, rain, splash, bolt, aura, fire, blob shadow). Apart, the material
// stays small: a driver that builds a program again for each new texture or
// blend state (Mesa's llvmpipe does) then rebuilds only the material, in a
// tenth of the time the two together took.
// Every output is sRGB-encoded here: the default framebuffer does no encoding.
#include "gfx/SceneShaders.h"

namespace gfx {

// Blends up to four joint matrices by weight, applies the result to the vertex first and uModel
// second. A weight sum of 0.0001 or less keeps the identity, so an unweighted vertex follows
// uModel instead of collapsing under a zero matrix. The weights are not normalised and vW takes
// wp.xyz without dividing by w, so they must sum to 1. Indices clamp to 0..99: index 120 reads
// slot 99. mat3(m) keeps normals true under rotation and uniform scale; their length is left to
// the fragment stage. uUvScale must be set, since at its default of zero each vertex gets texture
// coordinate (0, 0).
const char* const kSceneVertexShader = R"glsl(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aJoints;
layout(location = 4) in vec4 aWeights;

uniform mat4 uVP;
uniform mat4 uModel;
uniform mat4 uJoints[100];
uniform int uSkinned;
uniform vec2 uUvScale;

out vec3 vN;
out vec2 vUv;
out vec3 vW;

mat4 joint(float index) { return uJoints[clamp(int(index), 0, 99)]; }

void main() {
    mat4 skin = mat4(1.0);
    if (uSkinned == 1 && dot(aWeights, vec4(1.0)) > 0.0001)
        skin = aWeights.x * joint(aJoints.x) + aWeights.y * joint(aJoints.y) +
               aWeights.z * joint(aJoints.z) + aWeights.w * joint(aJoints.w);
    mat4 m = uModel * skin;
    vec4 wp = m * vec4(aPos, 1.0);
    vW = wp.xyz;
    vN = mat3(m) * aNrm;
    vUv = aUv * uUvScale;
    gl_Position = uVP * wp;
}
)glsl";

// The body is empty because the shadow pass needs depth alone, and the rasteriser writes that from
// gl_Position without any shader output. No texture is sampled and nothing is discarded, so a
// primitive with an alpha mask casts the shadow of its whole geometry, not of its cut-out shape.
const char* const kShadowFragmentShader = R"glsl(#version 330 core
void main() {}
)glsl";

// Both fragment programs write sRGB.
#define VLM_GLSL_ENCODE_SRGB                                                       \
    "vec3 encodeSrgb(vec3 c) {\n"                                                 \
    "    vec3 lo = 12.92 * c;\n"                                                  \
    "    vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;\n"    \
    "    return mix(hi, lo, vec3(lessThan(c, vec3(0.0031308))));\n"               \
    "}\n"

// Works in linear colour and encodes last. The mask test uses alpha after the tint: a tint alpha
// of 0.4 against a cutoff of 0.5 drops even opaque texels. uLightDir must hold unit vectors
// towards the light, as they are not normalised here. Only light 0 is shadowed, and it keeps a
// fifth of its strength: when shadowFactor returns 0.4, sun is 0.2 + 0.8 * 0.4 = 0.52. Points
// outside the map count as lit, and the 0.035 push along the normal keeps surfaces from shadowing
// themselves. A point light's w is its range: at half range att is 0.5 squared, 0.25. Emission
// also reaches unlit draws.
const char* const kSceneFragmentShader = R"glsl(#version 330 core
in vec3 vN;
in vec2 vUv;
in vec3 vW;
out vec4 fragColor;

uniform vec4 uColor;
uniform int uHasTex;
uniform sampler2D uTex;
uniform int uMask;
uniform float uCutoff;
uniform vec3 uAmbient;
uniform vec3 uHemiSky;
uniform vec3 uHemiGround;
uniform vec3 uLightDir[4];
uniform vec3 uLightCol[4];
uniform int uLightCount;
uniform vec4 uPointPos[8];
uniform vec4 uPointCol[8];
uniform int uPointCount;
uniform vec4 uTint;
uniform int uUnlit;
uniform int uAces;
uniform float uExposure;
uniform vec3 uEmissive;
uniform sampler2D uEmisTex;
uniform int uHasEmisTex;
uniform vec3 uEmisFactor;
uniform vec3 uCamPos;
uniform mat4 uLightVP;
uniform sampler2DShadow uShadow;
uniform int uHasShadow;
uniform int uReceiveShadow;

)glsl" VLM_GLSL_ENCODE_SRGB R"glsl(
vec3 aces(vec3 c) {
    c = c * uExposure / 0.6;
    const mat3 inMat = mat3(vec3(0.59719, 0.07600, 0.02840), vec3(0.35458, 0.90834, 0.13383),
                            vec3(0.04823, 0.01566, 0.83777));
    const mat3 outMat = mat3(vec3(1.60475, -0.10208, -0.00327), vec3(-0.53108, 1.10813, -0.07276),
                             vec3(-0.07367, -0.00605, 1.07602));
    c = inMat * c;
    c = (c * (c + 0.0245786) - 0.000090537) / (c * (0.983729 * c + 0.4329510) + 0.238081);
    return clamp(outMat * c, 0.0, 1.0);
}

// 1 fully lit; the mean of 25 depth comparisons around the point.
float shadowFactor(vec3 n) {
    if (uHasShadow == 0 || uReceiveShadow == 0 || uLightCount < 1) return 1.0;
    vec4 lp = uLightVP * vec4(vW + n * 0.035, 1.0);
    vec3 p = lp.xyz / max(lp.w, 0.00001) * 0.5 + 0.5;
    if (any(lessThanEqual(p, vec3(0.0))) || any(greaterThanEqual(p, vec3(1.0)))) return 1.0;
    float texel = 1.0 / float(textureSize(uShadow, 0).x);
    float sum = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) sum += texture(uShadow, vec3(p.xy + vec2(x, y) * texel, p.z));
    return sum / 25.0;
}

void main() {
    vec2 uv = vUv;
    vec4 base = uColor * uTint;
    if (uHasTex == 1) base *= texture(uTex, uv);
    if (uMask == 1 && base.a < uCutoff) discard;
    vec3 c;
    if (uUnlit == 1) {
        c = base.rgb;
    } else {
        vec3 n = normalize(vN);
        if (!gl_FrontFacing) n = -n;
        vec3 V = normalize(uCamPos - vW);
        vec3 irradiance = uAmbient + mix(uHemiGround, uHemiSky, 0.5 * n.y + 0.5);
        float s = shadowFactor(n);
        vec3 specular = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            if (i >= uLightCount) break;
            vec3 L = uLightDir[i];
            float ndl = max(dot(n, L), 0.0);
            float sun = i == 0 ? mix(0.20, 1.0, s) : 1.0;
            irradiance += uLightCol[i] * ndl * sun;
            specular += uLightCol[i] * pow(max(dot(n, normalize(L + V)), 0.0), 26.0) * 0.10 * sun * ndl;
        }
        for (int i = 0; i < 8; ++i) {
            if (i >= uPointCount) break;
            vec3 toL = uPointPos[i].xyz - vW;
            float dist = length(toL);
            float att = clamp(1.0 - dist / max(uPointPos[i].w, 0.001), 0.0, 1.0);
            att *= att;
            vec3 Lp = toL / max(dist, 0.001);
            irradiance += uPointCol[i].rgb * att * (0.72 * max(dot(n, Lp), 0.0) + 0.40 * max(n.y, 0.0));
        }
        float facing = clamp(1.0 - max(dot(n, V), 0.0), 0.0, 1.0);
        c = base.rgb * irradiance / 3.14159265 + specular + uHemiSky * pow(facing, 2.8) * 0.06;
    }
    c += uEmissive;
    vec3 em = uEmisFactor;
    if (uHasEmisTex == 1) em *= texture(uEmisTex, uv).rgb;
    c += em * uTint.rgb;
    c = uAces == 1 ? aces(c) : clamp(c * uExposure, 0.0, 1.0);
    fragColor = vec4(encodeSrgb(c), base.a);
}
)glsl";

// The first matching branch wins: uSmoke, then uFire 2, 3, 4, 5 and 1, then uBlob; with none set
// the fragment is discarded, so flags from an earlier draw must be cleared. Smoke and uFire 3 read
// uCutoff as their life from 0 to 1, not as an alpha cutoff. Smoke is invisible at both ends of
// it, and its rising threshold thr eats the puff away from 0.10 to 0.82. In uFire 4 neighbouring
// rows share a hash, so the line stays joined: at y = 0.5, row 7 starts at the offset where row 6
// ended. Uniform uFire 1 divides its blended colour by untinted alpha, giving straight alpha
// output.
const char* const kEffectFragmentShader = R"glsl(#version 330 core
in vec2 vUv;
in vec3 vW;
out vec4 fragColor;

uniform vec4 uTint;
uniform float uCutoff;
uniform int uBlob;
uniform int uFire;
uniform int uSmoke;
uniform float uTime;

// smoothstep written out: GLSL leaves edge0 >= edge1 undefined, and the
// effects fade out with reversed edges.
float ss(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

)glsl" VLM_GLSL_ENCODE_SRGB R"glsl(
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p) {
    float sum = 0.0;
    float a = 0.55;
    for (int i = 0; i < 5; ++i) {
        sum += a * noise(p);
        a *= 0.5;
        p = p * 2.03 + vec2(1.7, 9.2);
    }
    return sum;
}

// Positive inside a flame tongue.
float flameShape(vec2 uv, float t) {
    float yb = clamp(uv.y, 0.0, 1.0);
    float h = 1.0 - yb;
    float na = fbm(vec2(3.2 * uv.x, 1.8 * yb + 1.2 * t));
    float nb = fbm(vec2(6.8 * uv.x + 2.4, 3.6 * yb + 1.85 * t));
    float x = uv.x + (na - 0.5) * (0.04 + 0.22 * h);
    float profile = (0.04 + 0.24 * pow(yb, 0.8)) * (0.58 + 0.42 * nb);
    float d = profile - abs(x - 0.5) + (na - 0.5) * 0.055 * (0.3 + h);
    float carve = fbm(vec2(5.5 * x, 4.2 * yb + 1.7 * t));
    d -= ss(0.35, 0.7, 0.55 - carve) * 0.045 * (0.25 + h);
    return d * ss(0.0, 0.18, yb);
}

void main() {
    vec2 uv = vUv;
    if (uSmoke == 1) {
        float seed = 0.17 * vW.x;
        float t = uTime;
        float life = clamp(uCutoff, 0.0, 1.0);
        float peak = uTint.a;
        vec2 warpA = vec2(fbm(2.8 * uv + vec2(0.16 * t, 0.11 * t + seed)), fbm(2.8 * uv + vec2(5.4, 1.8) - 0.13 * t));
        vec2 warpB = vec2(fbm(7.2 * uv + vec2(0.29 * t, seed)), fbm(7.2 * uv - vec2(0.24 * t, 2.1)));
        vec2 d = uv + 0.24 * (warpA - 0.5) + 0.10 * (warpB - 0.5);
        float lo = fbm(2.35 * d + vec2(seed, 0.07 * t));
        float hi = fbm(6.6 * d - vec2(0.15 * t, 0.4 * seed));
        float dens = 0.58 * lo + 0.42 * hi;
        vec2 c = 2.0 * d - 1.0 + 0.62 * (vec2(lo, hi) - 0.5);
        float box = 1.0 - ss(0.22, 0.96, max(0.88 * abs(c.x), 1.08 * abs(c.y)));
        float frame = 1.0 - ss(0.40, 0.50, max(abs(uv.x - 0.5), abs(uv.y - 0.5)));
        float shape = box * frame * ss(0.26, 0.70, dens);
        float thr = mix(0.10, 0.82, life);
        shape *= ss(thr, thr + 0.24, dens);
        float alpha = clamp(shape * ss(0.015, 0.22, shape) * ss(0.0, 0.13, life) * (1.0 - ss(0.40, 1.0, life)) *
                            peak * ss(0.03, 0.42, vW.y), 0.0, 0.40);
        if (alpha < 0.014) discard;
        fragColor = vec4(encodeSrgb(uTint.rgb * (0.70 + 0.38 * hi)), alpha);
        return;
    }
    if (uFire == 2) {
        float x = 2.0 * (uv.x - 0.5);
        float y = uv.y;
        float taper = mix(0.42, 0.08, ss(0.02, 0.88, y));
        float core = exp(-2.6 * (x / taper) * (x / taper));
        float along = ss(0.0, 0.05, y) * (1.0 - ss(0.62, 1.0, y));
        float head = exp(-(2.4 * x) * (2.4 * x) - (11.0 * (y - 0.07)) * (11.0 * (y - 0.07)));
        float a = clamp((0.62 * core * along + 0.4 * head) * uTint.a, 0.0, 0.78);
        if (a < 0.02) discard;
        vec3 colour = mix(vec3(0.70, 0.80, 0.90), vec3(0.96, 0.98, 1.0), clamp(0.85 * head + 0.25 * core, 0.0, 1.0));
        fragColor = vec4(encodeSrgb(colour), a);
        return;
    }
    if (uFire == 3) {
        float life = clamp(uCutoff, 0.0, 1.0);
        float r = length(2.0 * (uv - 0.5));
        float wet = exp(-1.7 * r * r) * (1.0 - life);
        float ringR = mix(0.12, 0.92, life);
        float ring = exp(-(11.0 * (r - ringR)) * (11.0 * (r - ringR))) * (1.0 - life);
        float ring2 = exp(-(16.0 * (r - 0.55 * ringR)) * (16.0 * (r - 0.55 * ringR))) * (1.0 - ss(0.15, 0.72, life));
        float a = clamp((0.55 * wet + 0.85 * ring + 0.45 * ring2) * uTint.a, 0.0, 0.82);
        if (a < 0.02) discard;
        vec3 colour = mix(vec3(0.08, 0.10, 0.09), vec3(0.78, 0.88, 0.96), clamp(1.2 * ring + ring2, 0.0, 1.0));
        fragColor = vec4(encodeSrgb(colour), a);
        return;
    }
    if (uFire == 4) {
        float seed = 0.17 * vW.x + 0.13 * vW.z;
        float y = uv.y;
        float i0 = floor(14.0 * y);
        float f = ss(0.0, 1.0, fract(14.0 * y));
        float j0 = hash(vec2(i0, seed)) - 0.5;
        float j1 = hash(vec2(i0 + 1.0, seed)) - 0.5;
        float x = (uv.x - 0.5) - 0.16 * mix(j0, j1, f);
        float core = exp(-(70.0 * x) * (70.0 * x));
        float mid = exp(-(22.0 * x) * (22.0 * x));
        float glow = exp(-(7.5 * x) * (7.5 * x));
        float b0 = 0.22 + 0.28 * hash(vec2(seed, 3.0));
        float branch = 0.0;
        if (y > b0 && y < b0 + 0.34) {
            float by = (y - b0) / 0.34;
            float bx = x - 0.20 * by * (j0 >= 0.0 ? 1.0 : -1.0);
            branch = exp(-(48.0 * bx) * (48.0 * bx)) * sin(3.14159 * by) * (1.0 - 0.35 * by);
        }
        float ends = ss(0.0, 0.03, y) * ss(1.0, 0.93, y);
        float a = clamp((0.38 * glow + 0.55 * mid + core + 0.9 * branch) * ends * uTint.a, 0.0, 1.0);
        if (a < 0.03) discard;
        vec3 colour = vec3(0.45, 0.62, 1.0) * glow + vec3(0.82, 0.90, 1.0) * mid + vec3(1.0, 0.98, 0.95) * core +
                      vec3(0.75, 0.86, 1.0) * branch;
        fragColor = vec4(encodeSrgb(colour), a);
        return;
    }
    if (uFire == 5) {
        float t = uTime + 0.17 * vW.x;
        float yb = clamp(uv.y, 0.0, 1.0);
        float d0 = flameShape(uv, t);
        float d1 = flameShape(vec2(clamp(0.8 * uv.x + 0.05, 0.0, 1.0), uv.y), 1.15 * t + 1.8);
        float d2 = flameShape(vec2(clamp(0.8 * uv.x + 0.15, 0.0, 1.0), uv.y), 0.88 * t + 3.6);
        float s = max(d0, 0.9 * max(d1, d2));
        float flame = ss(0.0, 0.04, s);
        if (flame < 0.02) discard;
        float depth = clamp(7.5 * s, 0.0, 1.0);
        float heat = clamp(depth * (0.25 + 0.75 * yb), 0.0, 1.0);
        vec3 dye = uTint.rgb;
        vec3 colour = mix(0.16 * dye, dye, ss(0.02, 0.38, heat));
        colour = mix(colour, mix(dye, vec3(1.0, 0.97, 0.9), 0.4), ss(0.65, 1.0, heat));
        float a = clamp(flame * (0.5 + 0.5 * depth) * uTint.a, 0.0, 0.95);
        fragColor = vec4(encodeSrgb(colour), a);
        return;
    }
    if (uFire == 1) {
        float t = uTime + 0.13 * vW.x;
        float yb = clamp(uv.y, 0.0, 1.0);
        float d = flameShape(uv, t);
        float depth = clamp(6.5 * d, 0.0, 1.0);
        float flame = ss(0.0, 0.055, d) * ss(0.0, 0.1, uv.x) * ss(1.0, 0.9, uv.x);
        float pocket = ss(0.055, 0.0, abs(uv.x - 0.5)) * ss(0.5, 0.82, yb) * ss(1.0, 0.9, yb) * depth;
        float heat = clamp(depth * (0.22 + 0.38 * yb) + 0.5 * pocket, 0.0, 1.0);
        vec3 fire = mix(vec3(0.22, 0.004, 0.0), vec3(0.92, 0.14, 0.0), ss(0.02, 0.32, heat));
        fire = mix(fire, vec3(1.0, 0.5, 0.04), ss(0.32, 0.68, heat));
        fire = mix(fire, vec3(1.0, 0.9, 0.62), pocket);
        float fa = flame * (0.2 + 0.8 * depth);
        float sn = fbm(vec2(1.5 * uv.x + 0.08 * sin(0.3 * t), 1.1 * yb + 0.32 * t));
        float up = ss(0.5, 0.02, yb);
        float sx = uv.x + 0.36 * (sn - 0.5) + 0.03 * sin(0.35 * t);
        float smoke = ss(0.14 + 0.06 * up, 0.0, abs(sx - 0.5)) * up * (0.25 + 0.75 * sn) * (1.0 - 0.9 * flame) *
                      ss(0.0, 0.12, uv.x) * ss(1.0, 0.88, uv.x);
        vec3 smokeColour = vec3(0.18, 0.17, 0.15) * (0.45 + 0.7 * sn);
        float sa = 0.55 * smoke;
        float a = (fa + sa * (1.0 - fa)) * uTint.a;
        if (a < 0.015) discard;
        vec3 colour = (smokeColour * sa * (1.0 - fa) + fire * fa) / max(a / max(uTint.a, 0.001), 0.001);
        fragColor = vec4(encodeSrgb(colour), a);
        return;
    }
    if (uBlob == 1) {
        float d = length(2.0 * (uv - 0.5));
        float a = exp(-2.6 * d * d) * uTint.a;
        if (a < 0.004) discard;
        fragColor = vec4(0.0, 0.0, 0.0, a);
        return;
    }
    discard;
}
)glsl";

#undef VLM_GLSL_ENCODE_SRGB

// Skins like kSceneVertexShader and reads the same five attributes, so a mesh laid out by
// bindVertexLayout fits both; a change to the joint limit or the layout has to be made in both
// sources. Weights of 0.75 and 0.25 on joints 3 and 7 give 0.75 * uJoints[3] + 0.25 * uJoints[7],
// which moves the vertex before uModel places it. World position is not passed on, because the
// fragment stage has no shadows, point lights or view-dependent terms that need it, and texture
// coordinates go through unscaled, so there is no uUvScale to set.
const char* const kViewerVertexShader = R"glsl(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aJoints;
layout(location = 4) in vec4 aWeights;

uniform mat4 uVP;
uniform mat4 uModel;
uniform mat4 uJoints[100];
uniform int uSkinned;

out vec3 vN;
out vec2 vUv;

mat4 joint(float index) { return uJoints[clamp(int(index), 0, 99)]; }

void main() {
    mat4 skin = mat4(1.0);
    if (uSkinned == 1 && dot(aWeights, vec4(1.0)) > 0.0001)
        skin = aWeights.x * joint(aJoints.x) + aWeights.y * joint(aJoints.y) +
               aWeights.z * joint(aJoints.z) + aWeights.w * joint(aJoints.w);
    mat4 m = uModel * skin;
    vN = mat3(m) * aNrm;
    vUv = aUv;
    gl_Position = uVP * m * vec4(aPos, 1.0);
}
)glsl";

// Lights with one direction, uLight, which must be a unit vector towards the light since it is
// used as given. The constant 1.2 keeps surfaces turned away readable: a white one gets 1.2 / pi =
// 0.38, about 0.65 after the gamma step, while one facing the light reaches 3.2 / pi = 1.02 and is
// clamped to 1. The clamp has to precede pow, which is undefined for negative input. Normals flip
// on back faces so that both sides of a thin sheet are lit. Alpha matters only to the mask test;
// what survives is written with alpha 1, so translucent materials appear solid here.
const char* const kViewerFragmentShader = R"glsl(#version 330 core
in vec3 vN;
in vec2 vUv;
out vec4 fragColor;

uniform vec4 uColor;
uniform int uHasTex;
uniform sampler2D uTex;
uniform vec3 uLight;
uniform int uMask;
uniform float uCutoff;

void main() {
    vec4 base = uColor;
    if (uHasTex == 1) base *= texture(uTex, vUv);
    if (uMask == 1 && base.a < uCutoff) discard;
    vec3 n = normalize(vN);
    if (!gl_FrontFacing) n = -n;
    float d = max(dot(n, uLight), 0.0);
    vec3 c = base.rgb * (1.2 + 2.0 * d) / 3.14159265;
    fragColor = vec4(pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)glsl";

}  // namespace gfx
