#pragma once
// A dialog service that answers from a script and keeps every request, so no test waits on a
// modal window.

#include "Dialogs.h"

#include <deque>
#include <memory>
#include <vector>

namespace testing_support {

struct InputAnswer {
    bool ok = true;
    platform::String text;
};

class ScriptedDialogs : public platform::TDialogService {
public:
    std::vector<platform::TMessageBoxRequest> messages;
    std::deque<int> messageResults; // mrOk when empty
    std::deque<InputAnswer> inputAnswers; // Cancel when empty

    std::deque<platform::String> chosenFiles; // Cancel when empty

    struct InputRequest {
        platform::String caption, prompt, value;
    };
    std::vector<InputRequest> inputs;
    struct OpenRequest {
        platform::String title, initialDir, filter;
    };
    std::vector<OpenRequest> opens;

    int MessageBox(const platform::TMessageBoxRequest& Request) override;
    bool InputQuery(
        const platform::String& Caption, const platform::String& Prompt, platform::String& Value) override;
    bool SelectDirectory(const platform::String&, const platform::String&, platform::String&) override
    {
        return false;
    }
    bool OpenFile(const platform::String& Title, const platform::String& InitialDir,
        const platform::String& Filter, platform::String& FileName) override;
};

// Installs a scripted service for the lifetime of the object.
class ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScriptedDialogs& operator*() const { return *FDialogs; }
    ScriptedDialogs* operator->() const { return FDialogs; }

private:
    ScriptedDialogs* FDialogs;
    std::unique_ptr<platform::TDialogService> FPrevious;
};

} // namespace testing_support
