/*
 * Fills a model's record from a parsed file and reads it back. adoptCpuModel moves the parsed data
 * in, and the accessors here hand it out once ready is set, answering with zeros or empty values
 * until then. Posing is left to computePose, which nodeMatrix runs for the whole node tree to pick
 * out one matrix.
 */
#include "gfx/Model.h"

#include "gfx/Animation.h"
#include "gfx/WorkerPool.h"

namespace gfx {

Model::Impl::~Impl() {
    dropLoad(load, loadPending, loadTicket);
    // Null until uploadModel sets it, so a model destroyed before its upload makes no GPU call.
    if (releaseGpu) releaseGpu(*this);
}

Model::Model(std::string path) : impl_(std::make_unique<Impl>(std::move(path))) {}

Model::~Model() = default;

float Model::animationLength() const { return impl_->ready ? impl_->animationLength : 0.0f; }

glm::vec3 Model::boundsMin() const { return impl_->ready ? impl_->boundsMin : glm::vec3(0.0f); }

glm::vec3 Model::boundsMax() const { return impl_->ready ? impl_->boundsMax : glm::vec3(0.0f); }

std::vector<std::string> Model::nodeNames() const { return impl_->ready ? impl_->nodeNames : std::vector<std::string>{}; }

bool Model::nodeMatrix(const std::vector<AnimLayer>& layers, int node, glm::mat4& out) {
    if (!impl_->ready || node < 0 || static_cast<size_t>(node) >= impl_->nodes.size()) return false;
    std::vector<glm::mat4> world;
    computePose(*impl_, world, layers);
    out = world[static_cast<size_t>(node)];
    return true;
}

void adoptCpuModel(Model::Impl& impl, CpuModel&& model) {
    impl.primitives = std::move(model.primitives);
    impl.nodes = std::move(model.nodes);
    impl.nodeNames = std::move(model.nodeNames);
    impl.nodeOrder = std::move(model.nodeOrder);
    impl.skinJoints = std::move(model.skinJoints);
    impl.inverseBindMatrices = std::move(model.inverseBindMatrices);
    impl.channels = std::move(model.channels);
    impl.animationLength = model.animationLength;
    impl.boundsMin = model.boundsMin;
    impl.boundsMax = model.boundsMax;
    impl.nodeIndexByName.clear();
    // emplace keeps an entry that exists: with "hand" at nodes 3 and 7, the name finds 3.
    for (size_t n = 0; n < impl.nodeNames.size(); ++n)
        if (!impl.nodeNames[n].empty()) impl.nodeIndexByName.emplace(impl.nodeNames[n], static_cast<int>(n));
    // Bindings hold indices into the nodes just replaced, so they must go too.
    impl.clipBindings.clear();
}

}  // namespace gfx
