/*
 * Builds the wmic-style adapter list from a sysfs tree. Display-class PCI devices come first and
 * DRM cards second, each resolved to its real path so that one adapter found both ways is kept
 * once. Each device is then described by the basename of its driver link and by a name from a
 * pci.ids file, falling back to the raw ids, then the driver, then the folder name. format writes
 * the list as blank-line-separated key=value blocks.
 */
#include "videocontrollers.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <filesystem>

namespace fs = std::filesystem;

namespace videocontrollers {
namespace {

// A missing or unreadable file gives an empty string, since getline on a failed stream leaves line
// empty.
std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// "0x8086" -> "8086"
std::string hexId(const fs::path& file)
{
    std::string id = firstLine(file);
    if (id.rfind("0x", 0) == 0)
        id = id.substr(2);
    // Lowercased so it can match the ids in pci.ids; only a four-character result can ever match
    // there.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return id;
}

// "Vendor Device" from a pci.ids file, or empty when the file does not know the device.
std::string pciName(const std::string& idsFile, const std::string& vendor, const std::string& device)
{
    std::ifstream in(idsFile);
    std::string line, vendorName;
    bool inVendor = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] != '\t') {
            if (inVendor)
                break;
            // Vendor lines are four hex digits, two spaces, then the name from column 6. Any later
            // non-indented line ends the search once the vendor was found.
            if (line.size() > 6 && line.compare(0, 4, vendor) == 0 && line[4] == ' ') {
                inVendor = true;
                vendorName = line.substr(6);
            }
        } else if (inVendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, device) == 0) {
            // Device lines are a tab, four digits, two spaces, then the name from column 7;
            // double-tab subsystem lines fail the line[1] check.
            return vendorName + " " + line.substr(7);
        }
    }
    return std::string();
}

Adapter describe(const fs::path& device, const std::vector<std::string>& pciIds)
{
    Adapter adapter;
    std::error_code ec;
    const fs::path driver = fs::read_symlink(device / "driver", ec);
    if (!ec)
        adapter.driver = driver.filename().string();

    if (fs::exists(device / "vendor", ec) && fs::exists(device / "device", ec)) {
        const std::string vendor = hexId(device / "vendor");
        const std::string id = hexId(device / "device");
        // Only the first existing file is searched; when it lacks the device, the name becomes,
        // for example, PCI 8086:3e92.
        for (const std::string& file : pciIds) {
            if (!fs::exists(file, ec))
                continue;
            adapter.name = pciName(file, vendor, id);
            break;
        }
        if (adapter.name.empty())
            adapter.name = "PCI " + vendor + ":" + id;
    }
    // Devices without vendor and device files, such as non-PCI DRM parents, take the driver name,
    // else their folder name.
    if (adapter.name.empty())
        adapter.name = adapter.driver.empty() ? device.filename().string() : adapter.driver;
    return adapter;
}

std::vector<fs::path> sortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // Sorted so that the adapter order is the same on every run.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::vector<Adapter> list(const std::string& sysRoot, const std::vector<std::string>& pciIds)
{
    const fs::path root(sysRoot);
    std::vector<fs::path> devices;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& device) {
        std::error_code ec;
        const fs::path real = fs::canonical(device, ec);
        // canonical follows the links under bus/pci/devices and class/drm/cardN/device, so a PCI
        // card reached by both loops has a single path and the set keeps it once.
        if (!ec && seen.insert(real).second)
            devices.push_back(real);
    };

    // PCI class 0x03: display controllers, with or without a driver.
    for (const fs::path& device : sortedEntries(root / "bus/pci/devices"))
        if (firstLine(device / "class").rfind("0x03", 0) == 0)
            add(device);
    // Cards the kernel drives that are no PCI device (simple framebuffers, SoC display engines).
    for (const fs::path& card : sortedEntries(root / "class/drm")) {
        const std::string name = card.filename().string();
        // Accepts card0 but not connector entries such as card0-HDMI-A-1.
        if (name.rfind("card", 0) == 0 && name.find('-') == std::string::npos)
            add(card / "device");
    }

    std::vector<Adapter> adapters;
    for (const fs::path& device : devices)
        adapters.push_back(describe(device, pciIds));
    return adapters;
}

std::string format(const std::vector<Adapter>& adapters)
{
    std::ostringstream out;
    for (const Adapter& adapter : adapters) {
        // For one adapter with driver i915 the text is two newlines, InfFilename=i915.inf,
        // Name=..., then two more newlines.
        out << "\n\n";
        // Windows names the driver's information file; the kernel driver takes its place here.
        if (!adapter.driver.empty())
            out << "InfFilename=" << adapter.driver << ".inf\n";
        out << "Name=" << adapter.name << "\n";
    }
    if (!adapters.empty())
        out << "\n\n";
    return out.str();
}

} // namespace videocontrollers
