// CPU time of one main-frame UI frame at 1920 x 1080 on the Vulkan renderer,
// from vkr::beginFrame to vkr::endFrame, beside the same frame on the OpenGL
// path (clear, draw, swap); the CPU column is the main thread's time, so a
// wait for the display (FIFO) does not count. Aim: Vulkan at most 1.5 x.
// The counter present_cpu_ms is the part of it spent handing the finished
// picture to the window system (vkQueuePresentKHR, glfwSwapBuffers): that is
// the driver's, and a software driver copies the whole picture there.
//
// 10,000 buffers made and released through the renderer's allocator beside the
// same buffers each with a vkAllocateMemory of its own. Aim: faster.
//
// Run under an X display: xvfb-run -a -s "-screen 0 1920x1080x24" bench/vulkan/bench_vulkan
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include <benchmark/benchmark.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kClear[3] = {0.043f, 0.008f, 0.008f};
constexpr int kFrames = 300;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The present call as the renderer makes it, timed: volk's entry point is a
// variable, so the benchmark wraps it without the renderer knowing.
PFN_vkQueuePresentKHR realPresent = nullptr;
double presentMs = 0.0;
VkResult timedPresent(VkQueue queue, const VkPresentInfoKHR* info) {
    const double t0 = threadCpuMs();
    const VkResult r = realPresent(queue, info);
    presentMs += threadCpuMs() - t0;
    return r;
}

// A loopback address that was free a moment ago: the camp's request is refused there.
std::string deadBase() {
    static const std::string base = [] {
        int port = 0;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        if (fd >= 0) close(fd);
        return "http://127.0.0.1:" + std::to_string(port) + "/public/";
    }();
    return base;
}

ClientConfig frameConfig(bool vulkan) {
    ClientConfig c;
    c.window_width = 1920;
    c.window_height = 1080;
    c.graphics = "high";
    c.dlss = "off";
    c.vulkan = vulkan;
    // Nothing answers here: the camp's request fails and the page says so.
    c.api_base = deadBase() + "api/";
    c.web_base = deadBase();
    c.public_root = VLM_BENCH_ASSETS;
    return c;
}

// A logged-in main frame with its header values, in an App started for the renderer.
struct MainFrameScreen {
    explicit MainFrameScreen(bool vulkan) : app(frameConfig(vulkan)) {
        ok = app.init() && app.usingVulkan == vulkan;
        if (!ok) return;
        app.session.loggedIn = true;
        app.session.username = "marcus";
        app.session.headerLoaded = true;
        app.session.silver = 1234.5;
        app.session.gold = 1235;
        app.session.rank = 12;
        app.currentScreen = app.requestedScreen = ScreenId::MainFrame;
        app.mainFrame = std::make_unique<MainFrame>(app);
    }
    void buildUi() {
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.mainFrame->draw(1.0f / 60.0f);
        ImGui::Render();
    }
    App app;
    bool ok = false;
};

void setUpServices() {
    static bool done = false;
    if (done) return;
    done = true;
    Http::init();
    if (std::filesystem::exists(VLM_BENCH_ASSETS)) assets::configure(VLM_BENCH_ASSETS, deadBase(), VLM_BENCH_ASSETS);
}

void BM_MainFrameOpenGL(benchmark::State& state) {
    setUpServices();
    MainFrameScreen screen(false);
    if (!screen.ok) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    for (int i = 0; i < 30; ++i) {  // pictures and fonts settle first
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        screen.buildUi();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(screen.app.window);
    }
    double swapMs = 0.0;
    for (auto _ : state) {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        screen.buildUi();
        glViewport(0, 0, 1920, 1080);
        glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const double t0 = threadCpuMs();
        glfwSwapBuffers(screen.app.window);
        swapMs += threadCpuMs() - t0;
    }
    state.counters["present_cpu_ms"] = swapMs / static_cast<double>(state.iterations());
    state.counters["draw_lists"] = static_cast<double>(ImGui::GetDrawData()->CmdListsCount);
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}

void BM_MainFrameVulkan(benchmark::State& state) {
    setUpServices();
    MainFrameScreen screen(true);
    if (!screen.ok) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    auto frame = [&] {
        glfwPollEvents();
        if (!vkr::beginFrame()) return;
        vkr::uiNewFrame();
        screen.buildUi();
        vkr::endFrame(ImGui::GetDrawData(), kClear[0], kClear[1], kClear[2]);
    };
    for (int i = 0; i < 30; ++i) frame();
    realPresent = vkQueuePresentKHR;
    vkQueuePresentKHR = timedPresent;
    presentMs = 0.0;
    for (auto _ : state) frame();
    vkQueuePresentKHR = realPresent;
    state.counters["present_cpu_ms"] = presentMs / static_cast<double>(state.iterations());
    state.counters["draw_lists"] = static_cast<double>(ImGui::GetDrawData()->CmdListsCount);
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}

// ---- Buffers

constexpr int kBuffers = 10000;
constexpr VkDeviceSize kBufferSize = 4096;

// A Vulkan device on a small hidden window, for the allocator runs.
struct Device {
    Device() {
        if (!glfwInit()) return;
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        ok = window && vkr::init(window);
    }
    ~Device() {
        vkr::shutdown();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
    GLFWwindow* window = nullptr;
    bool ok = false;
};

VkBufferCreateInfo bufferInfo() {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = kBufferSize;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

void BM_BuffersThroughAllocator(benchmark::State& state) {
    Device device;
    if (!device.ok) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    vkr::MemoryAllocator& allocator = *vkr::testing::allocator();
    const VkBufferCreateInfo info = bufferInfo();
    std::vector<VkBuffer> buffers(kBuffers);
    std::vector<vkr::Allocation*> allocations(kBuffers);
    uint64_t peakBlocks = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBuffers; ++i)
            allocator.createBuffer(info, vkr::MemoryUse::GpuOnly, &buffers[static_cast<size_t>(i)],
                                   &allocations[static_cast<size_t>(i)]);
        peakBlocks = allocator.stats().blocks;
        for (int i = 0; i < kBuffers; ++i)
            allocator.destroyBuffer(buffers[static_cast<size_t>(i)], allocations[static_cast<size_t>(i)]);
    }
    state.counters["memory_blocks_at_peak"] = static_cast<double>(peakBlocks);
    state.counters["buffers"] = kBuffers;
}

void BM_BuffersEachWithItsOwnMemory(benchmark::State& state) {
    Device device;
    if (!device.ok) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const VkDevice dev = vkr::device();
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(vkr::physicalDevice(), &memory);
    const VkBufferCreateInfo info = bufferInfo();
    std::vector<VkBuffer> buffers(kBuffers);
    std::vector<VkDeviceMemory> memories(kBuffers);
    for (auto _ : state) {
        for (int i = 0; i < kBuffers; ++i) {
            vkCreateBuffer(dev, &info, nullptr, &buffers[static_cast<size_t>(i)]);
            VkMemoryRequirements req{};
            vkGetBufferMemoryRequirements(dev, buffers[static_cast<size_t>(i)], &req);
            uint32_t type = 0;
            while (type < memory.memoryTypeCount && !(req.memoryTypeBits & (1u << type))) ++type;
            VkMemoryAllocateInfo alloc{};
            alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
            alloc.allocationSize = req.size;
            alloc.memoryTypeIndex = type;
            vkAllocateMemory(dev, &alloc, nullptr, &memories[static_cast<size_t>(i)]);
            vkBindBufferMemory(dev, buffers[static_cast<size_t>(i)], memories[static_cast<size_t>(i)], 0);
        }
        for (int i = 0; i < kBuffers; ++i) {
            vkDestroyBuffer(dev, buffers[static_cast<size_t>(i)], nullptr);
            vkFreeMemory(dev, memories[static_cast<size_t>(i)], nullptr);
        }
    }
    state.counters["buffers"] = kBuffers;
}

}  // namespace

BENCHMARK(BM_MainFrameOpenGL)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_MainFrameVulkan)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_BuffersThroughAllocator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuffersEachWithItsOwnMemory)->Unit(benchmark::kMillisecond);
