/*
 * Tests USB printer and serial port discovery against a fake sysfs tree built for each test in the
 * temp folder. The roots_ paths point both the sysfs and the /dev lookups into that tree.
 * AddPrinter lays out a device folder with its ids, an interface folder with its class and
 * protocol, and a usbmisc entry whose device link leads to the interface. The identity tests check
 * that an identity string names vendor, product, serial and device node, and that DeviceNodeOf
 * recovers the node from it.
 */
#include "UsbPrinterPorts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A fake sysfs tree laid out as the kernel does: the class entry links to the
// interface directory, whose parent is the USB device with its ids.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs and separate tests from sharing a tree.
        root_ = fs::temp_directory_path()
            / ("usb_sysfs_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run with the same pid and name.
        fs::remove_all(root_);
        fs::create_directories(root_ / "sys/class/usbmisc");
        fs::create_directories(root_ / "sys/class/tty");
        roots_.Sysfs = (root_ / "sys").string();
        roots_.Dev = (root_ / "dev").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    static void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    void AddPrinter(const std::string& name, const std::string& vendor, const std::string& product,
        const std::string& serial, const std::string& ifClass = "07", const std::string& protocol = "02")
    {
        const fs::path device = root_ / "sys/devices/usb1" / ("1-" + name);
        const fs::path iface = device / ("1-" + name + ":1.0");
        fs::create_directories(iface);
        WriteFile(device / "idVendor", vendor + "\n");
        WriteFile(device / "idProduct", product + "\n");
        // An empty serial writes no serial file at all, as lp3 below relies on.
        if (!serial.empty())
            WriteFile(device / "serial", serial + "\n");
        WriteFile(iface / "bInterfaceClass", ifClass + "\n");
        WriteFile(iface / "bInterfaceProtocol", protocol + "\n");
        const fs::path entry = root_ / "sys/class/usbmisc" / name;
        fs::create_directories(entry);
        // A relative link, so resolving it from the entry reaches the interface, whose parent
        // holds the ids.
        fs::create_directory_symlink(fs::relative(iface, entry), entry / "device");
    }

    fs::path root_;
    plat::TDeviceRoots roots_;
};

TEST_F(FakeSysfs, FindsBidirectionalPrinterInterfacesInNumberOrder)
{
    // Only three entries qualify. lp4 is excluded for protocol 01, lp5 for class 03, lpx for not
    // being lp plus a number, and lp6 for its three-digit vendor. lp10 sorts after lp3 by number.
    AddPrinter("lp10", "0483", "5750", "SN-2");
    AddPrinter("lp2", "0483", "5750", "SN 1#x");
    AddPrinter("lp3", "04B8", "0005", "");
    AddPrinter("lp4", "0483", "5750", "uni", "07", "01"); // unidirectional
    AddPrinter("lp5", "0483", "5750", "hid", "03", "02"); // not a printer
    AddPrinter("lpx", "0483", "5750", "bad-name");
    AddPrinter("lp6", "483", "5750", "short-id");

    const auto found = plat::FindUsbPrinterInterfaces(roots_);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].DeviceNode, roots_.Dev + "/usb/lp2");
    // The space and '#' are removed from the serial, '#' being the identity's field separator.
    EXPECT_EQ(found[0].Serial, "SN1x");
    EXPECT_EQ(found[0].Identity, "usb#vid_0483&pid_5750#SN1x#" + roots_.Dev + "/usb/lp2");
    // The vendor id comes out in lower case, and the empty serial leaves an empty field between
    // the separators.
    EXPECT_EQ(found[1].Identity, "usb#vid_04b8&pid_0005##" + roots_.Dev + "/usb/lp3");
    EXPECT_EQ(found[2].DeviceNode, roots_.Dev + "/usb/lp10");
}

TEST_F(FakeSysfs, MissingClassFolderGivesNoInterfaces)
{
    // A missing class folder gives an empty list instead of an error.
    fs::remove_all(root_ / "sys/class/usbmisc");
    EXPECT_TRUE(plat::FindUsbPrinterInterfaces(roots_).empty());
}

TEST_F(FakeSysfs, SerialPortsAreTtyEntriesWithADeviceLink)
{
    // tty1 gets no device link and is left out; the result is sorted, so ttyS0 comes before
    // ttyUSB0.
    for (const char* name : { "ttyUSB0", "ttyS0", "tty1" })
        fs::create_directories(root_ / "sys/class/tty" / name);
    fs::create_directories(root_ / "sys/devices/serial0");
    fs::create_directory_symlink(root_ / "sys/devices/serial0", root_ / "sys/class/tty/ttyUSB0/device");
    fs::create_directory_symlink(root_ / "sys/devices/serial0", root_ / "sys/class/tty/ttyS0/device");
    EXPECT_EQ(
        plat::FindSerialPorts(roots_), (std::vector<std::string> { roots_.Dev + "/ttyS0", roots_.Dev + "/ttyUSB0" }));
}

// The identity discovery gave is there while its node's entry announces the same
// vendor, product and serial; not once another device has taken the node.
TEST_F(FakeSysfs, AnIdentityIsPresentWhileItsNodeAnnouncesIt)
{
    const std::string lp0 = roots_.Dev + "/usb/lp0";
    const std::string cutter = plat::UsbIdentity("0483", "5750", "SN1", lp0);
    EXPECT_FALSE(plat::UsbIdentityPresent(roots_, cutter)) << "nothing announced";
    AddPrinter("lp0", "0483", "5750", "SN1");
    EXPECT_TRUE(plat::UsbIdentityPresent(roots_, cutter));
    // A different serial, or a different node on the next line, does not match.
    EXPECT_FALSE(plat::UsbIdentityPresent(roots_, plat::UsbIdentity("0483", "5750", "SN2", lp0)));
    EXPECT_FALSE(plat::UsbIdentityPresent(roots_, plat::UsbIdentity("0483", "5750", "SN1", roots_.Dev + "/usb/lp1")));

    fs::remove_all(root_ / "sys/class/usbmisc/lp0");
    // The node is reused by another device, so the first identity no longer counts as present.
    AddPrinter("lp0", "04b8", "0202", "SN1");
    EXPECT_FALSE(plat::UsbIdentityPresent(roots_, cutter));
}

TEST(UsbIdentity, DeviceNodeOfIdentityOrPlainPath)
{
    EXPECT_EQ(plat::DeviceNodeOf("usb#vid_0483&pid_5750#SN#/dev/usb/lp0"), "/dev/usb/lp0");
    // Everything after the third '#' is the node, so a node containing '#' is kept whole; text
    // without that many fields comes back unchanged.
    EXPECT_EQ(plat::DeviceNodeOf("usb#vid_0483&pid_5750##/tmp/a#b"), "/tmp/a#b");
    EXPECT_EQ(plat::DeviceNodeOf("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(plat::DeviceNodeOf("usb#vid_0483"), "usb#vid_0483");
}

} // namespace
