// The demo program: the application object runs the main window until it closes.
#include "FMain.h"

int main(int argc, char** argv)
{
    using namespace platform;
    SetCommandLine(argc, argv);
    Application->Initialize();
    Application->SetTitle("Demo Pictorela");
    Application->CreateForm(demo::Form1);
    Application->Run();
    return 0;
}
