// Model-file import of MeshController: the host's search, the list of found
// files, and loading one into the scene as one selected group.
//
// The user's file is never moved or changed: it is copied into the program's
// temporary folder under a plain name for the importer, which finds the
// companions (.mtl, .bin, textures) in the file's own folder; the copy is
// removed whatever the outcome.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "history/ToolCommands.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "host/scene/Outline.h"
#include "input/BasicInputController.h"
#include "net/AuthManager.h"
#include "pay/PayController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"
#include "tools/MeshController.h"
#include "tools/SearchItem.h"
#include "tools/split/MeshCutter.h"
#include "tools/split/SplitMessage.h"

namespace Manual {

namespace fs = std::filesystem;
using Basic::BasicInputController;
using Common::TipsController;

// ---- the search list ----

SearchModelFilesResult::SearchModelFilesResult()
    : target_(MeshController::Instance ? MeshController::Instance->SearchHandOffTarget() : nullptr) {}

void SearchModelFilesResult::onSuccess(const std::vector<std::string>& searchResult) {
    // Without a controller at construction there is nowhere to put the result, and it is dropped.
    if (!target_) return;
    {
        std::lock_guard lock(target_->mutex);
        target_->SearchResultFiles = searchResult;
    }
    // The flag goes up after the list is complete, so the thread that takes it in PollImport finds
    // these paths. A second result arriving before that replaces the first.
    target_->AllowExecuteParseSearchResult.store(true, std::memory_order_release);
}

// Makes this row the current one without resetting the previous row's colours; the caller does
// that first.
void SearchItem::Select() {
    if (auto* o = outline.Get()) o->color = selectedColor;
    if (auto* f = filename.Get()) f->color = selectedColor;
    if (auto* m = MeshController::Instance) m->CurrentSearchItem = this;
}

void SearchItem::UnSelect() {
    if (auto* o = outline.Get()) o->color = normalColor;
    if (auto* f = filename.Get()) f->color = normalColor;
}

void SearchItem::OnPointerClick() {
    auto* m = MeshController::Instance;
    // The old row is reset before Select runs, so a click on the row that is already current still
    // ends in the selected colours.
    if (m)
        if (auto* current = m->CurrentSearchItem.Get()) current->UnSelect();
    Select();
}

// Without an AuthManager the answer is no.
bool MeshController::ImportAllowed() const {
    auto* auth = Network::AuthManager::Instance;
    return auth && auth->AllowToImportObjModelFile();
}

// Starts the searching tip, which ParseSearchResult stops once a result has been polled.
void MeshController::SelectFileAndImport() {
    if (!ImportAllowed()) return;
    if (auto* tips = TipsController::Instance) tips->StartSearching();
    if (auto* pay = Network::PayController::Instance) pay->SearchModelFiles();
}

void MeshController::PollImport() {
    // The exchange takes the flag and clears it in one step, so a result is parsed once.
    if (searchHandOff_->AllowExecuteParseSearchResult.exchange(false, std::memory_order_acquire)) {
        std::vector<std::string> files;
        {
            std::lock_guard lock(searchHandOff_->mutex);
            // Swapping keeps the lock short: the rows are built after it is released, and the
            // shared list is left empty.
            files.swap(searchHandOff_->SearchResultFiles);
        }
        ParseSearchResult(files);
    }
    // Several reports between two polls collapse into one update that shows the latest value.
    if (_updateProgress.exchange(false, std::memory_order_acquire))
        if (auto* tips = TipsController::Instance) tips->UpdateProgressBar(_importProgress.load());
}

void MeshController::ParseSearchResult(const std::vector<std::string>& paths) {
    auto* tips = TipsController::Instance;
    // Stopped before any return below, so an empty result ends the searching tip too.
    if (tips) tips->StopSearching();
    if (paths.empty()) {
        if (tips) tips->TipError(Common::LocalizedType::SearchNoContent, Common::Align::Center, 1);
        return;
    }
    host::Transform* content = searchItemParent.Get();
    SearchItem* templ = searchItemTemplate.Get();
    if (!content || !templ) return;
    for (host::Transform* c : content->Children()) scene().Destroy(&c->gameObject());
    // The current item belonged to the rows just handed over for destruction.
    CurrentSearchItem.Reset();
    bool first = true;
    for (const std::string& path : paths) {
        host::GameObject* go = scene().Instantiate(templ->gameObject(), content);
        go->SetActive(true);
        auto* item = go->GetComponent<SearchItem>();
        // A copy without a SearchItem is passed over while first stays true, so the first usable
        // row is the one selected.
        if (!item) continue;
        item->ModelFile = path;
        if (auto* f = item->filename.Get()) {
            // A backslash is tried when there is no slash: "/a/b.obj" shows "b.obj". A path with
            // neither keeps the template's text.
            if (auto slash = path.rfind('/'); slash != std::string::npos) f->text = path.substr(slash + 1);
            else if (auto back = path.rfind('\\'); back != std::string::npos) f->text = path.substr(back + 1);
        }
        // The listener holds a handle instead of a raw pointer, so a click does nothing once the
        // row is gone.
        host::Handle<SearchItem> h(item);
        if (auto* b = go->GetComponent<host::ui::Button>())
            b->onClick.AddListener([h] {
                if (auto* i = h.Get()) i->OnPointerClick();
            });
        // Sets the normal colours on the fresh copy; the first row is then selected so that the
        // import control has a current item at once.
        item->UnSelect();
        if (first) item->Select();
        first = false;
    }
    if (auto* panel = searchModelPanel.Get()) panel->SetActive(true);
}

// ---- loading ----

void MeshController::OnAssetLoadingProgress(float progress) {
    // The value is stored before the flag is released, so PollImport reads this value or a newer
    // one. Called from the worker during an import.
    _importProgress.store(progress, std::memory_order_relaxed);
    _updateProgress.store(true, std::memory_order_release);
}

// Copies the file and shows progress, reads the model on a worker, then builds it in the scene
// after the co_await. Each failure to copy or read removes the temporary copy, stops the progress
// bar and raises ImportRefused.
host::Task<void> MeshController::ImportModel() {
    // The button is shown only with the right; the import asks again itself.
    if (_importing || !ImportAllowed()) co_return;
    SearchItem* item = CurrentSearchItem.Get();
    if (!item) co_return;
    // Copied by value because the row may be destroyed while the worker runs, and the path is
    // still needed for the log.
    const std::string file = item->ModelFile;
    // On POSIX only "/" separates; elsewhere a backslash does too.
#ifdef _WIN32
    const auto cut = file.find_last_of("\\/");
#else
    const auto cut = file.rfind('/');
#endif
    // Ends for a path without a folder ("a.obj") or with nothing after the separator ("/a/").
    if (cut == std::string::npos || cut + 1 >= file.size()) co_return;
    const fs::path directory = fs::path(file.substr(0, cut));
    const std::string name = file.substr(cut + 1);
    std::string extension;
    // The copy keeps its extension in lower case, so "Chair.OBJ" becomes a new id followed by
    // ".obj". A name without a dot gets no extension.
    if (auto dot = name.rfind('.'); dot != std::string::npos) {
        extension = name.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    if (auto* input = BasicInputController::Instance) input->ReCalcRotateCenter();
    auto* tips = TipsController::Instance;
    if (tips) tips->StartProgressBar();

    std::error_code ec;
    fs::create_directories(importTempDirectory, ec);
    const fs::path temp = importTempDirectory / (host::NewGuid() + extension);
    item->TempFile = temp.string();
    bool copied = false;
    // A failure to create the folder leaves ec set and skips the copy, so both failures end in the
    // same branch.
    if (!ec) copied = fs::copy_file(fs::path(file), temp, fs::copy_options::overwrite_existing, ec) && !ec;
    if (!copied) {
        // A copy that failed midway may have left a partial file.
        fs::remove(temp, ec);
        if (tips) tips->StopProgressBar();
        host::Debug::LogWarning("import: the file could not be read: " + file);
        ImportRefused.Invoke("the file could not be read");
        co_return;
    }

    // Set after the last early return, so those returns need not reset it. Nothing suspends
    // between the check at the top and this line, so a second import cannot slip in between.
    _importing = true;
    // The controller can be destroyed during the wait; the handle tells so before any member is
    // touched again.
    host::Handle<MeshController> self(this);
    const host::ModelImportLimits limits = loadOptions;
    struct Loaded {
        std::shared_ptr<host::ImportedModel> model;
        std::string why;
    };
    // Works on captured copies and touches neither the controller nor the scene. An exception from
    // the reader becomes a refusal reason like any other.
    auto work = host::RunOnWorker([temp, directory, limits] {
        Loaded l;
        try {
            l.model = host::ModelImporter::Read(temp, directory, &MeshController::OnAssetLoadingProgress, l.why, limits);
        } catch (const std::exception& e) {
            l.model.reset();
            l.why = e.what();
        }
        return l;
    });
    Loaded loaded = co_await work;
    // Comes before the check of self, so the copy is removed even if the controller is gone; temp
    // and ec live in the coroutine itself.
    fs::remove(temp, ec);
    if (!self) co_return;
    _importing = false;
    // Instance is read anew because the tips controller may have changed during the wait.
    if (auto* t = TipsController::Instance) t->StopProgressBar();
    if (!loaded.model) {
        host::Debug::LogWarning("import: refused " + file + ": " + loaded.why);
        ImportRefused.Invoke(loaded.why);
        co_return;
    }
    host::GameObject* root = host::ModelImporter::Build(scene(), *loaded.model, fs::path(name).stem().string());
    OnAssetLoaded(root);
}

// Takes over the loaded root: it is either placed under the pivot as the new selection, with a
// history command, or destroyed. Measuring and the refusal come first, so a refused model leaves
// the current selection untouched.
bool MeshController::OnAssetLoaded(host::GameObject* loaded) {
    if (!loaded) return false;
    auto* input = BasicInputController::Instance;
    auto* player = Basic::PlayerController::Instance;
    host::Transform* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    host::Transform* root = player ? player->ModelTransform() : nullptr;
    auto renderers = loaded->GetComponentsInChildren<host::MeshRenderer>(true);
    // Fit by every renderer, flat ones too; a model with no extent cannot be fitted.
    host::Bounds b;
    bool any = false;
    for (auto* r : renderers) {
        const host::Bounds rb = r->bounds();
        // The first box replaces the default one; encapsulating into the default would let it
        // affect the measured size and centre.
        if (!any) b = rb;
        else b.Encapsulate(rb);
        any = true;
    }
    const host::Vector3 size = b.size();
    const float m = std::max({size.x, size.y, size.z});
    // Written as !(m > 0) so that NaN is refused together with zero; isfinite catches infinity.
    // The size is used as a divisor below.
    if (!pivot || !root || loaded->transform().childCount() == 0 || !any || !(m > 0) || !std::isfinite(m)) {
        scene().DestroyImmediate(loaded);
        if (pivot && root) ImportRefused.Invoke("the model has no size");
        return false;
    }
    for (auto* r : renderers) {
        std::vector<std::shared_ptr<host::Material>> mats;
        // One material per existing slot and at least one, each a separate object, so that
        // recolouring one leaves the others alone.
        for (std::size_t i = 0; i < std::max<std::size_t>(r->sharedMaterials.size(), 1); ++i)
            mats.push_back(MakeColorMaterial(colorMaterial ? colorMaterial->color : host::Color::White()));
        r->SetMaterials(std::move(mats));
        AssemblyComponents(r->gameObject());
    }
    // The previous selection goes back under the model root with its world pose kept and its
    // highlight off, which leaves the pivot free for the import.
    for (host::Transform* c : pivot->Children()) {
        c->SetParent(root, true);
        Common::ExtensionHelper::DisableHighlight(*c);
    }
    // Counted now because moving a single child out later changes the root's child count.
    const int n = loaded->transform().childCount();
    pivot->SetRotation(host::math::Identity());
    pivot->SetLocalScale({1, 1, 1});
    // The pivot is put at the model's centre before the model is attached, so that the scaling and
    // the move below act around that centre.
    pivot->SetPosition(b.center);
    const std::string g = host::NewGuid();
    host::Transform* imported = nullptr;
    // A single child is taken out of the importer's root and becomes the imported object; with
    // several children the root itself stays as their group.
    if (n == 1) {
        imported = loaded->transform().GetChild(0);
        imported->gameObject().SetName(g);
        imported->SetParent(pivot, true);
    } else {
        imported = &loaded->transform();
        loaded->SetName(g);
        loaded->transform().SetParent(pivot, true);
        loaded->SetActive(true);
    }
    // Makes the longest side 1: a 4 x 2 x 1 model centred at (10, 0, 0) is scaled by 0.25 to 1 x
    // 0.5 x 0.25, and the next line brings its centre to the origin.
    pivot->SetLocalScale(pivot->localScale() * (1 / m));
    pivot->SetPosition({0, 0, 0});
    // Finds shapes by their BasicShape, so it depends on AssemblyComponents having run above.
    Common::ExtensionHelper::EnableHighlight(*pivot);
    // The emptied root can go now that its child hangs under the pivot.
    if (n == 1) scene().DestroyImmediate(loaded);
    auto command = std::make_unique<Basic::Cmd::ImportCommand>();
    // The command is filled last, when name, parent and pose are final.
    command->SetGroup(*imported);
    if (auto* history = Basic::SceneHistoryManager::Instance) history->AddCommand(std::move(command));
    return true;
}

// Turns a plain renderer object into an editable shape. One new id names the mesh, the object and
// the shape's mesh name, which ties the three together.
void MeshController::AssemblyComponents(host::GameObject& target) {
    const std::string g = host::NewGuid();
    auto* filter = target.GetComponent<host::MeshFilter>();
    if (filter && filter->sharedMesh) filter->sharedMesh->name = g;
    target.SetName(g);
    auto* outline = target.AddComponent<host::Outline>();
    outline->mode = host::Outline::Mode::Constant;
    outline->constantColor = highlighterColor;
    outline->SetEnabled(false);
    // Picking, the line cut and subtraction find shapes by their colliders.
    if (!target.GetComponent<host::MeshCollider>())
        target.AddComponent<host::MeshCollider>()->sharedMesh = filter ? filter->sharedMesh : nullptr;
    auto* cutter = target.AddComponent<MeshCutter>();
    cutter->sendPreSplitMessage = true;
    cutter->sendPostSplitMessage = true;
    cutter->capTextureScale = 1;
    target.AddComponent<SplitMessage>();
    auto* shape = target.AddComponent<Basic::BasicShape>();
    shape->type = Basic::BasicShapeType::Customize;
    shape->SetMeshName(g);
}

// Flattens an object tree: children of mesh nodes move up to the model, childless nodes without a
// mesh are removed, and a group with one child is replaced by that child. Groups with two or more
// children stay and get a new name.
void MeshController::CheckModel(host::Transform& model) {
    struct Walk {
        host::Transform& model;
        void Node(host::Transform& t) {
            if (t.gameObject().GetComponent<host::MeshFilter>()) {
                for (host::Transform* c : t.Children()) {
                    // Keeps the world pose, so lifting a child out of its mesh parent does not
                    // move it on screen.
                    c->SetParent(&model, true);
                    Node(*c);
                }
                return;
            }
            if (t.childCount() == 0) {
                // Detached first, so the parent's child list no longer holds it, whenever the
                // destruction takes effect.
                t.SetParent(nullptr, true);
                t.gameObject().scene()->Destroy(&t.gameObject());
                return;
            }
            if (t.childCount() == 1) {
                host::Transform* only = t.GetChild(0);
                only->SetParent(t.parent(), true);
                // The child takes over the group's place among its siblings, so t must still be
                // attached here. The child is then checked itself, which collapses chains: group,
                // group, mesh ends as the mesh alone.
                only->SetSiblingIndex(t.GetSiblingIndex());
                t.SetParent(nullptr, true);
                t.gameObject().scene()->Destroy(&t.gameObject());
                Node(*only);
                return;
            }
            t.gameObject().SetName(host::NewGuid());
            for (host::Transform* c : t.Children()) Node(*c);
        }
    } walk{model};
    for (host::Transform* c : model.Children()) walk.Node(*c);
}

} // namespace Manual
