// Mutated and random files through the reader and both model builders: each
// ends as a failure or as a model that keeps every invariant (indices inside
// the vertices, ranges inside the indices, a parent before its children, ...).
#include "tests/gfx/ModelFiles.h"
#include "tests/gfx/ModelInvariants.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace testing_support;
using nlohmann::json;

// The starting points for the mutations: three fixtures, a textured grid built here and a glTF
// text document whose buffer is a data URI.
std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> out;
    for (const char* name : {"skinned_strip.glb", "skinned_strip_draco.glb", "fewer_values.glb"})
        out.push_back(readBytes(modelFixture(name)));
    GltfBuilder textured = gridModel(8, "");
    const std::vector<uint8_t> png = patternPng(4, 4);
    // The picture lies in a buffer view of the same GLB, so damaged offsets and sizes reach the
    // image code as well. Each add returns the index that the next entry refers to.
    const int image = textured.add("images", {{"bufferView", textured.view(png.data(), png.size())}});
    textured.add("textures", {{"source", image}});
    textured.doc["meshes"][0]["primitives"][0]["material"] =
        textured.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}, {"alphaMode", "MASK"}});
    out.push_back(textured.glb());
    const std::string text = skinnedStrip().gltfWithDataUri();
    out.emplace_back(text.begin(), text.end());
    return out;
}

// Applies one to eight edits to a copy, so the caller's seed stays as it was for the next round.
std::vector<uint8_t> mutateBytes(std::vector<uint8_t> bytes, std::mt19937& rng) {
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = rng() % bytes.size();
        switch (rng() % 5) {
        case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        // Cuts off everything from this place on. A cut at 0 leaves nothing, and the loop
        // condition then stops before the next remainder by a size of zero.
        case 2: bytes.resize(at); break;
        case 3: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
        default: {  // an interesting integer, little-endian
            static const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 63, 64};
            const uint32_t v = values[rng() % std::size(values)];
            // Near the end only the bytes that fit are written: two places before it, 0xFFFF still
            // goes in whole, but 0x7FFFFFFF loses its upper half.
            for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        }
    }
    return bytes;
}

// Changes numbers, drops members and swaps values inside the JSON document,
// so mutations reach the checks behind the parser.
void mutateJson(json& value, std::mt19937& rng, int& budget) {
    // The budget is shared by the whole recursion, so it limits the changes per document and not
    // per level. Once it is used up, the rest of the walk does nothing.
    if (budget <= 0) return;
    if (value.is_number()) {
        // About one number in six is replaced, always by a floating-point value, even where the
        // document had an integer such as an index or a count.
        if (rng() % 6 == 0) {
            --budget;
            static const double numbers[] = {-1, 0, 1, 2, 3, 4, 7, 12, 99, 120, 255, 1e9, 4294967295.0, 1e300, 0.5};
            value = numbers[rng() % std::size(numbers)];
        }
        return;
    }
    if (value.is_array() || value.is_object()) {
        if (value.is_object() && !value.empty() && rng() % 12 == 0) {
            --budget;
            // Object iterators only move step by step, hence std::advance. After the removal this
            // object's other members are left alone.
            auto it = value.begin();
            std::advance(it, static_cast<long>(rng() % value.size()));
            value.erase(it.key());
            return;
        }
        if (value.is_array() && !value.empty() && rng() % 12 == 0) {
            --budget;
            // Repeats an existing element, so the entry itself is plausible while the length is
            // not: a three-part vector becomes four long.
            value.push_back(value[rng() % value.size()]);
        }
        for (auto& child : value) mutateJson(child, rng, budget);
    }
}

// Changes only the JSON and puts the binary part back as it was, so the two may disagree about
// sizes and offsets. Bytes that cannot be split into the two parts get byte edits instead.
std::vector<uint8_t> mutateDocument(const std::vector<uint8_t>& glb, std::mt19937& rng) {
    json doc;
    std::vector<uint8_t> bin;
    if (!splitGlb(glb, doc, bin)) return mutateBytes(glb, rng);
    int budget = 1 + static_cast<int>(rng() % 4);
    mutateJson(doc, rng, budget);
    return makeGlb(doc, bin);
}

// Gives the same bytes to both builders. Whether loading succeeded is not asked: a failed load
// must leave a model that passes too, such as an empty one with its flag false and length 0.
void expectSafe(const std::vector<uint8_t>& bytes, const TempDir& dir, const std::string& what) {
    gfx::CpuModel scene;
    gfx::loadCpuModelBytes(bytes, "fuzzed.glb", dir.path().string(), dir.path().string(), scene);
    const std::string sceneFault = checkModel(scene);
    EXPECT_EQ(sceneFault, "") << what;
    const charmodel::CpuModel viewer = charmodel::buildCpuModelBytes(bytes, "fuzzed.glb", dir.path().string(), dir.path().string());
    const std::string viewerFault = checkModel(viewer);
    EXPECT_EQ(viewerFault, "") << what;
}

TEST(ModelRandomInput, MutatedFilesFailOrGiveSafeModels) {
    LogCapture quiet;  // thousands of warnings go to a file that is thrown away
    TempDir dir;
    const std::vector<std::vector<uint8_t>> inputs = seeds();
    // A fixed seed and plain remainders instead of a standard distribution give the same inputs on
    // each run, so the number in a failure message can be reproduced.
    std::mt19937 rng(16);
    for (size_t s = 0; s < inputs.size(); ++s) {
        // The untouched seed goes first, to tell a bad starting point from a bad mutation.
        expectSafe(inputs[s], dir, "seed " + std::to_string(s));
        for (int i = 0; i < 1000; ++i) {
            expectSafe(mutateBytes(inputs[s], rng), dir, "byte mutation " + std::to_string(i) + " of seed " + std::to_string(s));
            expectSafe(mutateDocument(inputs[s], rng), dir, "document mutation " + std::to_string(i) + " of seed " + std::to_string(s));
            // EXPECT does not end a test, so without this one fault could be reported for
            // thousands of further inputs.
            if (HasFailure()) return;
        }
    }
}

TEST(ModelRandomInput, RandomBytesFailOrGiveSafeModels) {
    LogCapture quiet;
    TempDir dir;
    std::mt19937 rng(1616);
    for (int i = 0; i < 500; ++i) {
        // Lengths run from 0 to 299, so the empty file is among the possible inputs.
        std::vector<uint8_t> bytes(rng() % 300);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        if (i % 2 == 0 && bytes.size() >= 20) {  // a GLB header in front, so the chunk code gets its turn
            // Five words fill exactly the 20 bytes asked for above. The total length is true, but
            // the chunk length is random from 0 to 63 and may point past the end, as 63 does in a
            // file of 30 bytes.
            const uint32_t header[5] = {0x46546C67, 2, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(rng() % 64),
                                        0x4E4F534A};
            std::memcpy(bytes.data(), header, sizeof header);
        }
        expectSafe(bytes, dir, "random input " + std::to_string(i));
        if (HasFailure()) return;
    }
}

}  // namespace
