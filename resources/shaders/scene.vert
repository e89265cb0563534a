#version 450
// The scene's vertex stage: 16-float vertices, skinned by up to four joints.

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aJoints;
layout(location = 4) in vec4 aWeights;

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

layout(set = 0, binding = 2) uniform JointU {
    mat4 j[100];
} J;

layout(location = 0) out vec3 vN;
layout(location = 1) out vec2 vUv;
layout(location = 2) out vec3 vW;

mat4 joint(float index) { return J.j[clamp(int(index), 0, 99)]; }

void main() {
    mat4 skin = mat4(1.0);
    if (D.flags.x == 1 && dot(aWeights, vec4(1.0)) > 0.0001)
        skin = aWeights.x * joint(aJoints.x) + aWeights.y * joint(aJoints.y) +
               aWeights.z * joint(aJoints.z) + aWeights.w * joint(aJoints.w);
    mat4 m = D.model * skin;
    vec4 w = m * vec4(aPos, 1.0);
    vW = w.xyz;
    vN = mat3(m) * aNrm;
    vUv = aUv * D.uvCut.xy;
    gl_Position = F.vp * w;
}
