#pragma once
// Where the model tests find the build's fixtures, and a way to load a
// document made in the test from a file of its own.

#include "gfx/CharModelLoad.h"
#include "gfx/CpuModel.h"
#include "tests/gfx/GltfBuilder.h"
#include "tests/support/TempDir.h"

#include <string>

namespace testing_support {

inline std::string modelFixture(const std::string& name) { return std::string(VLM_MODEL_FIXTURES) + "/" + name; }

// Writes the builder's GLB as dir/name and loads it with the scene's import.
inline gfx::CpuModel loadGlb(const TempDir& dir, const GltfBuilder& b, const std::string& name = "model.glb") {
    const std::string path = dir.file(name);
    writeBytes(path, b.glb());
    gfx::CpuModel model;
    gfx::loadCpuModel(path, model);
    return model;
}

inline charmodel::CpuModel buildGlb(const TempDir& dir, const GltfBuilder& b, const std::string& name = "model.glb") {
    const std::string path = dir.file(name);
    writeBytes(path, b.glb());
    return charmodel::buildCpuModel(path);
}

}  // namespace testing_support
