#pragma once

#include "CommaLocale.h"
#include "FileText.h"
#include "LabelSlabClass.h"
#include "NeutralFloat.h"
#include "NumberText.h"
#include "Paths.h"
#include "RipJobClass.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A scratch jobs folder with helpers to write job files and other files into it.
class TJobFolderRig {
public:
    TJobFolderRig() { EXPECT_TRUE(FDir.isValid()); }

    std::string Folder() const { return FDir.path().toStdString() + "/"; }
    std::string Path(const std::string& Name) const { return Folder() + Name; }

    std::string WriteFile(const std::string& Name, const std::string& Text) const
    {
        const std::string File = Path(Name);
        EXPECT_TRUE(plat::WriteFileAtomically(File, Text));
        return File;
    }

    std::string WriteLines(const std::string& Name, const std::vector<std::string>& Lines) const
    {
        std::string Text;
        for (const std::string& Line : Lines)
            Text += Line + "\r\n";
        return WriteFile(Name, Text);
    }

    // Every file of the folder, by name, with its bytes; the file Except left out.
    std::map<std::string, std::string> Files(const std::string& Except = {}) const
    {
        std::map<std::string, std::string> Found;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder())) {
            const std::string Name = Entry.path().filename().string();
            if (Entry.is_regular_file() && Name != Except)
                Found[Name] = ReadFile(Name);
        }
        return Found;
    }

    // The names of the files that differ from Before (Files' answer): changed, added
    // or gone; the file Except left out.
    std::vector<std::string> FilesChangedSince(
        const std::map<std::string, std::string>& Before, const std::string& Except = {}) const
    {
        std::map<std::string, std::string> Now = Files(Except);
        std::vector<std::string> Changed;
        for (const auto& [Name, Bytes] : Before) {
            const auto Found = Now.find(Name);
            if (Found == Now.end() || Found->second != Bytes)
                Changed.push_back(Name);
            if (Found != Now.end())
                Now.erase(Found);
        }
        for (const auto& Added : Now)
            Changed.push_back(Added.first);
        return Changed;
    }

    std::string ReadFile(const std::string& Name) const
    {
        std::string Text;
        plat::ReadWholeFile(Path(Name), Text);
        return Text;
    }

    // A job "Name.RipJob" with its artwork, preview and contour files, 40 x 30 mm.
    std::string WriteJob(const std::string& Name, int32_t JobID, int32_t Queue = 0, const std::string& Src = "") const
    {
        const std::string SrcName = Src.empty() ? Name + ".cmf" : Src;
        WriteFile(SrcName, "artwork");
        WriteFile(Name + ".jpg", "preview");
        WriteFile(Name + ".kxgeo", "contours");
        return WriteLines(Name + ".RipJob",
            { "[Job]", "RipQueID=" + plat::IntToStr(Queue), "FJobID=" + plat::IntToStr(JobID), "Copies=10",
                "SrcFile=" + Path(SrcName), "JobName=" + Name, "Preview=" + Path(Name + ".jpg"),
                "CutGeo=" + Path(Name + ".kxgeo"), "[FullBounds]", "MinX=0", "MinY=0", "MaxX=40", "MaxY=30" });
    }

    // "PackedJob_nnnn.PackedSlab" of one placement of the given job, its print file and
    // preview beside it unless given; More lines follow the slab's own keys.
    std::string WriteSlab(int32_t Number, int32_t Zorder, const std::string& Job,
        const std::optional<std::string>& PrnFilename = {}, const std::vector<std::string>& More = {},
        const std::optional<std::string>& PrevFilename = {}) const
    {
        const std::string Name = PackedSlabFileName(Number);
        std::vector<std::string> Lines { "[Info]", "Zorder=" + plat::IntToStr(Zorder),
            "JobID=" + plat::IntToStr(Number),
            "PrevFilename=" + PrevFilename.value_or(Path(plat::ChangeFileExt(Name, ".jpg"))),
            "PrnFilename=" + PrnFilename.value_or(Path(plat::ChangeFileExt(Name, ".pdf"))) };
        Lines.insert(Lines.end(), More.begin(), More.end());
        const std::vector<std::string> Rest { "[Jobs]", "JobCount=1", "Job000=" + Job, "[RPA]", "Count=1",
            "Pos000=" + PackedPosToHex(TRipJobPackedPos()) };
        Lines.insert(Lines.end(), Rest.begin(), Rest.end());
        return WriteLines(Name, Lines);
    }

private:
    QTemporaryDir FDir;
};
