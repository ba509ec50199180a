// A control whose widget a host program put in its own window: either may be freed first.

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Spin.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

struct Kind {
    const char* name;
    std::function<TControl*()> make;
};

class HostedControls : public ::testing::TestWithParam<Kind> { };

// Freed first, the host takes the control's widget with it: the control lets go of it and is
// then freed without touching it (AddressSanitizer sees any touch). Freed first, the control
// takes its widget out of the host.
TEST_P(HostedControls, EitherTheHostOrTheControlMayGoFirst)
{
    for (const bool hostFirst : { true, false }) {
        SCOPED_TRACE(hostFirst ? "host first" : "control first");
        TControl* control = GetParam().make();
        auto host = std::make_unique<QWidget>();
        (new QVBoxLayout(host.get()))->addWidget(control->Widget());
        host->resize(200, 100);
        host->show();
        QApplication::processEvents();
        if (hostFirst) {
            host.reset();
            EXPECT_EQ(control->Widget(), nullptr);
            delete control;
        } else {
            delete control;
            EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, HostedControls,
    ::testing::Values(Kind { "Edit", [] { return new TEdit(nullptr); } },
        Kind { "Memo", [] { return new TMemo(nullptr); } },
        Kind { "ComboBox", [] { return new TComboBox(nullptr); } },
        Kind { "ListBox", [] { return new TListBox(nullptr); } },
        Kind { "TrackBar", [] { return new TTrackBar(nullptr); } },
        Kind { "SpinEdit", [] { return new TSpinEdit(nullptr); } },
        Kind { "Button", [] { return new TButton(nullptr); } },
        Kind { "Label", [] { return new TLabel(nullptr); } },
        Kind { "Image", [] { return new TImage(nullptr); } },
        Kind { "PanelWithChildren",
            [] {
                auto* panel = new TPanel(nullptr);
                for (int i = 0; i < 3; ++i) {
                    auto* child = new TEdit(panel);
                    child->SetParent(panel);
                }
                return panel;
            } },
        Kind { "ScrollBoxWithChildren",
            [] {
                auto* box = new TScrollBox(nullptr);
                for (int i = 0; i < 3; ++i) {
                    auto* child = new TPanel(box);
                    child->SetParent(box);
                    child->SetBounds(i * 50, 0, 40, 30);
                }
                return box;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
