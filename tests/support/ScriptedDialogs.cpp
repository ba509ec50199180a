#include "ScriptedDialogs.h"

namespace testsupport {

int ScriptedDialogs::MessageBox(const platform::TMessageBoxRequest& Request)
{
    shown.push_back({ "message", Request, Request.Caption, Request.Text, "" });
    return platform::mrOk;
}

bool ScriptedDialogs::Answer(platform::String& value)
{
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
    FDialogs = dialogs.get();
    FPrevious = platform::SetDialogService(std::move(dialogs));
}

ScriptedDialogsScope::~ScriptedDialogsScope()
{
    platform::SetDialogService(std::move(FPrevious));
}

} // namespace testsupport
