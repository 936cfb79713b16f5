#include "LabelCutJobController.h"

#include "NeutralFloat.h"
#include "SettingsStore.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int32_t LastQueueFolder = rqDeleted;

} // namespace

const TLabelCutterParam LabelCutterParamOrder[9] = {
    {"MW", &TLabelCutterParams::MW},
    {"BH", &TLabelCutterParams::BH},
    {"LB", &TLabelCutterParams::LB},
    {"TB", &TLabelCutterParams::TB},
    {"SP", &TLabelCutterParams::SP},
    {"TM", &TLabelCutterParams::TM},
    {"LM", &TLabelCutterParams::LM},
    {"BM", &TLabelCutterParams::BM},
    {"SH", &TLabelCutterParams::SH},
};

TLabelCutterParams ResetLabelCutterParams(const TLabelCutterParams& Current)
{
    TLabelCutterParams reset;
    reset.MW = 200;
    reset.BH = 80;
    reset.LB = 2;
    reset.TB = 2;
    reset.SP = 2;
    reset.TM = 1;
    reset.LM = 1;
    reset.BM = 1;
    reset.SH = Current.SH;
    return reset;
}

TLabelCutJobController::TLabelCutJobController(const std::string& Folder, std::string SettingsRoot)
    : FSettingsRoot(std::move(SettingsRoot))
    , FJobManager(MakeRef<TRipFileManager>(Folder))
    , FPacker(MakeRef<TPackedRipListManager>())
{
}

TLabelCutJobController::~TLabelCutJobController() = default;

void TLabelCutJobController::LoadSettings()
{
    TNeutralFloatScope neutral;
    try {
        const plat::TSettingsStore store(LabelCutterSettingsKey, FSettingsRoot);
        for (const TLabelCutterParam& param : LabelCutterParamOrder)
            Params.*param.Value = float(store.ReadFloat(LabelCutterParamsSection, param.Name, Params.*param.Value));
        NextJobID = std::max(NextJobID, store.ReadInteger(LabelCutterStateSection, "NJID", NextJobID));
    } catch (const std::exception&) {
        // A value of the wrong kind ends the reading; what was read stays.
    }
}

void TLabelCutJobController::SaveSettings() const
{
    try {
        plat::TSettingsStore store(LabelCutterSettingsKey, FSettingsRoot);
        for (const TLabelCutterParam& param : LabelCutterParamOrder)
            store.WriteFloat(LabelCutterParamsSection, param.Name, Params.*param.Value);
        store.WriteInteger(LabelCutterStateSection, "NJID", NextJobID);
    } catch (const std::exception&) {
    }
}

void TLabelCutJobController::ResetDefaults()
{
    Params = ResetLabelCutterParams(Params);
    DoubleMarks = true;
    PackPending = true;
}

void TLabelCutJobController::LoadJobFolder()
{
    if (FolderLoaded)
        return;
    FolderLoaded = true;
    FJobManager->ScanJobs();
    FJobManager->ScanSlabs();
    RecordStoredPlaces();
    ForEachJobNode(FJobManager->Root(),
        [this](TRipNode& Node) { NextJobID = std::max(NextJobID, Node.Job->FJobID); });
    try {
        RepairPackingList();
    } catch (const std::exception&) {
    }
}

void TLabelCutJobController::DoneForm()
{
    SaveSettings();
    try {
        WriteJobStates();
    } catch (const std::exception&) {
    }
    FPacker->SetBatch({});
    FPacker->SetResult(nullptr);
    BatchList.clear();
}

TRipNode* TLabelCutJobController::FolderNode(int32_t QueueID) const
{
    TRipNode* root = FJobManager->Root();
    for (int i = 0; root && i < root->ChildCount(); ++i) {
        TRipNode* folder = root->GetChild(i);
        if (folder->IsFolder && folder->QueueID == QueueID)
            return folder;
    }
    return nullptr;
}

void TLabelCutJobController::RecordStoredPlaces()
{
    FStoredPlaces.clear();
    ForEachJobNode(FJobManager->Root(), [this](TRipNode& Node) {
        FStoredPlaces[Node.Job.get()] = { Node.Job->RipQueID, Node.Job->FZOrder };
    });
}

void TLabelCutJobController::WriteJobStates()
{
    TRipNode* root = FJobManager->Root();
    for (int f = 0; root && f < root->ChildCount(); ++f) {
        TRipNode* folder = root->GetChild(f);
        int32_t position = 0;
        for (const TRef<TRipNode>& child : folder->Children) {
            TRipfileData* job = child->Job.get();
            if (!job)
                continue;
            const auto stored = FStoredPlaces.find(job);
            if (stored == FStoredPlaces.end() || stored->second.Queue != folder->QueueID
                || stored->second.Position != position)
                job->Changed = true;
            job->FZOrder = position++;
            job->RipQueID = folder->QueueID;
        }
    }
    std::vector<TRipfileData*> changed;
    ForEachJobNode(root, [&changed](TRipNode& Node) {
        if (Node.Job->Changed)
            changed.push_back(Node.Job.get());
    });
    for (TRipfileData* job : changed) {
        job->SaveToFile(job->FileName);
        job->Changed = false;
        FStoredPlaces[job] = { job->RipQueID, job->FZOrder };
    }
}

void TLabelCutJobController::RehomeJobNodes()
{
    TRipNode* root = FJobManager->Root();
    std::vector<TRef<TRipNode>> moving;
    for (int f = 0; root && f < root->ChildCount(); ++f) {
        TRipNode* folder = root->GetChild(f);
        for (int i = folder->ChildCount() - 1; i >= 0; --i) {
            TRipNode* node = folder->GetChild(i);
            if (node->Job && node->Job->RipQueID != folder->QueueID)
                moving.push_back(folder->RemoveChild(node));
        }
    }
    for (auto it = moving.rbegin(); it != moving.rend(); ++it) {
        const int32_t queue = std::clamp((*it)->Job->RipQueID, int32_t(rqCurrent), LastQueueFolder);
        if (TRipNode* target = FolderNode(queue)) {
            // The folder's id is taken over in memory; the file follows at the next write.
            (*it)->Job->Changed = true;
            target->AddChild(it->get());
            target->Expanded = true;
        }
    }
}

void TLabelCutJobController::RepairPackingList()
{
    TRipNode* packing = FolderNode(rqPackingList);
    if (!packing || FJobManager->Root()->ChildCount() < 3)
        return;
    for (const TRef<TRipNode>& child : packing->Children) {
        if (child->Job && !BatchEntryOf(child.get())) {
            child->Job->RipQueID = rqCurrent;
            child->Job->Changed = true;
        }
    }
    RehomeJobNodes();
    PackPending = true;
}

TLabelJob* TLabelCutJobController::BatchEntryOf(const TRipNode* Node) const
{
    for (const TRef<TLabelJob>& entry : BatchList)
        if (entry->GetNode() == Node)
            return entry.get();
    return nullptr;
}
