#pragma once
// The commands of selection and structure edits.
#include <memory>
#include <string>
#include <vector>

#include "history/Command.h"
#include "history/SceneHolders.h"
#include "tools/ExtensionHelper.h"

namespace Basic::Cmd {

// Moves the named objects between the pivot and the model root as the snapshot says.
void ApplySelectData(const Common::SelectData& s);

class SelectCommand final : public Command {
public:
    std::unique_ptr<Common::SelectData> OldSelectedData, NewSelectData;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

class CopyCommand final : public Command {
public:
    std::unique_ptr<Common::SelectData> OldSelectedData, NewSelectedData;
    std::vector<std::string> CopiedNameList;

    // Records one copy the edit made.
    void AddCopy(host::Transform& copy);

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    std::vector<Held> copies_;
};

class CorrectCommand final : public Command {
public:
    // Takes the new poses from the model root and the pivot as they are now.
    CorrectCommand();
    std::unique_ptr<Common::CorrectData> OldPlayerData, OldAuxiliaryData;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    std::unique_ptr<Common::CorrectData> _newPlayerData, _newAuxiliaryData;
};

class GroupCommand final : public Command {
public:
    std::string ParentName;
    std::vector<std::string> ChildrenNameList;

    void SetGroup(host::Transform& group);
    void AddChild(host::Transform& child);

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    Held group_;
    std::vector<Held> children_;
};

class DeGroupCommand final : public Command {
public:
    std::string ParentName;
    std::vector<std::string> ChildrenNameList;

    void SetGroup(host::Transform& group);
    void AddChild(host::Transform& child);

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    Held group_;
    std::vector<Held> children_;
};

class DeleteObjectCommand final : public Command {
public:
    std::vector<std::string> DeletedNameList;

    // Records one object the edit put into the bin.
    void Add(host::Transform& deleted);

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    std::vector<Held> deleted_;
};

class AddObjectCommand final : public Command {
public:
    std::vector<std::string> OldNameList, NewNameList;

    // Records a replaced object (now in the bin) and a new one (now selected).
    void AddOld(host::Transform& old);
    void AddNew(host::Transform& added);

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    std::vector<Held> old_, new_;
};

} // namespace Basic::Cmd
