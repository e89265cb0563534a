#version 450
// Nearest upscale of the colour input into the output, with a 16-pixel magenta
// frame along the output's edges so a picture shows the upscaler ran.
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0) uniform sampler2D colorInput;
layout(binding = 1, rgba8) uniform writeonly image2D outputImage;
layout(push_constant) uniform Sizes {
    ivec4 size;  // input width, input height, output width, output height
} p;

void main() {
    ivec2 o = ivec2(gl_GlobalInvocationID.xy);
    if (o.x >= p.size.z || o.y >= p.size.w) return;
    vec4 c;
    if (o.x < 16 || o.y < 16 || o.x >= p.size.z - 16 || o.y >= p.size.w - 16) {
        c = vec4(1.0, 0.0, 1.0, 1.0);
    } else {
        ivec2 i = min(o * p.size.xy / p.size.zw, p.size.xy - 1);
        c = texelFetch(colorInput, i, 0);
    }
    imageStore(outputImage, o, c);
}
