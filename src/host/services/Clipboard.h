#pragma once
// The system clipboard. The desktop form uses the window system's clipboard
// while a window is open; without one (headless runs) it keeps the text in
// memory for the run.
#include <string>

namespace host {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& utf8) = 0;
    virtual std::string GetText() const = 0;
};

// Keeps the text in memory; also the fake tests install.
class MemoryClipboard final : public Clipboard {
public:
    void SetText(const std::string& utf8) override { text_ = utf8; }
    std::string GetText() const override { return text_; }

private:
    std::string text_;
};

class DesktopClipboard final : public Clipboard {
public:
    void SetText(const std::string& utf8) override;
    std::string GetText() const override;

private:
    MemoryClipboard memory_;
};

} // namespace host
