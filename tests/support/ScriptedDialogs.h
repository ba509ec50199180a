#pragma once
// A dialog service for tests: it records every box and answers from a script, so no test ever
// waits on a modal window.

#include "Dialogs.h"
#include "Progress.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedDialogs : public platform::TDialogService {
public:
    struct Shown {
        std::string kind; // "message", "input", "folder", "file"
        platform::TMessageBoxRequest box;
        std::string caption, prompt, value;
    };

    // Answers for the next prompts, folder browsers and file dialogs: nullopt cancels.
    std::deque<std::optional<std::string>> answers;
    // The buttons the next message boxes are closed with; mrOk when there are none.
    std::deque<int> messageResults;
    // Runs while each message box is up, as when a user looks at the window behind it.
    std::function<void(const platform::TMessageBoxRequest&)> whileBoxIsUp;
    std::vector<Shown> shown;

    // Every progress dialog shown, with each update it had; one presses its cancel button after
    // cancelAfterUpdates updates (never when negative).
    struct Progress {
        platform::TProgressRequest request;
        std::vector<platform::TProgressState> updates;
        bool open = true;
    };
    std::vector<Progress> progress;
    int cancelAfterUpdates = -1;

    int MessageBox(const platform::TMessageBoxRequest& Request) override;
    bool InputQuery(
        const platform::String& Caption, const platform::String& Prompt, platform::String& Value) override;
    bool SelectDirectory(
        const platform::String& Caption, const platform::String& Root, platform::String& Directory) override;
    bool OpenFile(const platform::String& Title, const platform::String& InitialDir,
        const platform::String& Filter, platform::String& FileName) override;
    std::unique_ptr<platform::TProgressDialog> ShowProgress(
        const platform::TProgressRequest& Request) override;

    // The message boxes shown so far.
    std::vector<platform::TMessageBoxRequest> Boxes() const;

private:
    bool Answer(platform::String& value);
};

// Installs a scripted service for the life of the object.
class ScriptedDialogsScope {
public:
    ScriptedDialogsScope();
    ~ScriptedDialogsScope();
    ScriptedDialogs& operator*() { return *FDialogs; }
    ScriptedDialogs* operator->() { return FDialogs; }

private:
    ScriptedDialogs* FDialogs;
    std::unique_ptr<platform::TDialogService> FPrevious;
};

} // namespace testsupport
