/*
 * Answers dialog requests from queues filled beforehand: a call records its request, then takes
 * the front answer, or a default once its queue is empty. ScopedDialogs swaps such a service in
 * and puts the previous one back.
 */
#include "ScriptedDialogs.h"

namespace testing_support {

using namespace platform;

int ScriptedDialogs::MessageBox(const TMessageBoxRequest& Request)
{
    messages.push_back(Request);
    if (messageResults.empty())
        return mrOk;
    const int result = messageResults.front();
    messageResults.pop_front();
    return result;
}

bool ScriptedDialogs::InputQuery(const String& Caption, const String& Prompt, String& Value)
{
    // Recorded before Value may be overwritten, so the entry keeps the text the caller passed in.
    inputs.push_back({ Caption, Prompt, Value });
    if (inputAnswers.empty())
        return false;
    const InputAnswer answer = inputAnswers.front();
    inputAnswers.pop_front();
    if (answer.ok)
        Value = answer.text;
    return answer.ok;
}

bool ScriptedDialogs::OpenFile(
    const String& Title, const String& InitialDir, const String& Filter, String& FileName)
{
    opens.push_back({ Title, InitialDir, Filter });
    if (chosenFiles.empty())
        return false;
    FileName = chosenFiles.front();
    chosenFiles.pop_front();
    return true;
}

ScopedDialogs::ScopedDialogs()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Taken before the move below, which leaves the local pointer empty.
    FDialogs = dialogs.get();
    FPrevious = SetDialogService(std::move(dialogs));
}

ScopedDialogs::~ScopedDialogs()
{
    SetDialogService(std::move(FPrevious));
}

} // namespace testing_support
