#pragma once
// A strip on its own, with helpers to fill it and to read the trace it writes.

#include "UPanelMiniaturas.h"
#include "WinApi.h"
#include "WinApi_p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace striptest {

using namespace miniaturas;

class StripTest : public ::testing::Test {
protected:
    StripTest()
    {
        platform::SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
        strip = new TPanelMiniaturas(nullptr);
    }
    ~StripTest() override
    {
        delete strip;
        platform::SetDebugOutputSink(nullptr);
    }

    // Items with empty pictures: enough for everything that does not draw.
    void AddItems(int count)
    {
        for (int i = 0; i < count; ++i)
            new TMiniaturaItem(strip->Miniaturas());
    }
    std::vector<int> Lefts() const
    {
        std::vector<int> lefts;
        for (int i = 0; i < strip->Count(); ++i)
            lefts.push_back(strip->GetPanel(i)->Left());
        return lefts;
    }

    TPanelMiniaturas* strip = nullptr;
    std::vector<std::string> trace;
};

} // namespace striptest
