#pragma once
// The main window read from its stored layout, with scripted dialogs and the trace captured.

#include "FMain.h"
#include "ScriptedDialogs.h"
#include "ShellApi.h"
#include "WinApi.h"
#include "WinApi_p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace windowtest {

using namespace demo;

class WindowTest : public ::testing::Test {
protected:
    WindowTest()
    {
        platform::Application->SetTitle("Demo Pictorela");
        platform::SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
        form = new TForm1(nullptr);
    }
    ~WindowTest() override
    {
        delete form;
        platform::SetDebugOutputSink(nullptr);
    }
    void Show()
    {
        form->Show();
        platform::Application->ProcessMessages();
    }

    testsupport::ScriptedDialogsScope dialogs;
    std::vector<std::string> trace;
    TForm1* form = nullptr;
};

} // namespace windowtest
