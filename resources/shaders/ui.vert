#version 450
// The user interface under Vulkan: ImGui's vertices in screen pixels, placed by
// a scale and a translation that map the display rectangle to clip space.
layout(location = 0) in vec2 inPos;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inColor;

layout(push_constant) uniform Placement {
    vec2 scale;
    vec2 translate;
} placement;

layout(location = 0) out vec4 color;
layout(location = 1) out vec2 uv;

void main() {
    color = inColor;
    uv = inUv;
    gl_Position = vec4(inPos * placement.scale + placement.translate, 0.0, 1.0);
}
