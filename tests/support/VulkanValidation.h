#pragma once
// The Khronos validation layer for Vulkan tests, switched on from the
// environment (the client enables no layer itself). Its messages go to a file
// of this test process; a test fails on any of them.
//
// The layer rewrites its file at every instance creation, so the messages are
// collected whenever a renderer has been shut down, and always before the next
// one starts: the test helpers (VkWindow, runVulkanApp) do that.

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Writes the layer's settings file and points the environment at it (once per
// process; programs this process starts inherit it). False when the layer is
// not installed.
bool enableVulkanValidation();

// Moves what the layer wrote since the last call into the collected messages.
void collectValidationMessages();

// Everything collected so far, and forgets it.
std::string takeValidationMessages();

// Base for Vulkan tests: validation on before the test, and the test fails
// when the layer reported anything during it.
class ValidatedVulkanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace testing_support
