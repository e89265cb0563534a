// The model cache: one shared model per path, loading itself in steps driven
// by polls from the main thread (asset request, parse on a worker, upload).
#include "gfx/ModelCache.h"

#include "config/Log.h"
#include "gfx/AssetLoadStep.h"
#include "gfx/GlLoad.h"
#include "gfx/Scene.h"
#include "gfx/SceneGl.h"
#include "services/AssetFetcher.h"
#include "vulkan/Vkr.h"
#include "vulkan/VksScene.h"

#include <exception>
#include <unordered_map>

namespace gfx {

namespace {

using Cache = std::unordered_map<std::string, std::shared_ptr<Model>>;

// Never destroyed at exit: its models' GPU objects belong to a context that is
// gone by then. gfx::shutdown empties it while the context is still there.
Cache& modelCache() {
    static Cache* cache = new Cache();
    return *cache;
}

// poll returns early while this is false, so a load does not advance before a renderer can take
// its upload.
bool rendererAvailable() { return glEntryPointsLoaded() || vkr::active(); }

// Stored by uploadModel as releaseGpu and run by ~Impl. It does not ask which renderer is active:
// an upload fills one side, so releaseGlMesh finds zero names and an empty list for a Vulkan
// model.
void releaseModelGpu(Model::Impl& impl) {
    releaseGlMesh(impl.vertexArray, impl.vertexBuffer, impl.indexBuffer, impl.glTextures);
    vks::destroyMesh(impl.vkMesh);
    impl.vkMesh = nullptr;
    for (vks::Tex* texture : impl.vkTextures) vks::destroyTexture(texture);
    impl.vkTextures.clear();
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
    // The slash must follow the folder directly: "data" holds "data/a.glb" but not
    // "database/a.glb".
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

std::string assetRootFor(const std::string& localPath) {
    const assets::Roots roots = assets::configuredRoots();
    std::string best;
    // The longest match wins, so with roots "a" and "a/store" the file "a/store/x.glb" belongs to
    // "a/store".
    for (const std::string& root : {roots.publicRoot, roots.storeDir})
        if (startsWithFolder(localPath, root) && root.size() > best.size()) best = root;
    return best;
}

std::shared_ptr<Model> getModel(const std::string& path) {
    std::shared_ptr<Model>& slot = modelCache()[path];
    if (!slot) slot = std::make_shared<Model>(path);
    slot->impl().poll();
    return slot;
}

void clearModelCache() { modelCache().clear(); }

bool Model::ready() {
    impl_->poll();
    return impl_->ready;
}

void Model::Impl::poll() {
    // ready and failed are both final here. A model with an empty path reaches neither and stays
    // undrawable.
    if (ready || failed || path.empty() || !rendererAvailable()) return;
    pollAssetLoad(path, load, loadPending, loadTicket, failed,
                  [](const std::string& local, const std::string& root) { return loadModelTask(local, root); },
                  [this](CpuModel&& parsed) {
                      // A failed parse is turned away first, so it does not build the pipeline.
                      // init3d must succeed before uploadModel, which creates its objects without
                      // asking.
                      if (!parsed.okFlag || !init3d()) return false;
                      uploadModel(*this, std::move(parsed));
                      return true;
                  });
}

CpuModel loadModelTask(const std::string& localPath, const std::string& assetRoot) {
    CpuModel model;
    try {
        loadCpuModel(localPath, model, assetRoot);
    } catch (const std::exception& e) {
        logError("3D-Modell Fehler (" + localPath + "): " + e.what());
        // The parse fills model by reference and may have thrown halfway, so the partial data is
        // replaced by an empty model.
        model = CpuModel();
    } catch (...) {
        logError("3D-Modell Fehler (" + localPath + ")");
        model = CpuModel();
    }
    return model;
}

void uploadModel(Model::Impl& impl, CpuModel&& model) {
    // Set before the first object exists, so that ~Impl still frees what was made if a later step
    // throws.
    impl.releaseGpu = releaseModelGpu;
    if (vkr::active()) {
        if (!model.vertices.empty())
            impl.vkMesh = vks::createMesh(model.vertices.data(), model.vertices.size(), model.indices.data(),
                                          model.indices.size());
        // An image without pixels still takes a slot, because primitives name textures by image
        // index: if image 1 is empty, index 2 must still find the third image.
        for (const Image& image : model.images)
            impl.vkTextures.push_back(image.pixels.empty() ? nullptr
                                                           : vks::createTexture(image.pixels.data(), image.width, image.height));
    } else {
        if (!model.vertices.empty())
            uploadGlMesh(model.vertices, model.indices, impl.vertexArray, impl.vertexBuffer, impl.indexBuffer);
        for (const Image& image : model.images) impl.glTextures.push_back(uploadGlTexture(image));
    }
    adoptCpuModel(impl, std::move(model));
    // Set last, since readers take ready as leave to use everything else in the record.
    impl.ready = true;
}

}  // namespace gfx
