/*
 * Switches the Khronos validation layer on through a settings file and environment variables, then
 * moves its messages from the log file into a string in memory. The functions share one record for
 * the whole process, and the log is left alone until enabling has succeeded. The test fixture
 * empties the string before a test and fails the test if it holds anything afterwards.
 */
#include "tests/support/VulkanValidation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <unistd.h>

namespace testing_support {

namespace {

struct Validation {
    bool enabled = false;
    std::string logFile;
    std::string collected;
};

Validation& validation() {
    static Validation v;
    return v;
}

}  // namespace

bool enableVulkanValidation() {
    Validation& v = validation();
    if (v.enabled) return true;
    if (!std::filesystem::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json")) return false;
    // One folder per test process: parallel tests must not share the layer's file.
    const auto dir = std::filesystem::temp_directory_path() / ("vlm-vk-validation-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    v.logFile = (dir / "messages.txt").string();
    const std::string settings = (dir / "vk_layer_settings.txt").string();
    std::ofstream out(settings, std::ios::trunc);
    out << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
        << "khronos_validation.log_filename = " << v.logFile << "\n"
        << "khronos_validation.report_flags = error,warn,perf\n"
        << "khronos_validation.enables = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT\n";
    // Closing flushes the settings, so the file is complete before the environment points to it.
    out.close();
    // The Vulkan loader reads this when an instance is created, so it must be set before a
    // renderer starts.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
    v.enabled = true;
    return true;
}

void collectValidationMessages() {
    Validation& v = validation();
    if (!v.enabled) return;
    std::ifstream in(v.logFile, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // The layer keeps writing at its own offset after the file was emptied
    // here, which leaves a run of zero bytes in front of anything new.
    for (char c : text.str())
        if (c != '\0') v.collected += c;
    // Emptying the log after reading it keeps the next call from collecting the same messages
    // twice.
    std::ofstream(v.logFile, std::ios::trunc).close();
}

std::string takeValidationMessages() {
    collectValidationMessages();
    return std::exchange(validation().collected, std::string());
}

void ValidatedVulkanTest::SetUp() {
    ASSERT_TRUE(enableVulkanValidation()) << "the Vulkan validation layer is not installed";
    // The result is dropped on purpose: messages from earlier in the process would otherwise fail
    // this test.
    takeValidationMessages();
}

void ValidatedVulkanTest::TearDown() {
    // A VkWindow local to the test body is already destroyed here, so messages from its shutdown
    // count too.
    const std::string messages = takeValidationMessages();
    EXPECT_TRUE(messages.empty()) << "Vulkan validation:\n" << messages;
}

}  // namespace testing_support
