// The strip inside a host program's own Qt layout.
#include "StripFixture.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace striptest {
namespace {

// Places the fixture's strip in the layout of a plain host widget and checks that it follows the
// height and width the layout gives, down to its minimum height. The host is a member of this
// class and so dies before the base fixture's strip, which is why the destructor detaches the
// strip's widget first.
class HostedStripTest : public StripTest {
protected:
    HostedStripTest()
    {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(strip->Widget());
    }
    ~HostedStripTest() override
    {
        // The strip owns its widget; the host must not free it too.
        strip->Widget()->setParent(nullptr);
    }
    void ResizeHost(int width, int height)
    {
        host.resize(width, height);
        host.show();
        // Lets the show and resize events run, so that the sizes are settled before a test reads
        // them.
        QApplication::processEvents();
    }

    QWidget host;
};

TEST_F(HostedStripTest, TakesTheSizeTheHostsLayoutGivesAndLaysOutItsThumbnailsForIt)
{
    AddItems(3);
    // The height goes up from 140 to 260 and then down to 120, so the thumbnails must both grow
    // and shrink.
    for (const auto& [width, height] : { std::pair(400, 140), std::pair(700, 260), std::pair(500, 120) }) {
        ResizeHost(width, height);
        EXPECT_EQ(strip->Width(), width);
        EXPECT_EQ(strip->Height(), height);
        ASSERT_GT(strip->MiniaturaHeight(), 0);
        for (int i = 0; i < strip->Count(); ++i)
            EXPECT_EQ(strip->GetPanel(i)->Height(), strip->MiniaturaHeight()) << "thumbnail " << i;
    }
}

TEST_F(HostedStripTest, KeepsItsMinimumWhenTheLayoutGivesLess)
{
    ResizeHost(400, 40);
    EXPECT_EQ(strip->Height(), strip->Constraints()->MinHeight());
}

} // namespace
} // namespace striptest
