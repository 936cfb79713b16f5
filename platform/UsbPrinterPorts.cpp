/*
 * Walks sysfs to find USB printer interfaces and serial ports. Each lpN entry under class/usbmisc
 * is followed through its device link to the interface, which must be of the printer class with
 * protocol 2 or 3. The interface's parent USB device gives the vendor, product and serial. These
 * make an identity text that DeviceNodeOf can take apart again and that UsbIdentityPresent
 * compares against a fresh scan. Reads go through error codes or optionals, so an entry whose
 * attributes cannot be read is skipped.
 */
#include "UsbPrinterPorts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

namespace plat {

namespace fs = std::filesystem;

namespace {

constexpr int PrinterClass = 7;
// bInterfaceProtocol 2 is bidirectional, 3 the IEEE 1284.4 bidirectional form.
constexpr int BidirectionalProtocol = 2;
constexpr int Ieee1284Protocol = 3;
// A sysfs attribute is a short line; anything longer is not what we look for.
constexpr size_t MaxAttributeBytes = 256;

std::optional<std::string> ReadAttribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // At most MaxAttributeBytes are read, and gcount trims the buffer to what arrived. Trailing
    // whitespace, such as the newline that ends a sysfs attribute, is then dropped.
    std::string text(MaxAttributeBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

std::optional<int> ReadHexAttribute(const fs::path& file)
{
    const auto text = ReadAttribute(file);
    if (!text || text->empty())
        return std::nullopt;
    int value = 0;
    // Reads base 16 with no prefix: "07" gives 7, while "0x07" stops at the 'x' and is rejected by
    // the end check.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
    if (ec != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// Vendor and product ids are four hex digits; the identity text shows them lower-case.
std::optional<std::string> ReadUsbId(const fs::path& file)
{
    auto text = ReadAttribute(file);
    // Needs exactly four characters, so "0483" passes while "483" or a longer text fails before
    // the hex check.
    if (!text || text->size() != 4)
        return std::nullopt;
    for (char& c : *text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The serial comes from the device itself; keep only characters that cannot break
// the identity text apart.
std::string CleanSerial(const std::string& serial)
{
    std::string clean;
    for (char c : serial) {
        // Everything else is dropped, spaces and '#' among them, so "AB 12#3" becomes "AB123". '#'
        // is the separator of the identity text.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            clean += c;
    }
    return clean;
}

// The number of an "lpN" entry, or nothing for any other name.
std::optional<int> PrinterNumber(const std::string& name)
{
    // Needs "lp" and at least one more character, and from_chars must consume all the rest. So
    // "lp0" gives 0, while "lp", "lp0a" and "lpx" give nothing.
    if (name.size() < 3 || name.compare(0, 2, "lp") != 0)
        return std::nullopt;
    int number = 0;
    const auto [end, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), number);
    if (ec != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return number;
}

std::optional<TUsbPrinterInterface> ReadPrinterInterface(const fs::path& entry, const TDeviceRoots& roots)
{
    std::error_code ec;
    // canonical follows the entry's device link to the interface directory; its parent is the USB
    // device that holds the ids and the serial.
    const fs::path interfaceDir = fs::canonical(entry / "device", ec);
    if (ec)
        return std::nullopt;
    const auto interfaceClass = ReadHexAttribute(interfaceDir / "bInterfaceClass");
    const auto protocol = ReadHexAttribute(interfaceDir / "bInterfaceProtocol");
    // An attribute that could not be read is an empty optional, which compares unequal to every
    // constant, so it rejects the entry.
    if (interfaceClass != PrinterClass || (protocol != BidirectionalProtocol && protocol != Ieee1284Protocol))
        return std::nullopt;
    const fs::path deviceDir = interfaceDir.parent_path();
    const auto vendor = ReadUsbId(deviceDir / "idVendor");
    const auto product = ReadUsbId(deviceDir / "idProduct");
    if (!vendor || !product)
        return std::nullopt;
    TUsbPrinterInterface found;
    found.Vendor = *vendor;
    found.Product = *product;
    found.Serial = CleanSerial(ReadAttribute(deviceDir / "serial").value_or(""));
    // The node is named after the sysfs entry under <dev>/usb, not read from the device: with the
    // default roots, entry lp0 gives /dev/usb/lp0.
    found.DeviceNode = (fs::path(roots.Dev) / "usb" / entry.filename()).string();
    found.Identity = UsbIdentity(found.Vendor, found.Product, found.Serial, found.DeviceNode);
    return found;
}

} // namespace

std::string UsbIdentity(
    const std::string& vendor, const std::string& product, const std::string& serial, const std::string& deviceNode)
{
    // For example, vendor 0483, product 5750, serial AB1 and node /dev/usb/lp0 give
    // "usb#vid_0483&pid_5750#AB1#/dev/usb/lp0".
    return "usb#vid_" + vendor + "&pid_" + product + "#" + serial + "#" + deviceNode;
}

std::string DeviceNodeOf(const std::string& identityOrPath)
{
    // The node is whatever follows the third '#'. Searching from index 4 skips the prefix's own
    // '#', finds the one after the ids and then the one after the serial. An empty serial ("##")
    // still works, and a text without both of these returns unchanged.
    if (identityOrPath.compare(0, 4, "usb#") != 0)
        return identityOrPath;
    const size_t ids = identityOrPath.find('#', 4);
    const size_t node = ids == std::string::npos ? ids : identityOrPath.find('#', ids + 1);
    if (node == std::string::npos)
        return identityOrPath;
    return identityOrPath.substr(node + 1);
}

std::vector<TUsbPrinterInterface> FindUsbPrinterInterfaces(const TDeviceRoots& roots)
{
    std::vector<std::pair<int, fs::path>> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(roots.Sysfs) / "class" / "usbmisc", ec)) {
        if (const auto number = PrinterNumber(entry.path().filename().string()))
            entries.emplace_back(*number, entry.path());
    }
    // Sorting the pairs by number puts lp2 before lp10, which sorting by name would reverse.
    std::sort(entries.begin(), entries.end());
    std::vector<TUsbPrinterInterface> found;
    for (const auto& [number, path] : entries) {
        if (auto printer = ReadPrinterInterface(path, roots))
            found.push_back(std::move(*printer));
    }
    return found;
}

bool UsbIdentityPresent(const TDeviceRoots& roots, const std::string& identity)
{
    // Rescans in full on every call. Since the identity holds node, ids and serial, another device
    // on the same node gives a different text.
    const std::vector<TUsbPrinterInterface> printers = FindUsbPrinterInterfaces(roots);
    return std::any_of(printers.begin(), printers.end(),
        [&](const TUsbPrinterInterface& printer) { return printer.Identity == identity; });
}

std::vector<std::string> FindSerialPorts(const TDeviceRoots& roots)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(roots.Sysfs) / "class" / "tty", ec)) {
        std::error_code linkError;
        // The error code keeps a broken link from throwing; such an entry counts as having no
        // device link.
        if (fs::exists(entry.path() / "device", linkError))
            names.push_back(entry.path().filename().string());
    }
    // Sorted by the bare names, before the dev root is put in front of them.
    std::sort(names.begin(), names.end());
    for (auto& name : names)
        name = (fs::path(roots.Dev) / name).string();
    return names;
}

} // namespace plat
