#pragma once

#include <string>
#include <vector>

// Discovery of USB printer-class interfaces and serial ports through sysfs.
namespace plat {

// Where the kernel's views live; tests and a simulated cutter point them elsewhere.
struct TDeviceRoots {
    std::string Sysfs = "/sys";
    std::string Dev = "/dev";
};

struct TUsbPrinterInterface {
    std::string Vendor; // four lower-case hex digits, e.g. "0483"
    std::string Product; // four lower-case hex digits
    std::string Serial; // only letters, digits, '.', '-' and '_' are kept
    std::string DeviceNode; // e.g. "/dev/usb/lp0"
    // "usb#vid_0483&pid_5750#<serial>#<device node>": what port lists show and filters match.
    std::string Identity;
};

// The bidirectional printer-class interfaces under <sysfs>/class/usbmisc/lp*, in the
// order of their numbers. Entries whose attributes cannot be read are skipped.
std::vector<TUsbPrinterInterface> FindUsbPrinterInterfaces(const TDeviceRoots& roots);

std::string UsbIdentity(
    const std::string& vendor, const std::string& product, const std::string& serial, const std::string& deviceNode);

// The device node an identity text names; any other text is taken as a path itself.
std::string DeviceNodeOf(const std::string& identityOrPath);

// Whether the printer interface an identity text names is still announced: its device
// node is still that of an interface with the vendor, product and serial it names.
// False once the device has gone, or another device has taken the node.
bool UsbIdentityPresent(const TDeviceRoots& roots, const std::string& identity);

// The serial ports: the entries of <sysfs>/class/tty that have a device link, as
// device paths under the dev root, sorted by name.
std::vector<std::string> FindSerialPorts(const TDeviceRoots& roots);

} // namespace plat
