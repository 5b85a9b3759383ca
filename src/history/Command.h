#pragma once
// An undoable edit, recorded after the edit is made. The history calls Redo,
// Undo and Clear; a cleared command is never redone or undone, and clearing
// twice does nothing.

namespace Basic::Cmd {

class Command {
public:
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void Redo() {
        if (cleared_) return;
        DoRedo();
        undone_ = false;
    }
    void Undo() {
        if (cleared_) return;
        DoUndo();
        undone_ = true;
    }
    // Destroys the recycle-bin objects that only this command could bring
    // back, then drops its lists. Which objects those are depends on whether
    // the command is done or undone at that moment: an evicted command owns
    // what its edit removed, a discarded one owns what its edit created.
    // Objects a newer command put into the bin are never touched.
    void Clear() {
        if (cleared_) return;
        DoClear(undone_);
        cleared_ = true;
    }
    bool IsCleared() const { return cleared_; }
    bool IsUndone() const { return undone_; }

protected:
    Command() = default;
    virtual void DoRedo() = 0;
    virtual void DoUndo() = 0;
    virtual void DoClear(bool undone) = 0;

private:
    bool undone_ = false;
    bool cleared_ = false;
};

} // namespace Basic::Cmd
