#pragma once

#include <string>
#include <vector>

// What Linux reports about the display adapters, in the form the fault check reads from
// "wmic path win32_videoController get InfFilename,name /format:list": per adapter an
// "InfFilename=" line naming its kernel driver, when one is bound, and a "Name=" line.
namespace videocontrollers {

struct Adapter {
    std::string name;
    // The kernel driver bound to the adapter; empty when there is none.
    std::string driver;
};

// The adapters under a sysfs tree (normally "/sys"): PCI display controllers and DRM cards,
// each once. pciIds are pci.ids files that give the adapters their names; the first that
// exists is used.
std::vector<Adapter> list(const std::string& sysRoot, const std::vector<std::string>& pciIds);

// The list as wmic's list format prints it; nothing at all for no adapter.
std::string format(const std::vector<Adapter>& adapters);

} // namespace videocontrollers
