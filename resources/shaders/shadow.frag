#version 450
// The shadow pass writes depth only. The inputs are declared so that the
// scene vertex stage's outputs have a reader.
layout(location = 0) in vec3 vN;
layout(location = 1) in vec2 vUv;
layout(location = 2) in vec3 vW;
void main() {}
