#version 450
// Vertex colour times the command's texture: what the OpenGL path draws.
layout(set = 0, binding = 0) uniform sampler2D image;

layout(location = 0) in vec4 color;
layout(location = 1) in vec2 uv;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = color * texture(image, uv);
}
