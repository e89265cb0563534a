// Run-time GLSL compilation: what compiles, what fails and how it is logged.
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::LogCapture;

// The first word of every SPIR-V module; seeing this value also shows that the words are in the
// host's byte order.
constexpr uint32_t kSpirvMagic = 0x07230203u;

// Built on the plain gtest fixture, since compiling needs neither a window nor a device.
class VkrShaders : public ::testing::Test {
protected:
    void TearDown() override { vkr::shutdown(); }  // also finalises the compiler
};

}  // namespace

TEST_F(VkrShaders, CompilesWithoutRendererAndTakesVersion450WhenNoneIsGiven) {
    LogCapture log;
    const char* fragment =
        "layout(location = 0) in vec2 uv;\n"
        "layout(location = 0) out vec4 color;\n"
        "layout(set = 0, binding = 0) uniform sampler2D tex;\n"
        "void main() { color = texture(tex, uv) * vec4(uv, 0.0, 1.0); }\n";
    const std::vector<uint32_t> spirv = vkr::compileGlsl(false, fragment, "ohne Version");
    ASSERT_FALSE(spirv.empty()) << log.all();
    EXPECT_EQ(spirv[0], kSpirvMagic);
    // The second word holds the version as 0x00, major, minor, 0x00, so 1 and 5 here.
    EXPECT_EQ(spirv[1], 0x00010500u) << "SPIR-V 1.5";
    EXPECT_TRUE(vkr::testing::state().glslangReady);

    const char* vertex =
        "#version 450\n"
        "layout(location = 0) in vec3 pos;\n"
        "void main() { gl_Position = vec4(pos, 1.0); }\n";
    const std::vector<uint32_t> second = vkr::compileGlsl(true, vertex, "Vertex");
    ASSERT_FALSE(second.empty()) << log.all();
    EXPECT_EQ(second[0], kSpirvMagic);
    // One log covers both compilations: success must stay silent.
    EXPECT_TRUE(log.lines().empty()) << log.all();

    // Finalised with the renderer's state; a later compilation starts the compiler again.
    vkr::shutdown();
    EXPECT_FALSE(vkr::testing::state().glslangReady);
    EXPECT_FALSE(vkr::compileGlsl(true, vertex, "Vertex").empty());
}

TEST_F(VkrShaders, FailuresLogOneLineWithTheLabelAndGiveNothing) {
    // prefix has to open the log line, while mentions may stand anywhere in it.
    struct Case {
        const char* name;
        bool vertex;
        const char* source;
        const char* prefix;
        const char* mentions;
    };
    // The first three sources fail while being parsed. The last one parses and fails only at
    // linking, for want of an entry point, which is why its prefix carries "(Link)".
    const Case cases[] = {
        {"Syntax", false, "#version 450\nvoid main() { float x = ; }\n", "WARN  Vulkan-Shader Syntax: ", "ERROR"},
        {"Unbekannt", true, "#version 450\nvoid main() { gl_Position = undefinedThing; }\n",
         "WARN  Vulkan-Shader Unbekannt: ", "undefinedThing"},
        // Even with the extension asked for, an include is refused.
        {"Include", false,
         "#version 450\n#extension GL_GOOGLE_include_directive : require\n#include \"common.glsl\"\nvoid main() {}\n",
         "WARN  Vulkan-Shader Include: ", "common.glsl"},
        {"Ohne main", false, "#version 450\nvoid helper() {}\n", "WARN  Vulkan-Shader Ohne main (Link): ", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case, so the line count below starts from zero.
        LogCapture log;
        EXPECT_TRUE(vkr::compileGlsl(c.vertex, c.source, c.name).empty());
        const auto lines = log.lines();
        // Must be an ASSERT: the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u) << log.all();
        // rfind with position 0 can only match at the very start, which makes this a "begins with"
        // test.
        EXPECT_EQ(lines[0].rfind(c.prefix, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    }
}
