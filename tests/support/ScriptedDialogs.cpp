/*
 * Stands in for the platform's dialogs during a test. Each call is logged before its reply is
 * chosen, so a cancelled prompt leaves a record too. Message boxes draw on one queue, while text,
 * folder and file prompts share another, so a test must queue those replies in the order the
 * prompts will come. Progress dialogs write into the log held by the service, which must outlive
 * them.
 */
#include "ScriptedDialogs.h"

namespace testsupport {

int ScriptedDialogs::MessageBox(const platform::TMessageBoxRequest& Request)
{
    shown.push_back({ "message", Request, Request.Caption, Request.Text, "" });
    // Runs before the result is taken, so the callback can still queue the button for this very
    // box.
    if (whileBoxIsUp)
        whileBoxIsUp(Request);
    if (messageResults.empty())
        return platform::mrOk;
    const int result = messageResults.front();
    messageResults.pop_front();
    return result;
}

bool ScriptedDialogs::Answer(platform::String& value)
{
    // An exhausted script cancels just as a nullopt entry does, and either way the caller's value
    // stays untouched.
    if (answers.empty())
        return false;
    const std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

bool ScriptedDialogs::InputQuery(
    const platform::String& Caption, const platform::String& Prompt, platform::String& Value)
{
    shown.push_back({ "input", {}, Caption, Prompt, Value });
    return Answer(Value);
}

bool ScriptedDialogs::SelectDirectory(
    const platform::String& Caption, const platform::String& Root, platform::String& Directory)
{
    shown.push_back({ "folder", {}, Caption, Root, Directory });
    return Answer(Directory);
}

bool ScriptedDialogs::OpenFile(const platform::String& Title, const platform::String& InitialDir,
    const platform::String& Filter, platform::String& FileName)
{
    shown.push_back({ "file", {}, Title, Filter, InitialDir });
    return Answer(FileName);
}

namespace {

class ScriptedProgress : public platform::TProgressDialog {
public:
    // Expects its entry to be the last one already pushed. It keeps an index because a later
    // push_back may move the entries.
    ScriptedProgress(std::vector<ScriptedDialogs::Progress>& shown, int cancelAfter)
        : FShown(shown)
        , FIndex(shown.size() - 1)
        , FCancelAfter(cancelAfter)
    {
    }
    ~ScriptedProgress() override { FShown[FIndex].open = false; }
    void Update(const platform::TProgressState& State) override { FShown[FIndex].updates.push_back(State); }
    bool Cancelled() const override
    {
        // With 2, this turns true once the second update is recorded; with 0, before any update.
        return FCancelAfter >= 0 && FShown[FIndex].updates.size() >= static_cast<std::size_t>(FCancelAfter);
    }

private:
    std::vector<ScriptedDialogs::Progress>& FShown;
    std::size_t FIndex;
    int FCancelAfter;
};

} // namespace

std::unique_ptr<platform::TProgressDialog> ScriptedDialogs::ShowProgress(
    const platform::TProgressRequest& Request)
{
    progress.push_back({ Request, {} });
    return std::make_unique<ScriptedProgress>(progress, cancelAfterUpdates);
}

std::vector<platform::TMessageBoxRequest> ScriptedDialogs::Boxes() const
{
    std::vector<platform::TMessageBoxRequest> boxes;
    for (const auto& s : shown)
        if (s.kind == "message")
            boxes.push_back(s.box);
    return boxes;
}

ScriptedDialogsScope::ScriptedDialogsScope()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Taken before the move, which leaves the local pointer null.
    FDialogs = dialogs.get();
    FPrevious = platform::SetDialogService(std::move(dialogs));
}

ScriptedDialogsScope::~ScriptedDialogsScope()
{
    platform::SetDialogService(std::move(FPrevious));
}

} // namespace testsupport
