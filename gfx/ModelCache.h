#pragma once
// The model cache's steps, for the scene and tests: the worker's parse, the
// upload on the main thread, and which asset root a local file lies under.
// Screens use getModel and Model::ready (Model.h).

#include "gfx/CpuModel.h"
#include "gfx/Model.h"

#include <string>

namespace gfx {

// The worker's job: the file parsed into a CPU model. Exceptions are logged
// ("3D-Modell Fehler (...") and give an empty model, which fails the load.
// External buffers and pictures must lie inside assetRoot (the model's folder
// when empty).
CpuModel loadModelTask(const std::string& localPath, const std::string& assetRoot = "");

// Moves a parsed model in, creates its GPU objects on the active renderer and
// marks it ready (main thread).
void uploadModel(Model::Impl& impl, CpuModel&& model);

// The configured asset root (or download folder) that holds the file, so a
// model may name pictures beside it but never outside; "" when neither does.
std::string assetRootFor(const std::string& localPath);

// Drops the cache's references (gfx::shutdown): models nobody else holds are
// destroyed and free their GPU objects.
void clearModelCache();

}  // namespace gfx
