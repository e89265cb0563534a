#pragma once
// One non-blocking step of a model load shared by the model cache and the
// character viewer: ask for the asset, parse it on a worker, hand the result
// to the caller's upload. Main thread only.

#include "config/Log.h"
#include "gfx/ModelCache.h"
#include "gfx/WorkerPool.h"
#include "services/AssetFetcher.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

namespace gfx {

// parse(localPath, assetRoot) runs on a worker; finish(record&&) takes the
// parsed record and returns false when the model cannot be used, which
// marks the load failed.
// ticket receives the parse job's ticket, for dropLoad (WorkerPool.h).
template <class Record, class Parse, class Finish>
void pollAssetLoad(const std::string& path, std::future<Record>& load, bool& loadPending,
                   std::shared_ptr<JobTicket>& ticket, bool& failed, Parse parse, Finish&& finish) {
    if (loadPending) {
        if (load.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        Record record;
        try {
            record = load.get();
        } catch (...) {
            // A job dropped by the pool at exit: nothing was parsed.
        }
        loadPending = false;
        ticket.reset();
        if (!finish(std::move(record))) failed = true;
        return;
    }
    std::string local;
    switch (assets::request(path, local)) {
    case assets::Code::Pending: return;
    case assets::Code::Missing:
        logWarn("3D-Modell fehlt: " + path);
        failed = true;
        return;
    case assets::Code::Available: break;
    }
    load = workerPool().submit(
        [local, root = assetRootFor(local), parse] {
            if (auto observe = parseStartObserver()) observe(local);
            return parse(local, root);
        },
        &ticket);
    loadPending = true;
}

}  // namespace gfx
