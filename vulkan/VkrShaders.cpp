// GLSL to SPIR-V at run time with glslang, for the scene's shaders.
#include "vulkan/VkrInternal.h"

#include "config/Log.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <string>

namespace vkr {

namespace {

// Shaders are compiled from the client's own texts: an include could only
// reach files on the player's disk, so every one is refused.
class RefuseIncludes : public glslang::TShader::Includer {
public:
    IncludeResult* includeSystem(const char*, const char*, size_t) override { return nullptr; }
    IncludeResult* includeLocal(const char*, const char*, size_t) override { return nullptr; }
    // The two include callbacks hand out no result, so there is never one to free.
    void releaseInclude(IncludeResult*) override {}
};

// A null text becomes an empty string. Trailing line ends and spaces go, so "error\r\n" is logged
// as "error" and the log line does not break.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

// Parses, links and translates one stage. An empty vector means failure, with the reason logged
// under the label.
std::vector<uint32_t> compileGlsl(bool vertex, const char* source, const char* name) {
    VkrState& s = detail::state();
    // glslang needs this once per process. The flag stays false after a failure, so the next
    // compile tries again.
    if (!s.glslangReady) s.glslangReady = glslang::InitializeProcess();
    if (!source) source = "";
    const std::string label = name ? name : "";

    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    // glslang keeps the pointer and not a copy, so the source must stay alive until parse has run.
    shader.setStrings(&source, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_2);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_5);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    RefuseIncludes includer;
    if (!shader.parse(GetDefaultResources(), 450, ENoProfile, false, false, messages, includer)) {
        logWarn("Vulkan-Shader " + label + ": " + trimmed(shader.getInfoLog()));
        return {};
    }
    // Declared after the shader so that it is destroyed first: the program holds a pointer to the
    // shader.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        logWarn("Vulkan-Shader " + label + " (Link): " + trimmed(program.getInfoLog()));
        return {};
    }
    std::vector<uint32_t> spirv;
    // The intermediate is read only after a successful link.
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    return spirv;
}

}  // namespace vkr
