// The camera library on a real (GStreamer) camera: CPU per delivered frame at 1920x1080, 30 frames
// a second, from the test device provider's camera, against gst-launch-1.0 running the same
// source into a fakesink; and the frames delivered per second against the source's 30.
//
//   bench_gstcam [seconds]     (default 10; run from anywhere, the library is found beside it)

#include "camera/rezerududapi.h"
#include "tests/platform/fakecamera.h"

#include <gst/gst.h>

#include <dirent.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Declared so that posix_spawnp can hand gst-launch-1.0 this process's own environment as its
// envp.
extern char** environ;

namespace {

// kFps also sets each gst-launch-1.0 run's num-buffers and, times the seconds, the frame count
// that is measured.
constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;
// The library's callback writes these and the main thread reads them; being atomic, those reads
// are not data races.
std::atomic<long> g_frames{0};
std::atomic<bool> g_badSize{false};

// Frame callback given to fnSetVideoCB for camera 0: it ignores the pixels, counts every frame,
// and one frame of another size sets a flag that stays set and is printed as WRONG FRAME SIZE.
void onFrame(unsigned char*, int width, int height, int)
{
    if (width != kWidth || height != kHeight)
        g_badSize = true;
    ++g_frames;
}

double cpuSeconds(const rusage& r)
{
    // Adds user and system time; the two microsecond parts are summed before dividing, so a sum
    // over one million carries into whole seconds.
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double selfCpu()
{
    rusage r{};
    // RUSAGE_SELF counts every thread of the process, so the library's own threads are included,
    // not just the main one.
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

// CPU seconds of one gst-launch-1.0 run of the pipeline text, to its end.
double launchCpu(const std::string& pipeline)
{
    // Splits the pipeline at single spaces with no quoting, so no element property may contain a
    // space; the appended space flushes the last word, and empty words from double spaces are
    // dropped.
    std::vector<std::string> args{"gst-launch-1.0", "-q"};
    std::string word;
    for (char c : pipeline + ' ') {
        if (c == ' ') {
            if (!word.empty())
                args.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The pointers point into the strings of args, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "gst-launch-1.0", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start gst-launch-1.0 (gstreamer1.0-tools)\n");
        std::exit(1);
    }
    int status = 0;
    rusage r{};
    // Blocks until the pipeline ends on its own after num-buffers frames; wait4 returns the CPU of
    // this one child only.
    wait4(pid, &status, 0, &r);
    // A crash, a signal or any non-zero exit ends the whole benchmark, so a broken pipeline is
    // never measured.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "gst-launch-1.0 failed: %s\n", pipeline.c_str());
        std::exit(1);
    }
    return cpuSeconds(r);
}

// CPU per frame of a pipeline after its start-up: two runs of different lengths, differenced.
double launchCpuPerFrame(const std::string& tail, int frames)
{
    // is-live=true paces the source at the caps' 30/s, so a run of N buffers lasts about N/30
    // seconds, as the camera would.
    const std::string source = "videotestsrc is-live=true pattern=smpte num-buffers=";
    const std::string caps = " ! videobalance ! capsfilter caps=video/x-raw,format=YUY2,width=1920,height=1080,framerate=30/1";
    const double shortRun = launchCpu(source + std::to_string(kFps) + caps + tail);
    const double longRun = launchCpu(source + std::to_string(kFps + frames) + caps + tail);
    // Differencing cancels start-up and teardown: for 10 s, 300 frames, runs of 30 and 330
    // buffers, and (long - short) / 300 is the CPU of 300 steady frames.
    return (longRun - shortRun) / frames;
}

// VmRSS is given in kB; atof skips the blanks after the 6-character key, and dividing by 1024
// gives MiB; 0 if the line is absent.
double rssMib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

int openFds()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir))
            count += e->d_name[0] != '.';
        closedir(dir);
        // The descriptor opendir itself holds is also listed, so it is taken off the count.
        --count; // the directory's own
    }
    return count;
}

bool waitFrames(long count)
{
    // Polls every 5 ms up to 2000 times, so it gives up after roughly 10 seconds.
    for (int i = 0; i < 2000 && g_frames < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return g_frames >= count;
}

} // namespace

int main(int argc, char** argv)
{
    // "--cycles N" selects the open/close mode (at least 1 cycle); otherwise the first argument is
    // the measured seconds, at least 2.
    const int cycles = argc > 2 && std::strcmp(argv[1], "--cycles") == 0 ? std::max(1, std::atoi(argv[2])) : 0;
    const int seconds = argc > 1 && !cycles ? std::max(2, std::atoi(argv[1])) : 10;
    gst_init(&argc, &argv);
    fakecamera::registerProvider();
    fakecamera::addCamera({"Bench camera", {{kWidth, kHeight}}, true, false, false});
    // Set before the library is loaded and initialised below, so it is already in the environment
    // when the library starts.
    setenv("REZERUDUD_CAMERA", "real", 1);

    std::string dir(argv[0]);
    // The library is looked up beside the executable: "build/bench_gstcam" gives "build", a bare
    // name gives ".".
    dir = dir.find('/') == std::string::npos ? "." : dir.substr(0, dir.rfind('/'));
    // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than at a
    // later call.
    void* lib = dlopen((dir + "/libRezeruDud.so").c_str(), RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto fnInit = reinterpret_cast<FnInit>(dlsym(lib, "fnInit"));
    auto fnOpen = reinterpret_cast<FnOpenCamera>(dlsym(lib, "fnOpenCamera"));
    auto fnClose = reinterpret_cast<FnCloseCamera>(dlsym(lib, "fnCloseCamera"));
    auto fnSetCb = reinterpret_cast<FnSetVideoCB>(dlsym(lib, "fnSetVideoCB"));
    fnInit();
    fnSetCb(0, onFrame);
    if (cycles) {
        std::printf("1920x1080 YUY2 camera of the test provider: open (three frames) and close, %d times\n", cycles);
        std::printf("before the first open: RSS %.1f MiB, %d open file descriptors\n", rssMib(), openFds());
        // RSS and descriptor counts are printed after the first, every tenth and the last close,
        // so growth over the cycles shows.
        for (int i = 1; i <= cycles; ++i) {
            // The target is taken before waiting, so three new frames must arrive after this open.
            if (!fnOpen(0, 0) || !waitFrames(g_frames + 3)) {
                std::fprintf(stderr, "the camera does not stream\n");
                return 1;
            }
            fnClose(0);
            if (i == 1 || i % 10 == 0 || i == cycles)
                std::printf("after %2d closes: RSS %.1f MiB, %d open file descriptors\n", i, rssMib(), openFds());
        }
        return 0;
    }
    if (!fnOpen(0, 0)) {
        std::fprintf(stderr, "the camera does not open\n");
        return 1;
    }
    // Past the start: the first frames carry the pipeline's set-up.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The measured window starts only after the two-second warm-up.
    const long frames0 = g_frames;
    const double cpu0 = selfCpu();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long frames1 = g_frames;
    const double cpu1 = selfCpu();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Closed before the gst-launch-1.0 runs, so the library takes no CPU from them.
    fnClose(0);

    const long delivered = frames1 - frames0;
    const double libPerFrame = (cpu1 - cpu0) / double(delivered);
    const int frames = seconds * kFps;
    // Measured with as many frames as the library delivered in the same number of seconds at 30/s.
    const double sinkPerFrame = launchCpuPerFrame(" ! fakesink", frames);
    const double convertPerFrame =
        launchCpuPerFrame(" ! videoconvert dither=none chroma-mode=none ! capsfilter caps=video/x-raw,format=BGR ! fakesink",
                          frames);

    std::printf("1920x1080 YUY2 at 30/s from the test camera, %d s measured\n", seconds);
    std::printf("frames delivered per second: %.2f (source: %d)%s\n", delivered / wall, kFps,
                g_badSize ? "  WRONG FRAME SIZE" : "");
    std::printf("CPU per frame, the library (source, hand-over converting to BGR, callback):     %.2f ms\n",
                libPerFrame * 1e3);
    std::printf("CPU per frame, gst-launch-1.0 source ! fakesink:                             %.2f ms\n",
                sinkPerFrame * 1e3);
    std::printf("CPU per frame, gst-launch-1.0 source ! videoconvert (as the library's) ! BGR ! fakesink: %.2f ms\n",
                convertPerFrame * 1e3);
    // Below 1.2 means the library costs at most 20% more CPU per frame than the bare source.
    std::printf("ratio library / source into fakesink: %.2f (goal <= 1.2)\n", libPerFrame / sinkPerFrame);
    std::printf("ratio library / source converted to BGR into fakesink: %.2f\n", libPerFrame / convertPerFrame);
    return 0;
}
