#include "FuzzedPicture.h"

#include "Forms.h"

#include <cstdlib>

// Qt on its offscreen platform, once for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::Application->Initialize();
    return 0;
}

namespace fuzzing {

void DrawAsShown(platform::TGraphic& graphic)
{
    platform::TBitmap thumbnail;
    thumbnail.SetWidth(50);
    thumbnail.SetHeight(38);
    thumbnail.Canvas()->StretchDraw(platform::Rect(0, 0, 50, 38), &graphic);
    platform::TBitmap view;
    view.SetWidth(640);
    view.SetHeight(480);
    view.Canvas()->Draw(0, 0, &graphic);
}

} // namespace fuzzing
