/*
 * Puts a status bar in simple-panel mode on a 300 by 200 form and checks that it lies along the
 * bottom edge at full width, then that clicks near either end both reach its handler.
 */
#include "ComCtrls.h"
#include "Forms.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(StatusBar, SitsAtTheBottomOfItsParentAndAClickAnywhereOnItRunsOnClick)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    bar->SetSimplePanel(true);
    bar->SetSimpleText("Créditos");
    int clicks = 0;
    bar->OnClick = [&clicks](TObject*) { ++clicks; };

    EXPECT_EQ(bar->Top(), 200 - 19);
    EXPECT_EQ(bar->Width(), 300);
    form.Show();
    QTest::mouseClick(bar->Widget(), Qt::LeftButton, {}, QPoint(280, 10));
    QTest::mouseClick(bar->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 2);
}

} // namespace
