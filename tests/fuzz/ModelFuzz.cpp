// Any bytes through the glTF reader and both model builders (the scene's
// import with Draco, the character viewer's loader): each must end as a
// failure or as a model that keeps every invariant.
#include "gfx/CharModelLoad.h"
#include "gfx/CpuModel.h"
#include "tests/gfx/ModelInvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// No file lies here, so a document naming external files only fails to find them.
const char* const kFolder = "/nonexistent-model-folder";

void require(const std::string& fault, const char* builder) {
    if (fault.empty()) return;
    std::fprintf(stderr, "%s: %s\n", builder, fault.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    gfx::CpuModel scene;
    gfx::loadCpuModelBytes(bytes, "fuzz.glb", kFolder, kFolder, scene);
    require(testing_support::checkModel(scene), "scene import");
    const charmodel::CpuModel viewer = charmodel::buildCpuModelBytes(bytes, "fuzz.glb", kFolder, kFolder);
    require(testing_support::checkModel(viewer), "character loader");
    return 0;
}
