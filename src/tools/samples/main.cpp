// miniaturas-samples: writes the demo's sample pictures into a folder.
//
//   miniaturas-samples FOLDER

#include "SampleSet.h"

#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: miniaturas-samples FOLDER\n", stderr);
        return 2;
    }
    // The labels need Qt's fonts, hence an application; it never shows a window, so no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    try {
        const auto files = samples::WriteSampleSet(argv[1]);
        std::printf("miniaturas-samples: %zu pictures in %s\n", files.size(), argv[1]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "miniaturas-samples: %s\n", error.what());
        return 1;
    }
}
