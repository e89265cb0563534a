#version 450
// The scene's fragment stage: one branch per draw (smoke, rain, splash, bolt,
// flame, fire, blob shadow, or the lit surface). Everything is sRGB-encoded
// here: the colour attachments it writes do no encoding.

layout(location = 0) in vec3 vN;
layout(location = 1) in vec2 vUv;
layout(location = 2) in vec3 vW;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 0) uniform FrameU {
    mat4 vp;
    vec4 ambient;
    vec4 hemiSky;
    vec4 hemiGround;
    vec4 lightDir[4];
    vec4 lightCol[4];
    ivec4 misc;
    vec4 params;
    vec4 camPos;
    vec4 pointPos[8];
    vec4 pointCol[8];
    mat4 lightVP;
} F;

layout(set = 0, binding = 1) uniform DrawU {
    mat4 model;
    vec4 color;
    vec4 tint;
    vec4 emissive;
    vec4 emisFactor;
    vec4 uvCut;
    ivec4 flags;
    ivec4 flags2;
} D;

layout(set = 1, binding = 0) uniform sampler2D uTex;
layout(set = 1, binding = 1) uniform sampler2D uEmisTex;
layout(set = 2, binding = 0) uniform sampler2DShadow uShadow;

vec3 RRTAndODTFit(vec3 v) {
    return (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081);
}

// 1 fully lit: the mean of 3 x 3 comparisons around the point in the sun's map.
float sunShadow(vec3 w, vec3 n) {
    if (F.misc.w == 0) return 1.0;
    vec4 lp = F.lightVP * vec4(w + 0.045 * n, 1.0);
    vec3 s = lp.xyz / max(lp.w, 0.00001);
    vec2 uv = s.xy * 0.5 + 0.5;
    if (s.z <= 0.0 || s.z >= 1.0 || any(lessThanEqual(uv, vec2(0.0))) || any(greaterThanEqual(uv, vec2(1.0))))
        return 1.0;
    float texel = 1.35 / float(textureSize(uShadow, 0).x);
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) sum += texture(uShadow, vec3(uv + vec2(x, y) * texel, s.z));
    return sum / 9.0;
}

// smoothstep written out: GLSL leaves edge0 >= edge1 undefined, and the
// effects fade out with reversed edges.
float ss(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

vec3 toSrgb(vec3 c) {
    vec3 lo = 12.92 * c;
    vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
    return mix(hi, lo, vec3(lessThan(c, vec3(0.0031308))));
}

vec3 acesFilmic(vec3 c) {
    c = c * F.params.x / 0.6;
    const mat3 ACESInputMat = mat3(vec3(0.59719, 0.07600, 0.02840), vec3(0.35458, 0.90834, 0.13383),
                            vec3(0.04823, 0.01566, 0.83777));
    const mat3 ACESOutputMat = mat3(vec3(1.60475, -0.10208, -0.00327), vec3(-0.53108, 1.10813, -0.07276),
                             vec3(-0.07367, -0.00605, 1.07602));
    c = ACESInputMat * c;
    c = RRTAndODTFit(c);
    return clamp(ACESOutputMat * c, 0.0, 1.0);
}

float fireHash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float fireNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = fireHash(i);
    float b = fireHash(i + vec2(1.0, 0.0));
    float c = fireHash(i + vec2(0.0, 1.0));
    float d = fireHash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fireFbm(vec2 p) {
    float sum = 0.0;
    float a = 0.55;
    for (int i = 0; i < 5; ++i) {
        sum += a * fireNoise(p);
        a *= 0.5;
        p = p * 2.03 + vec2(1.7, 9.2);
    }
    return sum;
}

// Positive inside a flame tongue.
float fireShape(vec2 uv, float t) {
    float yb = clamp(uv.y, 0.0, 1.0);
    float h = 1.0 - yb;
    float na = fireFbm(vec2(3.2 * uv.x, 1.8 * yb + 1.2 * t));
    float nb = fireFbm(vec2(6.8 * uv.x + 2.4, 3.6 * yb + 1.85 * t));
    float x = uv.x + (na - 0.5) * (0.04 + 0.22 * h);
    float profile = (0.04 + 0.24 * pow(yb, 0.8)) * (0.58 + 0.42 * nb);
    float d = profile - abs(x - 0.5) + (na - 0.5) * 0.055 * (0.3 + h);
    float carve = fireFbm(vec2(5.5 * x, 4.2 * yb + 1.7 * t));
    d -= ss(0.35, 0.7, 0.55 - carve) * 0.045 * (0.25 + h);
    return d * ss(0.0, 0.18, yb);
}

void main() {
    vec2 uv = vUv;
    if (D.flags2.w == 1) {
        float seed = 0.17 * vW.x;
        float t = D.uvCut.w;
        float life = clamp(D.uvCut.z, 0.0, 1.0);
        float peak = D.tint.a;
        vec2 warpA = vec2(fireFbm(2.8 * uv + vec2(0.16 * t, 0.11 * t + seed)), fireFbm(2.8 * uv + vec2(5.4, 1.8) - 0.13 * t));
        vec2 warpB = vec2(fireFbm(7.2 * uv + vec2(0.29 * t, seed)), fireFbm(7.2 * uv - vec2(0.24 * t, 2.1)));
        vec2 d = uv + 0.24 * (warpA - 0.5) + 0.10 * (warpB - 0.5);
        float lo = fireFbm(2.35 * d + vec2(seed, 0.07 * t));
        float hi = fireFbm(6.6 * d - vec2(0.15 * t, 0.4 * seed));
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
        outColor = vec4(toSrgb(D.tint.rgb * (0.70 + 0.38 * hi)), alpha);
        return;
    }
    if (D.flags2.z == 2) {
        float x = 2.0 * (uv.x - 0.5);
        float y = uv.y;
        float taper = mix(0.42, 0.08, ss(0.02, 0.88, y));
        float core = exp(-2.6 * (x / taper) * (x / taper));
        float along = ss(0.0, 0.05, y) * (1.0 - ss(0.62, 1.0, y));
        float head = exp(-(2.4 * x) * (2.4 * x) - (11.0 * (y - 0.07)) * (11.0 * (y - 0.07)));
        float a = clamp((0.62 * core * along + 0.4 * head) * D.tint.a, 0.0, 0.78);
        if (a < 0.02) discard;
        vec3 colour = mix(vec3(0.70, 0.80, 0.90), vec3(0.96, 0.98, 1.0), clamp(0.85 * head + 0.25 * core, 0.0, 1.0));
        outColor = vec4(toSrgb(colour), a);
        return;
    }
    if (D.flags2.z == 3) {
        float life = clamp(D.uvCut.z, 0.0, 1.0);
        float r = length(2.0 * (uv - 0.5));
        float wet = exp(-1.7 * r * r) * (1.0 - life);
        float ringR = mix(0.12, 0.92, life);
        float ring = exp(-(11.0 * (r - ringR)) * (11.0 * (r - ringR))) * (1.0 - life);
        float ring2 = exp(-(16.0 * (r - 0.55 * ringR)) * (16.0 * (r - 0.55 * ringR))) * (1.0 - ss(0.15, 0.72, life));
        float a = clamp((0.55 * wet + 0.85 * ring + 0.45 * ring2) * D.tint.a, 0.0, 0.82);
        if (a < 0.02) discard;
        vec3 colour = mix(vec3(0.08, 0.10, 0.09), vec3(0.78, 0.88, 0.96), clamp(1.2 * ring + ring2, 0.0, 1.0));
        outColor = vec4(toSrgb(colour), a);
        return;
    }
    if (D.flags2.z == 4) {
        float seed = 0.17 * vW.x + 0.13 * vW.z;
        float y = uv.y;
        float i0 = floor(14.0 * y);
        float f = ss(0.0, 1.0, fract(14.0 * y));
        float j0 = fireHash(vec2(i0, seed)) - 0.5;
        float j1 = fireHash(vec2(i0 + 1.0, seed)) - 0.5;
        float x = (uv.x - 0.5) - 0.16 * mix(j0, j1, f);
        float core = exp(-(70.0 * x) * (70.0 * x));
        float mid = exp(-(22.0 * x) * (22.0 * x));
        float glow = exp(-(7.5 * x) * (7.5 * x));
        float b0 = 0.22 + 0.28 * fireHash(vec2(seed, 3.0));
        float branch = 0.0;
        if (y > b0 && y < b0 + 0.34) {
            float by = (y - b0) / 0.34;
            float bx = x - 0.20 * by * (j0 >= 0.0 ? 1.0 : -1.0);
            branch = exp(-(48.0 * bx) * (48.0 * bx)) * sin(3.14159 * by) * (1.0 - 0.35 * by);
        }
        float ends = ss(0.0, 0.03, y) * ss(1.0, 0.93, y);
        float a = clamp((0.38 * glow + 0.55 * mid + core + 0.9 * branch) * ends * D.tint.a, 0.0, 1.0);
        if (a < 0.03) discard;
        vec3 colour = vec3(0.45, 0.62, 1.0) * glow + vec3(0.82, 0.90, 1.0) * mid + vec3(1.0, 0.98, 0.95) * core +
                      vec3(0.75, 0.86, 1.0) * branch;
        outColor = vec4(toSrgb(colour), a);
        return;
    }
    if (D.flags2.z == 5) {
        float t = D.uvCut.w + 0.17 * vW.x;
        float yb = clamp(uv.y, 0.0, 1.0);
        float d0 = fireShape(uv, t);
        float d1 = fireShape(vec2(clamp(0.8 * uv.x + 0.05, 0.0, 1.0), uv.y), 1.15 * t + 1.8);
        float d2 = fireShape(vec2(clamp(0.8 * uv.x + 0.15, 0.0, 1.0), uv.y), 0.88 * t + 3.6);
        float s = max(d0, 0.9 * max(d1, d2));
        float flame = ss(0.0, 0.04, s);
        if (flame < 0.02) discard;
        float depth = clamp(7.5 * s, 0.0, 1.0);
        float heat = clamp(depth * (0.25 + 0.75 * yb), 0.0, 1.0);
        vec3 dye = D.tint.rgb;
        vec3 colour = mix(0.16 * dye, dye, ss(0.02, 0.38, heat));
        colour = mix(colour, mix(dye, vec3(1.0, 0.97, 0.9), 0.4), ss(0.65, 1.0, heat));
        float a = clamp(flame * (0.5 + 0.5 * depth) * D.tint.a, 0.0, 0.95);
        outColor = vec4(toSrgb(colour), a);
        return;
    }
    if (D.flags2.z == 1) {
        float t = D.uvCut.w + 0.13 * vW.x;
        float yb = clamp(uv.y, 0.0, 1.0);
        float d = fireShape(uv, t);
        float depth = clamp(6.5 * d, 0.0, 1.0);
        float flame = ss(0.0, 0.055, d) * ss(0.0, 0.1, uv.x) * ss(1.0, 0.9, uv.x);
        float pocket = ss(0.055, 0.0, abs(uv.x - 0.5)) * ss(0.5, 0.82, yb) * ss(1.0, 0.9, yb) * depth;
        float heat = clamp(depth * (0.22 + 0.38 * yb) + 0.5 * pocket, 0.0, 1.0);
        vec3 fire = mix(vec3(0.22, 0.004, 0.0), vec3(0.92, 0.14, 0.0), ss(0.02, 0.32, heat));
        fire = mix(fire, vec3(1.0, 0.5, 0.04), ss(0.32, 0.68, heat));
        fire = mix(fire, vec3(1.0, 0.9, 0.62), pocket);
        float fa = flame * (0.2 + 0.8 * depth);
        float sn = fireFbm(vec2(1.5 * uv.x + 0.08 * sin(0.3 * t), 1.1 * yb + 0.32 * t));
        float up = ss(0.5, 0.02, yb);
        float sx = uv.x + 0.36 * (sn - 0.5) + 0.03 * sin(0.35 * t);
        float smoke = ss(0.14 + 0.06 * up, 0.0, abs(sx - 0.5)) * up * (0.25 + 0.75 * sn) * (1.0 - 0.9 * flame) *
                      ss(0.0, 0.12, uv.x) * ss(1.0, 0.88, uv.x);
        vec3 smokeColour = vec3(0.18, 0.17, 0.15) * (0.45 + 0.7 * sn);
        float sa = 0.55 * smoke;
        float a = (fa + sa * (1.0 - fa)) * D.tint.a;
        if (a < 0.015) discard;
        vec3 colour = (smokeColour * sa * (1.0 - fa) + fire * fa) / max(a / max(D.tint.a, 0.001), 0.001);
        outColor = vec4(toSrgb(colour), a);
        return;
    }
    if (D.flags2.x == 1) {
        float d = length(2.0 * (uv - 0.5));
        float a = exp(-2.6 * d * d) * D.tint.a;
        if (a < 0.004) discard;
        outColor = vec4(0.0, 0.0, 0.0, a);
        return;
    }

    vec4 base = D.color * D.tint;
    if (D.flags.y == 1) base *= texture(uTex, uv);
    if (D.flags.z == 1 && base.a < D.uvCut.z) discard;
    vec3 c;
    if (D.flags.w == 1) {
        c = base.rgb;
    } else {
        vec3 n = normalize(vN);
        if (!gl_FrontFacing) n = -n;
        vec3 V = normalize(F.camPos.xyz - vW);
        vec3 irradiance = F.ambient.rgb + mix(F.hemiGround.rgb, F.hemiSky.rgb, 0.5 * n.y + 0.5);
        float s = sunShadow(vW, n);
        vec3 specular = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            if (i >= F.misc.x) break;
            vec3 L = F.lightDir[i].xyz;
            float ndl = max(dot(n, L), 0.0);
            float sun = i == 0 ? mix(0.20, 1.0, s) : 1.0;
            irradiance += F.lightCol[i].rgb * ndl * sun;
            specular += F.lightCol[i].rgb * pow(max(dot(n, normalize(L + V)), 0.0), 26.0) * 0.10 * sun * ndl;
        }
        for (int i = 0; i < 8; ++i) {
            if (i >= F.misc.z) break;
            vec3 toL = F.pointPos[i].xyz - vW;
            float dist = length(toL);
            float att = clamp(1.0 - dist / max(F.pointPos[i].w, 0.001), 0.0, 1.0);
            att *= att;
            vec3 Lp = toL / max(dist, 0.001);
            irradiance += F.pointCol[i].rgb * att * (0.72 * max(dot(n, Lp), 0.0) + 0.40 * max(n.y, 0.0));
        }
        float facing = clamp(1.0 - max(dot(n, V), 0.0), 0.0, 1.0);
        c = base.rgb * irradiance / 3.14159265 + specular + F.hemiSky.rgb * pow(facing, 2.8) * 0.06;
    }
    c += D.emissive.rgb;
    vec3 em = D.emisFactor.rgb;
    if (D.flags2.y == 1) em *= texture(uEmisTex, uv).rgb;
    c += em * D.tint.rgb;
    c = F.misc.y == 1 ? acesFilmic(c) : clamp(c * F.params.x, 0.0, 1.0);
    outColor = vec4(toSrgb(c), base.a);
}
