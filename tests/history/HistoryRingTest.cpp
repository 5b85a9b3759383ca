#include <gtest/gtest.h>

#include <map>
#include <string>

#include "history/SceneHistoryManager.h"
#include "support/HeadlessHost.h"

namespace {

struct Counts {
    int redo = 0, undo = 0, clear = 0;
};

class Probe final : public Basic::Cmd::Command {
public:
    explicit Probe(Counts& c) : c_(c) {}

protected:
    void DoRedo() override { ++c_.redo; }
    void DoUndo() override { ++c_.undo; }
    void DoClear(bool) override { ++c_.clear; }

private:
    Counts& c_;
};

class HistoryRing : public tuvo::test::HeadlessHost {
protected:
    Basic::SceneHistoryManager* Make(int capacity) {
        auto* h = scene().CreateGameObject("SceneHistoryManager")->AddComponent<Basic::SceneHistoryManager>();
        h->capacity = capacity;
        scene().Load();
        return h;
    }
};

// ops: 'a' records an edit, 'b' presses back, 'f' presses ahead, 'r' resets.
struct Scenario {
    const char* name;
    int capacity;
    std::string ops;
    int undos, redos;          // commands actually undone / redone
    int query, insert;         // ring indices afterwards
    bool back, ahead;          // button states afterwards
};

TEST_F(HistoryRing, Scenarios) {
    const Scenario table[] = {
        {"three edits undo all, redo all", 10, "aaabbbbfff", 3, 3, 2, 2, true, false},
        {"three undos, fourth does nothing", 10, "aaabbbb", 3, 0, 9, 2, false, true},
        {"ten edits allow nine undos", 10, "aaaaaaaaaabbbbbbbbbbb", 9, 0, 0, 9, false, true},
        {"after wrapping at most C-1 undos", 10, "aaaaaaaaaaaabbbbbbbbbbbb", 9, 0, 2, 1, false, true},
        {"new edit after undos discards them", 10, "aaaaabba", 2, 0, 3, 3, true, false},
        {"reset on an empty ring", 10, "r", 0, 0, -1, -1, false, false},
        {"reset after edits", 4, "aaar", 0, 0, -1, -1, false, false},
        // Undone commands after the current position are cleared by a new edit
        // but keep their slots; they can never be undone or redone.
        {"cleared slots stay dead", 10, "aaaaaaaaaabbbbbabbbbbbbbbbbf", 11, 1, 0, 5, true, true},
        // One slot cannot tell an undone edit from a done one: the ring keeps two.
        {"capacity below two", 1, "aabf", 1, 1, 1, 1, true, false},
    };
    for (const auto& s : table) {
        SCOPED_TRACE(s.name);
        ResetScene();
        auto* h = Make(s.capacity);
        std::vector<std::unique_ptr<Counts>> counts;
        for (char op : s.ops) {
            if (op == 'a') {
                counts.push_back(std::make_unique<Counts>());
                h->AddCommand(std::make_unique<Probe>(*counts.back()));
            } else if (op == 'b') {
                h->GoBack();
            } else if (op == 'f') {
                h->GoAhead();
            } else if (op == 'r') {
                h->Reset();
            }
            // The buttons always say what pressing them would do.
            Step();
            ASSERT_EQ(h->BackInteractable(), h->CanGoBack());
            ASSERT_EQ(h->AheadInteractable(), h->CanGoAhead());
        }
        int undos = 0, redos = 0;
        for (auto& c : counts) {
            undos += c->undo;
            redos += c->redo;
            EXPECT_LE(c->clear, 1) << "clearing twice does nothing";
        }
        EXPECT_EQ(undos, s.undos);
        EXPECT_EQ(redos, s.redos);
        EXPECT_EQ(h->QueryIndex(), s.query);
        EXPECT_EQ(h->InsertIndex(), s.insert);
        EXPECT_EQ(h->BackInteractable(), s.back);
        EXPECT_EQ(h->AheadInteractable(), s.ahead);
    }
}

TEST_F(HistoryRing, EvictionAndDiscardClearTheRightCommands) {
    auto* h = Make(3);
    std::vector<std::unique_ptr<Counts>> c;
    auto add = [&] {
        c.push_back(std::make_unique<Counts>());
        h->AddCommand(std::make_unique<Probe>(*c.back()));
    };
    add();
    add();
    add();
    add(); // the fourth goes into slot 0 and evicts the first
    EXPECT_EQ(c[0]->clear, 1);
    EXPECT_EQ(h->InsertIndex(), 0);
    h->GoBack();
    h->GoBack();
    EXPECT_FALSE(h->CanGoBack());
    add(); // discards the two undone ones
    EXPECT_EQ(c[2]->clear, 1);
    EXPECT_EQ(c[3]->clear, 1);
    EXPECT_EQ(c[1]->clear, 0);
    EXPECT_FALSE(h->CanGoAhead());
    h->Reset();
    for (auto& x : c) EXPECT_EQ(x->clear, 1);
}

} // namespace
