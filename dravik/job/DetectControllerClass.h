#pragma once

#include "CutterCommandLayerClass.h"
#include "DirectPortUtils.h"
#include "DravikClock.h"
#include "ScanMarkUtilsV2.h"

#include <string>
#include <vector>

// What the detection window decides, apart from its widgets: it owns the port state,
// the command layer with its reply reader and the shared mark detector, fills the USB
// port list, reads a Marq job file for a quick look, and "Detect Now" wires the
// detector's callbacks to the command layer and opens the cutter.

// The cutter's USB identity as the port filter matches it.
constexpr const char* CutterUsbFilter = "vid_0483&pid_5750";

// The values of the "Detect Marks" and "Marq Settings" tabs.
struct TDetectSettings {
    float PageWidth = 500;
    float PageHeight = 600;
    float ExtraMarkSpacing = 80;
    float ExtenderHeight = 80;
    float YMarkCount = 0;
    float XMarkCount = 0;
    bool UseExtraMarks = false;
    bool SmallMarks = false;
    // Off: the scans send nothing and find nothing.
    bool Live = true;
    // The detection window stays open beside the job window.
    bool KeepOpen = false;
    float SensorError = 0.2f;
    float EntryPad = 5;
    float ExitPad = 5;
    float MinLineDistance = -1.5f;
    float MaxLineDistance = 2;
};

class TDetectController {
public:
    explicit TDetectController(TDeviceOpener Opener = OpenDeviceFile, IDravikClock& Clock = SystemDravikClock());
    TDetectController(const TDetectController&) = delete;
    TDetectController& operator=(const TDetectController&) = delete;

    TPortExState Ports;
    // The layer lets go of the detector's callbacks when it goes, so it goes first.
    TMarqDetector Detector;
    TCutterCommandLayer Layer;
    TDetectSettings Settings;

    // The labels of the "Marq File" tab.
    std::string JobNameLabel = "No Job Loaded...";
    std::string JobSizeLabel;
    std::string FileNameLabel;

    // Refreshes the USB list and chooses the last entry; the chosen path is the
    // command layer's device path.
    void FillPortList();
    void SelectPort(int Index);
    int PortIndex() const { return FPortIndex; }

    // Reads a Marq job file into the detector. The job loaded before goes first, so
    // after a file that cannot be used no job is loaded and the labels say so.
    bool LoadMarqFile(const std::string& Path);
    // The job window emptied the detector the windows share (the job it was asked for
    // could not be loaded): the file read here is gone from it, and the labels say so
    // as after a file that could not be read. True when that happened.
    bool ForgetFileLeftByDetector();

    // "Detect Now": wires the callbacks, hands the settings to the detector and, when
    // live, opens the cutter; false when the port cannot be opened.
    bool DetectNow();
    void WireDetector();

    // The text a second start handed over: up to its first NUL.
    static std::string HandOverText(const std::string& Received);

    // The detector's sensor settings as "Inspect" lists them, in the separators in force.
    std::vector<std::string> SensorSettingLines() const;

private:
    void ClearFileLabels();

    int FPortIndex = -1;
};
