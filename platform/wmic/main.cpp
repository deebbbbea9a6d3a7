// The graphics driver query of the fault check: answers
//   wmic path win32_videoController get InfFilename,name /format:list
// from sysfs, as the Windows command answers it from the driver store.

#include "videocontrollers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

int main(int argc, char** argv)
{
    bool videoController = false;
    for (int i = 1; i < argc; ++i)
        videoController |= strcasecmp(argv[i], "win32_videoController") == 0;
    if (!videoController) {
        std::fprintf(stderr, "usage: %s path win32_videoController get InfFilename,name /format:list\n", argv[0]);
        return 1;
    }
    const std::string out = videocontrollers::format(
        videocontrollers::list("/sys", {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}));
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
