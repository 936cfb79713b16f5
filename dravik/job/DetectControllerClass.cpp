/*
 * Drives mark detection from the job window. It holds the detector, the port layer and the user's
 * settings. LoadMarqFile() fills the detector, the settings and the labels from a job file.
 * DetectNow() copies the settings into the detector, wires the layer and, in live mode, opens the
 * port and its reader. SelectPort() and FillPortList() choose the device path that the layer
 * keeps.
 */
#include "DetectControllerClass.h"

#include "MarqJobReader.h"
#include "NeutralFloat.h"
#include "NumberText.h"
#include "Paths.h"

#include <cmath>

namespace {

int32_t RoundedParam(const TMarqDetector& Detector, std::string_view Name)
{
    float Value = 0;
    if (!Detector.GetParamFloat(Name, Value) || !std::isfinite(Value))
        return 0;
    return static_cast<int32_t>(plat::Round(Value));
}

} // namespace

TDetectController::TDetectController(TDeviceOpener Opener, IDravikClock& Clock)
    : Detector(Clock)
    , Layer(std::move(Opener), Clock)
{
    Ports.UsbFilter = CutterUsbFilter;
    Ports.Roots = DeviceRootsFromEnvironment();
    Ports.RefreshComPorts();
    Ports.ApplySetting();
}

void TDetectController::FillPortList()
{
    Ports.RefreshUsbPorts();
    // Picks the last USB port found. When there are none, the index is -1 and SelectPort() clears
    // the selection.
    SelectPort(static_cast<int>(Ports.UsbPorts.size()) - 1);
}

void TDetectController::SelectPort(int Index)
{
    // Any index outside the list, including -1, leaves no port selected and clears the layer's
    // device path.
    if (Index < 0 || Index >= static_cast<int>(Ports.UsbPorts.size())) {
        FPortIndex = -1;
        Layer.DevicePath.clear();
        return;
    }
    FPortIndex = Index;
    Layer.DevicePath = Ports.UsbPorts[Index];
}

void TDetectController::ClearFileLabels()
{
    JobNameLabel = "No File Loaded.";
    JobSizeLabel.clear();
    FileNameLabel.clear();
}

bool TDetectController::ForgetFileLeftByDetector()
{
    // True only when a file name remains but the detector's job has no contours. The labels and
    // the name are then cleared.
    if (Detector.JobFileName.empty() || Detector.Job().Count() > 0)
        return false;
    ClearFileLabels();
    Detector.JobFileName.clear();
    return true;
}

bool TDetectController::LoadMarqFile(const std::string& Path)
{
    // Everything is cleared before reading, so a file that fails to read leaves "No File Loaded."
    // and an empty job behind.
    ClearFileLabels();
    Detector.JobFileName.clear();
    Detector.ClearJob();
    TMarqJob Job;
    std::string Error;
    if (!ReadMarqJob(Path, MarqDetectionReaderKeys, Job, Error))
        return false;
    const TMarqJobFile& File = Job.File;
    Detector.JobFileName = Path;
    Detector.Params() = File.ParamLines;
    Detector.SetJob(std::move(Job.Contours));
    // The job window sets its own before every job.
    Detector.BladeComp = 0;
    Detector.Overcut = 0;
    {
        TNeutralFloatScope Neutral;
        // The mark counts come from the file's YMC and XMC parameters. They are kept as floats in
        // the settings and rounded back to integers in DetectNow().
        Settings.YMarkCount = static_cast<float>(RoundedParam(Detector, "YMC"));
        Settings.XMarkCount = static_cast<float>(RoundedParam(Detector, "XMC"));
        Detector.StartJob(File.PW, File.PH);
    }
    JobNameLabel = File.JobName.empty() ? "Untitled" : File.JobName;
    // Shown in the user's own separators.
    JobSizeLabel = plat::Format("%.1fmm x %.1fmm", { File.PW, File.PH });
    FileNameLabel = plat::ExtractFileName(Path);
    Settings.PageWidth = File.PW;
    Settings.PageHeight = File.PH;
    // The extra marks are switched off for each newly loaded file.
    Settings.ExtraMarkSpacing = 0;
    Settings.ExtenderHeight = 0;
    Settings.UseExtraMarks = false;
    return true;
}

void TDetectController::WireDetector()
{
    Layer.ConnectDetector(Detector, Settings.Live);
}

bool TDetectController::DetectNow()
{
    Layer.memoLog.Clear();
    WireDetector();
    // The settings are copied on every call, so edits made after loading take effect in this
    // detection.
    Detector.SensorError = Settings.SensorError;
    Detector.EntryPad = Settings.EntryPad;
    Detector.ExitPad = Settings.ExitPad;
    Detector.MinLineDistance = Settings.MinLineDistance;
    Detector.MaxLineDistance = Settings.MaxLineDistance;
    Detector.StartJob(Settings.PageWidth, Settings.PageHeight);
    // When extra marks are off, the detector gets 0 while the settings keep the user's values.
    Detector.ExtraMarkSpacing = Settings.UseExtraMarks ? Settings.ExtraMarkSpacing : 0.0f;
    Detector.ExtenderHeight = Settings.UseExtraMarks ? Settings.ExtenderHeight : 0.0f;
    Detector.YMarkCount = static_cast<int32_t>(plat::Round(Settings.YMarkCount));
    Detector.XMarkCount = static_cast<int32_t>(plat::Round(Settings.XMarkCount));
    // Offline, only the detector is configured: no port is opened and the call still succeeds.
    if (!Settings.Live)
        return true;
    // When the port fails to open, the reader is not opened and the caller gets false.
    if (!Layer.OpenPort())
        return false;
    Layer.Reader().Open();
    return true;
}

std::string TDetectController::HandOverText(const std::string& Received)
{
    // The text up to the first NUL, or the whole string when there is none; for example,
    // "abc\0xyz" gives "abc".
    return Received.substr(0, Received.find('\0'));
}

std::vector<std::string> TDetectController::SensorSettingLines() const
{
    // Each line is the control's name followed directly by the value's text, with no separator
    // between them.
    auto Line = [](const char* Name, float Value) { return std::string(Name) + plat::FloatToStr(Value); };
    return { Line("spSensorError", Detector.SensorError), Line("spEntryPad", Detector.EntryPad),
        Line("spExitPad", Detector.ExitPad), Line("spMinLineDist", Detector.MinLineDistance),
        Line("spMaxLineDist", Detector.MaxLineDistance) };
}
