#pragma once
// The commands of selection and structure edits.
#include <memory>
#include <string>
#include <vector>

#include "history/Command.h"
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

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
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

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

class DeGroupCommand final : public Command {
public:
    std::string ParentName;
    std::vector<std::string> ChildrenNameList;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

class DeleteObjectCommand final : public Command {
public:
    std::vector<std::string> DeletedNameList;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

class AddObjectCommand final : public Command {
public:
    std::vector<std::string> OldNameList, NewNameList;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

} // namespace Basic::Cmd
